#include "BackupSettings.h"
#include "SentMessageWait.h"

#include "ProgramMessages.h"
#include "SettingsPatternMatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr char GENERAL_SECTION[] = "General";
const char* const LIST_SECTIONS[PATTERN_LIST_COUNT] = {
    "BackupExtensions", "ExcludeExtensions", "AlwaysExcludeFiles"};
constexpr char COUNT_KEY[] = "NumberOfExtensions";
// What NumberOfExtensions reads as when the key is absent.
constexpr int MISSING_COUNT = 2147483647;
// A profile text value is read into a buffer of this size (at most 259 characters are used).
constexpr DWORD PROFILE_TEXT_SIZE = MAX_PATH;

// While another Pelandra is open, each repair start ends at once without changing anything;
// these bound how long Read keeps starting it before it gives up.
constexpr unsigned DEFAULT_REPAIR_RETRY_RUNS = 300;
constexpr DWORD DEFAULT_REPAIR_PAUSE_MS = 1000;
// How long one window may take to answer the instance probe.
constexpr UINT PROBE_TIMEOUT_MS = 2000;

char* CopyText(const char* text, size_t extraRoom)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(malloc(length + 1 + extraRoom));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

// A held wait on the list mutex; a wait that failed holds nothing.
class ListLock {
public:
    explicit ListLock(HANDLE mutex) : m_mutex(mutex)
    {
        DWORD result = mutex ? WaitForSingleObject(mutex, INFINITE) : WAIT_FAILED;
        // An abandoned mutex is still ours; the lists are only ever swapped whole under it.
        m_held = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }
    ~ListLock()
    {
        if (m_held)
            ReleaseMutex(m_mutex);
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;
    bool Held() const { return m_held; }

private:
    HANDLE m_mutex;
    bool m_held;
};

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

BOOL CALLBACK ProbePelandraWindow(HWND window, LPARAM param)
{
    auto* found = reinterpret_cast<UINT*>(param);
    DWORD_PTR reply = 0;
    UINT message = found[0];
    if (SendMessageTimeoutA(window, message, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, PROBE_TIMEOUT_MS,
                            &reply) &&
        reply == message) {
        found[1] = 1;
        return FALSE;
    }
    return TRUE;
}

// True when a running Pelandra answers the probe by which Pelandra itself finds an open copy.
bool PelandraIsOpen()
{
    UINT probe[2] = {RegisterWindowMessageA(PELANDRA_INSTANCE_MESSAGE), 0};
    if (probe[0] == 0)
        return false;
    EnumWindows(ProbePelandraWindow, reinterpret_cast<LPARAM>(probe));
    return probe[1] != 0;
}

}  // namespace

bool IsValidBackupLocation(const char* location)
{
    if (IsDriveLetter(location[0]) && location[1] == ':' && location[2] == '\\')
        return true;
    if (location[0] != '\\' || location[1] != '\\')
        return false;
    // \\server\share: both names present
    const char* server = location + 2;
    const char* serverEnd = strchr(server, '\\');
    if (serverEnd == nullptr || serverEnd == server)
        return false;
    const char* share = serverEnd + 1;
    return *share != 0 && *share != '\\';
}

CBackupSettings& TheBackupSettings()
{
    static CBackupSettings settings;
    return settings;
}

CBackupSettings::CBackupSettings()
    : TimeWindow(1440),
      MaxVersions(5),
      MaxTotalSize(0),
      MaxFileSize(0),
      Compression(6),
      Encryption(0),
      DeleteOnOutOfSpace(0),
      BackupFrequency(0),
      AccessFrequency(1),
      FreeSpaceLimit(10),
      SplashScreenDelay(2000),
      BackupOnlyIfDateChange(1),
      PriorityLevel(0),
      SetupDetection(1),
      ShowReadAccessErrors(1),
      PreventOpenFileBackup(0),
      ListMutex(CreateMutexA(nullptr, FALSE, nullptr)),
      m_repairRetryRuns(DEFAULT_REPAIR_RETRY_RUNS),
      m_repairPauseMs(DEFAULT_REPAIR_PAUSE_MS)
{
    ProgramFolder = CopyText("", 0);
    BackupLocation = CopyText("", 1);
}

CBackupSettings::~CBackupSettings()
{
    free(ProgramFolder);
    free(BackupLocation);
    for (int list = 0; list < PATTERN_LIST_COUNT; ++list) {
        free(PatternLists[list]);
        free(m_upperLists[list]);
    }
}

void CBackupSettings::SetRepairRetryLimits(unsigned maxRuns, DWORD pauseMs)
{
    m_repairRetryRuns = maxRuns;
    m_repairPauseMs = pauseMs;
}

int CBackupSettings::ReadInt(const char* key, int defaultValue) const
{
    return static_cast<int>(GetPrivateProfileIntA(GENERAL_SECTION, key, defaultValue, ConfigFilePath));
}

// Called after a repair run has left its value invalid: true when it is worth starting the
// repair once more. Pelandra runs as one copy only, and a start while another copy is open ends
// at once without touching the file, so only then is there a reason to try again, and even then
// only a bounded number of times. Otherwise result is set to 1 (the repair failed).
bool CBackupSettings::RepairAgain(unsigned& runs, const char* commandSwitch, int& result)
{
    if (runs > 0) {
        if (runs >= m_repairRetryRuns || !PelandraIsOpen()) {
            result = 1;
            return false;
        }
        // The thread keeps its windows answering meanwhile (this runs on the user-interface
        // thread, at start-up and inside the parameters handler).
        WaitDispatchingSentMessages(nullptr, m_repairPauseMs);
    }
    ++runs;
    if (RunPelandraAndWait(commandSwitch) != PELANDRA_RAN_OK) {
        result = 1;
        return false;
    }
    return true;
}

int CBackupSettings::ReadBackupLocation()
{
    char location[PROFILE_TEXT_SIZE];
    unsigned runs = 0;
    int result = 0;
    for (;;) {
        GetPrivateProfileStringA(GENERAL_SECTION, "BackupLocation", SETTINGS_SENTINEL, location,
                                 PROFILE_TEXT_SIZE, ConfigFilePath);
        // An empty or relative location would put the storage into the root of whatever drive
        // is current, so only a drive or network path counts as set.
        if (strcmp(location, SETTINGS_SENTINEL) != 0 && IsValidBackupLocation(location))
            break;
        if (!RepairAgain(runs, "/WrongBackupLocation", result))
            return result;
    }
    // The engine appends "\" in place when it starts.
    char* copy = CopyText(location, 1);
    if (copy == nullptr)
        return 2;
    free(BackupLocation);
    BackupLocation = copy;
    return 0;
}

int CBackupSettings::Read(const char* programFolder)
{
    if (programFolder == nullptr)
        return 2;
    char* folder = CopyText(programFolder, 0);
    if (folder == nullptr)
        return 2;
    free(ProgramFolder);
    ProgramFolder = folder;

    // The configuration file path with its ending zero must fit in MAX_PATH characters.
    size_t length = strlen(folder);
    if (length + strlen(CONFIG_FILE_NAME) >= MAX_PATH) {
        ConfigFilePath[0] = 0;
        return 2;
    }
    memcpy(ConfigFilePath, folder, length);
    memcpy(ConfigFilePath + length, CONFIG_FILE_NAME, sizeof(CONFIG_FILE_NAME));
    memcpy(UserDataFilePath, folder, length);
    memcpy(UserDataFilePath + length, USER_DATA_FILE_NAME, sizeof(USER_DATA_FILE_NAME));

    int result = ReadBackupLocation();
    if (result != 0)
        return result;

    TimeWindow = ReadInt("TimeWindow", 1440);

    // A value that fails its test never reaches the record: a failed repair leaves the last
    // valid one, which the engine may still copy when it reopens the storage.
    unsigned runs = 0;
    int value;
    // Below 1 would give the version ring no or a negative number of slots.
    while ((value = ReadInt("MaxVersions", 5)) < 1) {
        if (!RepairAgain(runs, "/WrongMaxVersions", result))
            return result;
    }
    MaxVersions = value;

    MaxTotalSize = ReadInt("MaxTotalSize", 0);
    MaxFileSize = ReadInt("MaxFileSize", 0);

    runs = 0;
    while ((value = ReadInt("Compression", 6)) > 9) {
        if (!RepairAgain(runs, "/WrongCompression", result))
            return result;
    }
    Compression = value;

    Encryption = ReadInt("Encryption", 0);
    DeleteOnOutOfSpace = ReadInt("DeleteOnOutOfSpace", 0);
    BackupFrequency = ReadInt("BackupFrequency", 0);
    AccessFrequency = ReadInt("AccessFrequency", 1);
    FreeSpaceLimit = ReadInt("FreeSpaceLimit", 10);
    SplashScreenDelay = ReadInt("SplashScreenDelay", 2000);
    BackupOnlyIfDateChange = ReadInt("BackupOnlyIfDateChange", 1);
    PriorityLevel = ReadInt("PriorityLevel", 0);
    SetupDetection = ReadInt("SetupDetection", 1);
    ShowReadAccessErrors = ReadInt("ShowReadAccessErrors", 1);
    PreventOpenFileBackup = ReadInt("PreventOpenFileBackup", 0);

    runs = 0;
    for (;;) {
        int list = 0;
        while (list < PATTERN_LIST_COUNT && ReadExtensionList(list) == READLIST_OK)
            ++list;
        if (list == PATTERN_LIST_COUNT)
            break;
        if (!RepairAgain(runs, "/WrongExtensionList", result))
            return result;
    }

    uint64_t time;
    if (UserDataTime == 0 && ReadUserDataTime(&time))
        UserDataTime = time;
    return 0;
}

int CBackupSettings::Reread(int* encryptionChanged, int* compressionChanged)
{
    *encryptionChanged = 0;
    *compressionChanged = 0;
    int oldCompression = Compression;
    int oldEncryption = Encryption;

    // Read replaces the folder it is given, so hand it a copy.
    std::unique_ptr<char, decltype(&free)> folder(ProgramFolder ? CopyText(ProgramFolder, 0) : nullptr,
                                                  &free);
    if (!folder || Read(folder.get()) != 0)
        return 1;

    if (Compression != oldCompression)
        *compressionChanged = 1;
    if (Encryption != oldEncryption) {
        *encryptionChanged = 1;
        return 0;
    }
    // A new time of the user-data file stands for a change of the encryption setting.
    uint64_t time;
    if (!ReadUserDataTime(&time))
        UserDataTime = 0;
    else if (time != UserDataTime)
        *encryptionChanged = 1;
    return 0;
}

bool CBackupSettings::ReadUserDataTime(uint64_t* time) const
{
    const OwnedFile file(CreateFileA(UserDataFilePath, GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        return false;
    FILETIME lastWrite = {};
    bool ok = GetFileTime(file, nullptr, nullptr, &lastWrite) != 0;
    if (ok)
        *time = (static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    return ok;
}

int CBackupSettings::ReadExtensionList(int list)
{
    if (list < 0 || list >= PATTERN_LIST_COUNT)
        return READLIST_BAD_LIST_OR_WAIT;
    const char* section = LIST_SECTIONS[list];
    const uint32_t count = GetPrivateProfileIntA(section, COUNT_KEY, MISSING_COUNT, ConfigFilePath);
    if (count == static_cast<uint32_t>(MISSING_COUNT))
        return READLIST_NO_COUNT;

    // The entries are gathered back to back as they are read, so the room taken follows the
    // entries really present, never the count the file claims.
    std::unique_ptr<char, decltype(&free)> scratch(nullptr, &free);
    size_t used = 0;
    size_t capacity = 0;
    for (uint32_t i = 1; i <= count && i != 0; ++i) {
        if (capacity - used < PROFILE_TEXT_SIZE) {
            size_t grown = capacity < 16 * PROFILE_TEXT_SIZE ? 16 * PROFILE_TEXT_SIZE : capacity * 2;
            char* bigger = static_cast<char*>(realloc(scratch.get(), grown));
            if (bigger == nullptr)
                return READLIST_OUT_OF_MEMORY;
            scratch.release();
            scratch.reset(bigger);
            capacity = grown;
        }
        char key[32];
        snprintf(key, sizeof(key), "Extension%u", i);
        char* slot = scratch.get() + used;
        DWORD length = GetPrivateProfileStringA(section, key, SETTINGS_SENTINEL, slot,
                                                PROFILE_TEXT_SIZE, ConfigFilePath);
        if (length == 0 || slot[0] == 0 || strcmp(slot, SETTINGS_SENTINEL) == 0)
            return READLIST_BAD_ENTRY;
        used += strlen(slot) + 1;
    }

    ListLock lock(ListMutex);
    if (!lock.Held())
        return READLIST_BAD_LIST_OR_WAIT;

    // An ANSI entry never becomes more UTF-16 units than it has bytes.
    const size_t units = used + 1;
    auto* patterns = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    auto* upper = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
    if (patterns == nullptr || upper == nullptr) {
        free(patterns);
        free(upper);
        return READLIST_OUT_OF_MEMORY;
    }
    size_t written = 0;
    for (size_t offset = 0; offset < used;) {
        const char* entry = scratch.get() + offset;
        size_t entryLength = strlen(entry);
        int converted = MultiByteToWideChar(CP_ACP, 0, entry, static_cast<int>(entryLength + 1),
                                            patterns + written, static_cast<int>(units - written));
        if (converted <= 0) {  // cannot happen for text read from the file; keep the entry empty
            patterns[written] = 0;
            converted = 1;
        }
        written += converted;
        offset += entryLength + 1;
    }
    patterns[written] = 0;
    for (size_t i = 0; i <= written; ++i)
        upper[i] = UpperCaseUnit(patterns[i]);

    free(PatternLists[list]);
    free(m_upperLists[list]);
    PatternLists[list] = patterns;
    m_upperLists[list] = upper;
    PatternCounts[list] = count;
    return READLIST_OK;
}

int CBackupSettings::MatchPattern(const wchar_t* text, const wchar_t* pattern)
{
    return MatchWildcards(text, pattern, FoldUpperCase()) ? 1 : 0;
}

int CBackupSettings::MatchList(const wchar_t* path, int list, int exact) const
{
    if (list < 0 || list >= PATTERN_LIST_COUNT || PatternLists[list] == nullptr)
        return 0;
    const wchar_t* entry = PatternLists[list];
    for (uint32_t i = 0; i < PatternCounts[list]; ++i) {
        if (exact ? _wcsicmp(path, entry) == 0 : MatchPattern(path, entry) != 0)
            return 1;
        entry += wcslen(entry) + 1;
    }
    return 0;
}

// MatchList(path, list, 0) for a path upper-cased by the caller.
bool CBackupSettings::MatchListUpper(const wchar_t* upperPath, int list) const
{
    const wchar_t* entry = m_upperLists[list];
    if (entry == nullptr)
        return false;
    for (uint32_t i = 0; i < PatternCounts[list]; ++i) {
        if (MatchWildcards(upperPath, entry, FoldNone()))
            return true;
        entry += wcslen(entry) + 1;
    }
    return false;
}

int CBackupSettings::IsFileIncluded(const wchar_t* path, int onlyAlwaysExcluded) const
{
    ListLock lock(ListMutex);
    if (!lock.Held())
        return 0;

    // Upper-case the path once for all the patterns; a path too long for the stack buffer
    // gets heap room, and without that the patterns fold each character themselves.
    wchar_t stackBuffer[1024];
    std::unique_ptr<wchar_t[]> heapBuffer;
    const size_t length = wcslen(path);
    wchar_t* upper = stackBuffer;
    if (length >= sizeof(stackBuffer) / sizeof(stackBuffer[0])) {
        heapBuffer.reset(new (std::nothrow) wchar_t[length + 1]);
        upper = heapBuffer.get();
    }
    auto matches = [&](int list) {
        return upper ? MatchListUpper(upper, list) : MatchList(path, list, 0) != 0;
    };
    if (upper) {
        for (size_t i = 0; i <= length; ++i)
            upper[i] = UpperCaseUnit(path[i]);
    }

    if (onlyAlwaysExcluded)
        return matches(PATTERNS_ALWAYS_EXCLUDE) ? 0 : 1;
    // A file named in the include list itself is backed up whatever the other lists say.
    if (MatchList(path, PATTERNS_INCLUDE, 1))
        return 1;
    return matches(PATTERNS_INCLUDE) && !matches(PATTERNS_EXCLUDE) && !matches(PATTERNS_ALWAYS_EXCLUDE)
               ? 1
               : 0;
}

int CBackupSettings::GetExtensionListText(char** text, int list) const
{
    if (list < 0 || list >= PATTERN_LIST_COUNT)
        return 0;
    ListLock lock(ListMutex);
    if (!lock.Held())
        return 0;

    const wchar_t* patterns = PatternLists[list];
    const uint32_t count = patterns ? PatternCounts[list] : 0;
    size_t size = 1;
    const wchar_t* entry = patterns;
    for (uint32_t i = 0; i < count; ++i) {
        int ansiLength = WideCharToMultiByte(CP_ACP, 0, entry, -1, nullptr, 0, nullptr, nullptr);
        size += ansiLength > 0 ? ansiLength : 1;
        entry += wcslen(entry) + 1;
    }
    char* out = new (std::nothrow) char[size];
    if (out == nullptr)
        return 1;

    char* end = out;
    entry = patterns;
    for (uint32_t i = 0; i < count; ++i) {
        // The room counted above holds the whole conversion; an entry is then cut at 259.
        int written = WideCharToMultiByte(CP_ACP, 0, entry, -1, end,
                                          static_cast<int>(size - 1 - (end - out)), nullptr, nullptr);
        size_t length = written > 0 ? static_cast<size_t>(written - 1) : 0;
        if (length > PROFILE_TEXT_SIZE - 1)
            length = PROFILE_TEXT_SIZE - 1;
        end += length;
        *end++ = '\n';
        entry += wcslen(entry) + 1;
    }
    *end = 0;
    *text = out;
    return 0;
}

int CBackupSettings::StartPelandra(const char* commandSwitch, bool wait)
{
    // "<program folder>Pelandra.exe" <switch>
    size_t folderLength = strlen(ProgramFolder);
    size_t size = folderLength + sizeof(PELANDRA_FILE_NAME) + strlen(commandSwitch) + 4;
    std::unique_ptr<char, decltype(&free)> commandLine(static_cast<char*>(malloc(size)), &free);
    if (!commandLine)
        return PELANDRA_NOT_STARTED;
    char* p = commandLine.get();
    *p++ = '"';
    memcpy(p, ProgramFolder, folderLength);
    p += folderLength;
    memcpy(p, PELANDRA_FILE_NAME, sizeof(PELANDRA_FILE_NAME) - 1);
    p += sizeof(PELANDRA_FILE_NAME) - 1;
    *p++ = '"';
    *p++ = ' ';
    strcpy(p, commandSwitch);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.get(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return PELANDRA_NOT_STARTED;
    const OwnedHandle wizard(process.hProcess);
    OwnedHandle(process.hThread).Reset();  // its first thread is not needed
    int result = PELANDRA_RAN_OK;
    if (wait) {
        DWORD exitCode = 1;
        if (WaitDispatchingSentMessages(wizard, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(wizard, &exitCode) || exitCode != 0)
            result = PELANDRA_FAILED;
    }
    return result;
}

int CBackupSettings::RunPelandraAndWait(const char* commandSwitch)
{
    return StartPelandra(commandSwitch, true);
}

int CBackupSettings::LaunchPelandraChange()
{
    uint64_t time;
    if (ReadUserDataTime(&time))
        UserDataTime = time;
    return StartPelandra("/Change", false) == PELANDRA_RAN_OK ? 0 : 2;
}

int CBackupSettings::LaunchPelandraNewLocation()
{
    return StartPelandra("/NewBackupLocation", false) == PELANDRA_RAN_OK ? 0 : 2;
}
