#include "CommandLinePaths.h"

#include <windows.h>

#include <vector>

#include "ArchiveOwner.h"
#include "PelandraCommandLine.h"
#include "WizardSettings.h"

namespace {

bool HoldsControlCharacters(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return true;
    return false;
}

bool ListHolds(const ExtensionListBlock& list, const std::string& pattern)
{
    for (uint32_t i = 0; i < list.Count; ++i)
        if (_stricmp(list.Entry(i), pattern.c_str()) == 0)
            return true;
    return false;
}

}  // namespace

std::string PatternFromArgument(const std::string& argument)
{
    if (argument.empty() || argument.size() > kMaxConfigText || HoldsControlCharacters(argument))
        return {};
    std::vector<char> full(argument.size() + MAX_PATH + 1);
    const DWORD length = GetFullPathNameA(argument.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return {};
    std::string pattern(full.data(), length);
    const DWORD attributes = GetFileAttributesA(pattern.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        pattern += pattern.back() == '\\' ? "*.*" : "\\*.*";
    return pattern.size() <= kMaxConfigText ? pattern : std::string();
}

void AddPathFromCommandLine()
{
    InitConfiguration();
    WizardState& w = TheWizard();
    // Stamps the database that the start-up may just have created for a new location, so the
    // main program finds a claimed location at its next start.
    CheckArchiveOwner(w.BackupLocation, w.OwnerName);

    const std::string pattern = PatternFromArgument(TheCommandLine().Argument);
    if (!pattern.empty()) {
        const bool include = CommandWordIs("CLI");
        const int loaded = include ? LoadIncludeList(w.ConfigFilePath) : LoadExcludeList(w.ConfigFilePath);
        const ExtensionListBlock& list = include ? w.LoadedIncludeList : w.LoadedExcludeList;
        if (loaded && !ListHolds(list, pattern)) {
            if (include)
                AppendIncludeEntry(w.ConfigFilePath, pattern);
            else
                AppendExcludeEntry(w.ConfigFilePath, pattern);
        }
    }
    FreeExtensionLists();
}
