#include "CommandLine.h"

#include "ArchiveOwner.h"
#include "BackupLocation.h"
#include "WizardSettings.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kSwitches[] = {"/Change", "/WrongBackupLocation", "/Install", "/CheckNewExtensions",
                                 "/WrongExtensionList", "/WrongMaxVersions", "/WrongCompression", "/WrongTimeWindow",
                                 "/Clear", "/NewBackupLocation", "/InstallShieldCall"};

bool HasControlCharacters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Whether one of the list's loaded entries equals entry, letter case aside.
bool AlreadyListed(const ExtensionListBlock& list, const std::string& entry)
{
    if (!list.Present())
        return false;
    for (uint32_t i = 0; i < list.Count; ++i)
        if (lstrcmpiA(list.Entry(i), entry.c_str()) == 0)
            return true;
    return false;
}

}  // namespace

WizardCommandLine& TheCommandLine()
{
    static WizardCommandLine commandLine;
    return commandLine;
}

int SplitCommandLine(const std::string& text)
{
    WizardCommandLine& line = TheCommandLine();
    line = WizardCommandLine{};
    size_t start = text.find_first_not_of(' ');
    if (text.empty())
        return 0;
    if (start == std::string::npos)
        return 1;
    size_t end = text.find(' ', start);
    std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string argument = end == std::string::npos ? std::string() : text.substr(end + 1);
    if (word.size() > kMaxConfigText || argument.size() > kMaxConfigText)
        return -1;
    line.Word = word;
    line.Argument = argument;
    return 1;
}

int IsKnownSwitch()
{
    const std::string& word = TheCommandLine().Word;
    TheWizard().ClearRequested = _stricmp(word.c_str(), "/Clear") == 0;
    for (const char* known : kSwitches)
        if (_stricmp(word.c_str(), known) == 0)
            return 1;
    return 0;
}

bool RunsOnWindowsVersion(DWORD major, DWORD minor, DWORD platformId, bool* runningOnNT)
{
    *runningOnNT = major >= 5 || ((major == 3 || major == 4) && platformId == VER_PLATFORM_WIN32_NT);
    return !(major == 3 && minor < 50);
}

std::string PatternOfArgument(const std::string& argument)
{
    if (argument.empty() || HasControlCharacters(argument))
        return {};
    char full[MAX_PATH + 1] = {};
    DWORD length = GetFullPathNameA(argument.c_str(), sizeof(full), full, nullptr);
    if (length == 0 || length > kMaxConfigText)
        return {};
    std::string path(full, length);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        path += path.back() == '\\' ? "*.*" : "\\*.*";
    return path.size() <= kMaxConfigText ? path : std::string();
}

int AddPathFromCommandLine()
{
    WizardState& w = TheWizard();
    InitConfiguration();
    // As at the wizard's start: a location that can be prepared gets its owner check, so a first
    // command on a machine without configuration leaves a stamped database the main program opens.
    if (PrepareBackupLocation(w.BackupLocation))
        CheckArchiveOwner(w.BackupLocation, w.OwnerName);
    const WizardCommandLine& line = TheCommandLine();
    const std::string pattern = PatternOfArgument(line.Argument);
    int added = 0;
    if (!pattern.empty()) {
        const bool include = _stricmp(line.Word.c_str(), "CLI") == 0;
        if (include ? LoadIncludeList(w.ConfigFilePath) : LoadExcludeList(w.ConfigFilePath)) {
            const ExtensionListBlock& loaded = include ? w.LoadedIncludeList : w.LoadedExcludeList;
            if (!AlreadyListed(loaded, pattern))
                added = include ? AppendIncludeEntry(w.ConfigFilePath, pattern)
                                : AppendExcludeEntry(w.ConfigFilePath, pattern);
        }
    }
    FreeExtensionLists();
    return added;
}
