// The configuration record of the main program: section [General] of "Tessarom.ini" with its
// defaults, the three pattern lists that decide which files are backed up, and the starts of the
// setup wizard Pelandra that repair or change the configuration.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ownership/OwnedHandle.h"

// Pattern lists of the record (and the sections they are read from).
enum SettingsPatternList : int {
    PATTERNS_INCLUDE = 0,         // [BackupExtensions]
    PATTERNS_EXCLUDE = 1,         // [ExcludeExtensions]
    PATTERNS_ALWAYS_EXCLUDE = 2,  // [AlwaysExcludeFiles]
    PATTERN_LIST_COUNT = 3,
};

// Results of CBackupSettings::ReadExtensionList.
enum : int {
    READLIST_OK = 0,
    READLIST_BAD_LIST_OR_WAIT = 1,
    READLIST_NO_COUNT = 3,
    READLIST_OUT_OF_MEMORY = 4,
    READLIST_BAD_ENTRY = 5,
};

// Results of CBackupSettings::RunPelandraAndWait.
enum : int {
    PELANDRA_RAN_OK = 0,
    PELANDRA_NOT_STARTED = 1,
    PELANDRA_FAILED = 2,
};

// The value a missing text key reads as, and the text that marks an unset value.
constexpr char SETTINGS_SENTINEL[] = "Erunda";
constexpr char CONFIG_FILE_NAME[] = "Tessarom.ini";
constexpr char USER_DATA_FILE_NAME[] = "UserData.dat";
constexpr char PELANDRA_FILE_NAME[] = "Pelandra.exe";

class CBackupSettings {
public:
    CBackupSettings();
    ~CBackupSettings();
    CBackupSettings(const CBackupSettings&) = delete;
    CBackupSettings& operator=(const CBackupSettings&) = delete;

    // Reads the whole record from the configuration file in programFolder (ANSI, ends with "\"),
    // starting Pelandra to repair a missing or invalid value. 0 read; 1 a repair run failed to
    // start, ended with a non-zero code, or left the value invalid; 2 folder too long or no memory.
    int Read(const char* programFolder);
    // Reads the record again; tells whether Encryption (or the time of "UserData.dat") and
    // Compression changed. 0 read; 1 Read failed.
    int Reread(int* encryptionChanged, int* compressionChanged);
    // Replaces one pattern list from its section; see READLIST_* for the results.
    int ReadExtensionList(int list);
    // 1 when an entry of the list matches path (exact: equal but for case), else 0.
    // The caller holds the list mutex.
    int MatchList(const wchar_t* path, int list, int exact) const;
    // 1 when pattern ("*" any run, "?" one character) matches the whole text, case aside.
    static int MatchPattern(const wchar_t* text, const wchar_t* pattern);
    // 1 when the file at path is to be backed up. With onlyAlwaysExcluded only the list of
    // files never backed up is consulted.
    int IsFileIncluded(const wchar_t* path, int onlyAlwaysExcluded) const;
    // The list's entries as ANSI text, each followed by "\n", allocated with new[] for the
    // caller to delete[]. 0 (text given, or untouched for a bad list or a failed wait); 1 no memory.
    int GetExtensionListText(char** text, int list) const;
    // Runs Pelandra with the switch and waits for it; see PELANDRA_* for the results.
    int RunPelandraAndWait(const char* commandSwitch);
    // Start Pelandra without waiting, with "/Change" (recording the time of "UserData.dat")
    // or "/NewBackupLocation". 0 started; 2 not started.
    int LaunchPelandraChange();
    int LaunchPelandraNewLocation();

    // How often a repair value may be retried while another Pelandra is open (which answers a
    // repair start at once without changing anything), and the pause between those runs.
    void SetRepairRetryLimits(unsigned maxRuns, DWORD pauseMs);

    // ---- the record; other parts of the program read these directly ----
    char* ProgramFolder = nullptr;            // ends with "\"
    char* BackupLocation = nullptr;           // room for one character more than its text
    char ConfigFilePath[MAX_PATH] = {};       // ProgramFolder + "Tessarom.ini"
    char UserDataFilePath[MAX_PATH] = {};     // ProgramFolder + "UserData.dat"
    wchar_t* PatternLists[PATTERN_LIST_COUNT] = {};  // multi-strings, null until first read
    uint32_t PatternCounts[PATTERN_LIST_COUNT] = {};

    int32_t TimeWindow;
    int32_t MaxVersions;
    int32_t MaxTotalSize;
    int32_t MaxFileSize;
    int32_t Compression;
    int32_t Encryption;
    int32_t DeleteOnOutOfSpace;
    int32_t BackupFrequency;
    int32_t AccessFrequency;
    int32_t FreeSpaceLimit;
    int32_t SplashScreenDelay;
    int32_t BackupOnlyIfDateChange;
    int32_t PriorityLevel;
    int32_t SetupDetection;
    int32_t ShowReadAccessErrors;
    int32_t PreventOpenFileBackup;

    uint64_t UserDataTime = 0;   // FILETIME of "UserData.dat"; 0 = none recorded
    OwnedHandle ListMutex;  // guards PatternLists and PatternCounts

private:
    int ReadInt(const char* key, int defaultValue) const;
    int ReadBackupLocation();
    bool RepairAgain(unsigned& runs, const char* commandSwitch, int& result);
    int StartPelandra(const char* commandSwitch, bool wait);
    bool ReadUserDataTime(uint64_t* time) const;
    bool MatchListUpper(const wchar_t* upperPath, int list) const;

    // Upper-cased copies of the pattern lists, made when a list is read, so that a path is
    // upper-cased once per test instead of once per pattern.
    wchar_t* m_upperLists[PATTERN_LIST_COUNT] = {};
    unsigned m_repairRetryRuns;
    DWORD m_repairPauseMs;
};

// The main program's one configuration record.
CBackupSettings& TheBackupSettings();

// True when the drive path ("X:\...") or network path ("\\server\share...") can be a backup
// location.
bool IsValidBackupLocation(const char* location);
