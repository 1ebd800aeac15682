// Start-up of the configuration state, the fresh default configuration, and the completion of
// an existing file so that the main program can read it without a repair run.
#include "ArchiveOwner.h"
#include "BackupLocation.h"
#include "CategoryTables.h"
#include "DriveSurvey.h"
#include "FileHandle.h"
#include "PelandraIds.h"
#include "ProfileFile.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr char kGeneral[] = "General";
constexpr char kIncludeSection[] = "BackupExtensions";
constexpr char kExcludeSection[] = "ExcludeExtensions";
constexpr char kAlwaysSection[] = "AlwaysExcludeFiles";
constexpr char kCountKey[] = "NumberOfExtensions";
constexpr char kMissing[] = "Default";
// The marker of an unset value that the main program's reader rejects in a list.
constexpr char kSentinel[] = "Erunda";

struct GeneralDefault {
    const char* key;
    const char* fresh;       // null: the backup location
    const char* completion;  // null: the backup location
};

const GeneralDefault kGeneralDefaults[] = {
    {"BackupLocation", nullptr, nullptr},
    {"SplashScreenDelay", "2000", "2000"},
    {"AccessFrequency", "1", "1"},
    {"Compression", "9", "9"},
    {"BackupFrequency", "1", "1"},
    {"TimeWindow", "5", "5"},
    {"MaxVersions", "5", "5"},
    {"MaxFileSize", "5120", "5120"},
    {"BackupOnlyIfDateChange", "1", "1"},
    {"Version", "1.04", "1.02"},
    {"MaxTotalSize", "0", "0"},
    {"FreeSpaceLimit", "10", "10"},
    {"SetupDetection", "0", "1"},
    {"ShowReadAccessErrors", "1", "1"},
    {"AutoLogging", "1", "1"},
    {"PreventOpenFileBackup", "1", "1"},
    {"AbortInstallation", "0", "0"},
};

std::string ExtensionKey(uint32_t n)
{
    return "Extension" + std::to_string(n);
}

// The Windows folder + "\" + name; a root such as "C:\" already ends in its backslash.
std::string InWindowsFolder(const char* name)
{
    char folder[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        folder[0] = 0;
    std::string text = folder;
    return text.size() <= 3 ? text + name : text + "\\" + name;
}

std::string SystemConfigPattern()
{
    char folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        folder[0] = 0;
    return std::string(folder) + "\\Config\\*";
}

// The six entries of [AlwaysExcludeFiles], numbered from 1.
std::vector<std::string> AlwaysExcludeDefaults()
{
    return {"*\\NTUSER.DAT", "*\\SYSTEM.ALT", InWindowsFolder("SYSTEM.DAT"), InWindowsFolder("USER.DAT"),
            LocationPattern(TheWizard().BackupLocation), "*\\USRCLASS.DAT"};
}

std::vector<std::string> IncludeDefaults()
{
    std::vector<std::string> entries;
    for (int i = 0; i < CategoryTables::kIncludePatterns; ++i)
        entries.push_back(CategoryTables::DefaultIncludePattern(i));
    return entries;
}

std::vector<std::string> ExcludeDefaults()
{
    std::vector<std::string> entries;
    for (int n = 1; n <= CategoryTables::kKnownPatterns; ++n)
        entries.push_back(TheCategoryTables().KnownPattern(n));
    entries.push_back(LocationPattern(TheWizard().BackupLocation));
    if (TheWizard().RunningOnNT)
        entries.push_back(SystemConfigPattern());
    return entries;
}

using WriteCall = int (*)(const char*, const char*, const char*, const std::string&);

int PlainWrite(const char* section, const char* key, const char* value, const std::string& path)
{
    return WriteProfileText(section, key, value, path) ? 1 : 0;
}

void WriteList(WriteCall write, const char* section, const std::vector<std::string>& entries, const std::string& path)
{
    write(section, kCountKey, std::to_string(entries.size()).c_str(), path);
    for (uint32_t n = 1; n <= entries.size(); ++n)
        write(section, ExtensionKey(n).c_str(), entries[n - 1].c_str(), path);
}

bool UsableEntry(const std::string& entry)
{
    return !entry.empty() && entry != kSentinel && entry.size() <= kMaxConfigText;
}

// The entries numbered 1 to count that the section really holds, by number.
std::map<uint32_t, std::string> NumberedEntries(const char* section, uint32_t count, const std::string& path)
{
    std::map<uint32_t, std::string> entries;
    for (const std::string& key : ProfileKeyNames(section, path)) {
        // Only the names the main program asks for: "Extension" and a number without leading zeros.
        if (key.size() <= 9 || _strnicmp(key.c_str(), "Extension", 9) != 0 || key[9] == '0')
            continue;
        if (!std::all_of(key.begin() + 9, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        unsigned long long n = strtoull(key.c_str() + 9, nullptr, 10);
        if (n >= 1 && n <= count)
            entries[static_cast<uint32_t>(n)] = ReadProfileText(section, key.c_str(), kSentinel, path);
    }
    return entries;
}

// Whether the main program reads the list: a count, and entries 1 to count present, not
// empty and not the sentinel (the count's missing value is the largest signed 32-bit number).
bool ListReadable(const std::map<uint32_t, std::string>& entries, uint32_t count)
{
    if (count == 2147483647u || entries.size() != count)
        return false;
    return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return UsableEntry(e.second); });
}

// Makes one pattern list readable: a list without a count gets its defaults, one with broken
// entries keeps its usable ones, renumbered.
void RepairList(const char* section, const std::vector<std::string>& defaults, bool defaultsWhenBroken,
                const std::string& path)
{
    const uint32_t count = ReadProfileInt(section, kCountKey, 2147483647, path);
    const std::map<uint32_t, std::string> entries = NumberedEntries(section, count, path);
    if (ListReadable(entries, count))
        return;
    std::vector<std::string> kept;
    if (count != 2147483647u && !defaultsWhenBroken)
        for (const auto& [n, entry] : entries)
            if (UsableEntry(entry))
                kept.push_back(entry);
    if (count == 2147483647u || defaultsWhenBroken)
        kept = defaults;
    for (const std::string& key : ProfileKeyNames(section, path))
        if (_strnicmp(key.c_str(), "Extension", 9) == 0 || _stricmp(key.c_str(), kCountKey) == 0)
            WriteSetting(section, key.c_str(), nullptr, path);
    WriteList(WriteSetting, section, kept, path);
}

// The location of a fresh file: the first drive in score order on which the default
// sub-folder can be written; the last one tried when none can.
void SearchBackupLocation()
{
    WizardState& w = TheWizard();
    const DriveTable& drives = TheDriveTable();
    for (uint32_t i = 0; i < drives.DriveCount; ++i) {
        w.BackupLocation = std::string(drives.Root[drives.Order[i]]) + w.DefaultSubfolder;
        if (TestWriteAccess(w.BackupLocation))
            break;
    }
}

// Whether an existing file is kept: it opens and is not empty ("/Clear" may first empty it).
bool KeepExistingFile(const std::string& path)
{
    WizardState& w = TheWizard();
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    if (w.ClearRequested) {
        w.ClearRequested = false;
        if (ShowWizardMessage(IDS_ASK_CLEAR_CONFIG, IDS_CAPTION_WARNING, MB_YESNO | MB_ICONWARNING) == IDYES) {
            FileHandle emptied(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            return false;
        }
    }
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    return file.Valid() && GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0;
}

std::string ProgramFolderOfModule()
{
    char module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string path(module, length);
    return path.substr(0, path.find_last_of('\\') + 1);
}

// The program folder as a backup location: without its final "\", except a drive root,
// which keeps it ("C:\"), as the main program takes only a drive path with its backslash.
std::string ProgramFolderLocation(const std::string& folder)
{
    if (folder.size() > 3 && folder.back() == '\\')
        return folder.substr(0, folder.size() - 1);
    return folder;
}

// The default sub-folder cut to 25 characters; a cut that leaves the name ending in a dot or
// blank drops them too, as Windows would.
std::string CutSubfolder(std::string subfolder)
{
    subfolder.resize(std::min<size_t>(subfolder.size(), 25));
    while (subfolder.size() > sizeof("BACKUP\\") - 1 && (subfolder.back() == '.' || subfolder.back() == ' '))
        subfolder.pop_back();
    return subfolder;
}

}  // namespace

int InitConfiguration()
{
    WizardState& w = TheWizard();
    w.ConfigWritten = w.FreshDefaultsWritten = w.KeepConfigOnCancel = w.WizardChanged = false;
    FreeExtensionLists();
    ScanDrives();

    w.DefaultSubfolder = "BACKUP";
    w.OwnerName.clear();
    std::string owner;
    if (ReadRegisteredOwner(owner)) {
        w.OwnerName = owner;
        if (!owner.empty())
            w.DefaultSubfolder = CutSubfolder("BACKUP\\" + MakeUserFolderName(owner));
    }
    EnsureUserId(w.OwnerName);

    if (w.ProgramFolder.empty())
        w.ProgramFolder = ProgramFolderOfModule();
    w.ConfigFilePath = w.ProgramFolder + CONFIG_FILE_NAME_WIZARD;
    w.ConfigBackupPath = w.ProgramFolder + CONFIG_BACKUP_FILE_NAME;
    w.HelpFilePath = w.ProgramFolder + HELP_FILE_NAME;

    // An unset, empty or malformed location is taken as missing: the program folder.
    w.BackupLocation = ReadProfileText(kGeneral, "BackupLocation", kMissing, w.ConfigFilePath);
    if (_stricmp(w.BackupLocation.c_str(), kMissing) == 0 || !IsUsableLocationText(w.BackupLocation))
        w.BackupLocation = ProgramFolderLocation(w.ProgramFolder);

    WriteDefaultSettings(w.ConfigFilePath, false);
    CompleteSettings(w.ConfigFilePath);
    return 1;
}

int WriteDefaultSettings(const std::string& path, bool clear)
{
    WizardState& w = TheWizard();
    if (clear) {
        DeleteFileA(path.c_str());
        w.ConfigWritten = true;
    } else {
        if (KeepExistingFile(path))
            return 0;
        w.FreshDefaultsWritten = true;
        SearchBackupLocation();
    }

    for (const GeneralDefault& d : kGeneralDefaults)
        PlainWrite(kGeneral, d.key, d.fresh != nullptr ? d.fresh : w.BackupLocation.c_str(), path);
    for (int n = 1; n <= kExcludeGroupCount; ++n)
        PlainWrite("ExcludeGroup", ("Group" + std::to_string(n)).c_str(), "1", path);
    WriteList(PlainWrite, kAlwaysSection, AlwaysExcludeDefaults(), path);
    WriteList(PlainWrite, kIncludeSection, IncludeDefaults(), path);
    WriteList(PlainWrite, kExcludeSection, ExcludeDefaults(), path);

    (void)PrepareBackupLocation(w.BackupLocation);
    return 1;
}

int CompleteSettings(const std::string& path)
{
    WizardState& w = TheWizard();
    for (const GeneralDefault& d : kGeneralDefaults) {
        std::string value = ReadProfileText(kGeneral, d.key, kMissing, path);
        bool missing = value == kMissing;
        if (d.completion == nullptr)
            missing = missing || !IsUsableLocationText(value);
        if (missing)
            WriteSetting(kGeneral, d.key, d.completion != nullptr ? d.completion : w.BackupLocation.c_str(), path);
    }
    const std::vector<std::string> always = AlwaysExcludeDefaults();
    if (ReadProfileText(kAlwaysSection, kCountKey, kMissing, path) == kMissing)
        WriteSetting(kAlwaysSection, kCountKey, "6", path);
    for (uint32_t n = 1; n <= always.size(); ++n)
        if (ReadProfileText(kAlwaysSection, ExtensionKey(n).c_str(), kMissing, path) == kMissing)
            WriteSetting(kAlwaysSection, ExtensionKey(n).c_str(), always[n - 1].c_str(), path);

    // Each list as the main program reads it, so that its "/WrongExtensionList" run repairs.
    RepairList(kIncludeSection, IncludeDefaults(), false, path);
    RepairList(kExcludeSection, ExcludeDefaults(), false, path);
    RepairList(kAlwaysSection, always, true, path);
    return 1;
}
