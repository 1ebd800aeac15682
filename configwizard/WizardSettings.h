// Pelandra's configuration state and the writer of "TESSAROM.INI": the settings its pages edit,
// the paths and run flags, the loaded and edited pattern lists, and the operations that create,
// complete, load and save the file. Operations return 1 for success and 0 for failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Texts of the configuration (paths, list entries, owner names) hold at most this many
// characters; longer ones are refused rather than cut.
constexpr size_t kMaxConfigText = 259;
// One list entry's room in an ExtensionListBlock, with its terminator.
constexpr size_t kListEntryChars = 260;
// More entries than this are not allocated (the allocation-failure path is taken).
constexpr uint32_t kMaxListEntries = 100000;
constexpr int kExcludeGroupCount = 11;

constexpr char CONFIG_FILE_NAME_WIZARD[] = "TESSAROM.INI";
constexpr char CONFIG_BACKUP_FILE_NAME[] = "TSRMBACK.INI";
constexpr char HELP_FILE_NAME[] = "TESSAROM.HLP";

struct WizardSettings {
    int32_t SplashScreenDelay = 0;
    int32_t AccessFrequency = 0;
    uint8_t Compression = 0;
    int32_t BackupFrequency = 0;
    int32_t TimeWindow = 0;
    int32_t MaxVersions = 0;
    int32_t BackupOnlyIfDateChange = 0;
    int32_t MaxTotalSize = 0;
    int32_t FreeSpaceLimit = 0;
    uint16_t SetupDetection = 0;
    uint16_t ShowReadAccessErrors = 0;
    uint16_t AutoLogging = 0;
    uint16_t PreventOpenFileBackup = 0;
    uint16_t ExcludeGroups[kExcludeGroupCount] = {};  // 1 = category n + 1 is on
    int32_t MaxFileSize = 0;                          // KB
};

// A count and one zero-filled block of Count entries of 260 characters each. An absent block
// has no memory; its count is then not used.
class ExtensionListBlock {
public:
    uint32_t Count = 0;

    bool Present() const { return m_entries != nullptr; }
    // Replaces the block by count empty entries; false (block absent) when it cannot be had.
    [[nodiscard]] bool Allocate(uint32_t count);
    void Release();
    // Entry i, from 0; the block must be present and i below Count.
    const char* Entry(uint32_t i) const { return &m_entries[i * kListEntryChars]; }
    // Sets entry i; false for a text longer than kMaxConfigText.
    [[nodiscard]] bool SetEntry(uint32_t i, const std::string& text);

private:
    std::unique_ptr<char[]> m_entries;
};

struct WizardState {
    WizardSettings Settings;
    // Pelandra's folder, ending with "\"; empty until InitConfiguration takes the folder of
    // the running program (tests set another one first).
    std::string ProgramFolder;
    std::string ConfigFilePath;
    std::string ConfigBackupPath;
    std::string HelpFilePath;
    std::string BackupLocation;
    std::string OwnerName;
    std::string DefaultSubfolder;
    ExtensionListBlock LoadedIncludeList;
    ExtensionListBlock LoadedExcludeList;
    ExtensionListBlock EditedIncludeList;
    ExtensionListBlock EditedExcludeList;
    bool ConfigWritten = false;
    bool FreshDefaultsWritten = false;
    bool KeepConfigOnCancel = false;
    bool WizardChanged = false;
    bool AdvancedChanged = false;
    bool ClearRequested = false;
    bool RunningOnNT = false;
};

// The program's one configuration state.
WizardState& TheWizard();

// Start-up of the state and the file: drive survey, owner, identifier, paths, location, fresh
// defaults or completion. Always 1.
int InitConfiguration();
// The owner's folder name: the first word and the initials of the next two, as a safe name.
std::string MakeUserFolderName(const std::string& owner);
// Writes the whole default configuration; 0 when it kept an existing file, else 1.
int WriteDefaultSettings(const std::string& path, bool clear);
// Writes the default of every missing key and makes the three pattern lists readable. 1.
int CompleteSettings(const std::string& path);
int LoadGeneralSettings(const std::string& path);
int SaveGeneralSettings(const std::string& path);
int LoadIncludeList(const std::string& path);
int SaveIncludeList(const std::string& path);
int LoadExcludeList(const std::string& path);
int SaveExcludeList(const std::string& path);
// Appends entry to the loaded list (the caller loaded it and knows the entry is new); 0 for an
// empty entry, one longer than kMaxConfigText or one holding control characters.
int AppendIncludeEntry(const std::string& path, const std::string& entry);
int AppendExcludeEntry(const std::string& path, const std::string& entry);
// Keeps the backup location's exclusion current in [ExcludeExtensions] and [AlwaysExcludeFiles].
int ReplaceLocationExclusion(const std::string& oldLocation, const std::string& newLocation,
                             const std::string& path);
// Sets ConfigWritten and writes one key (a null value deletes it); the write's result.
int WriteSetting(const char* section, const char* key, const char* value, const std::string& path);
void FreeExtensionLists();

// location + "\*" with exactly one backslash between them ("D:\" gives "D:\*").
std::string LocationPattern(const std::string& location);
// A drive path ("X:\...") or a network path ("\\server\share...") of at most kMaxConfigText
// characters: what the main program accepts as a backup location.
bool IsUsableLocationText(const std::string& location);
