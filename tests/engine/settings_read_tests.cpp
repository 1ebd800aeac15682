// Reading the configuration record from real "Tessarom.ini" files on the work drive: defaults,
// integer parsing, locations, the pattern lists, the program-folder limit, Reread and the
// "UserData.dat" rule. None of these files needs a repair run; the fake setup wizard sits in
// every program folder so that an unexpected start would show in its log.
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace testsupport;

namespace {

struct IntField {
    const char* key;
    int32_t CBackupSettings::*member;
    int32_t missing;  // the value the reader uses when the key is absent
};

const IntField kIntFields[] = {
    {"TimeWindow", &CBackupSettings::TimeWindow, 1440},
    {"MaxVersions", &CBackupSettings::MaxVersions, 5},
    {"MaxTotalSize", &CBackupSettings::MaxTotalSize, 0},
    {"MaxFileSize", &CBackupSettings::MaxFileSize, 0},
    {"Compression", &CBackupSettings::Compression, 6},
    {"Encryption", &CBackupSettings::Encryption, 0},
    {"DeleteOnOutOfSpace", &CBackupSettings::DeleteOnOutOfSpace, 0},
    {"BackupFrequency", &CBackupSettings::BackupFrequency, 0},
    {"AccessFrequency", &CBackupSettings::AccessFrequency, 1},
    {"FreeSpaceLimit", &CBackupSettings::FreeSpaceLimit, 10},
    {"SplashScreenDelay", &CBackupSettings::SplashScreenDelay, 2000},
    {"BackupOnlyIfDateChange", &CBackupSettings::BackupOnlyIfDateChange, 1},
    {"PriorityLevel", &CBackupSettings::PriorityLevel, 0},
    {"SetupDetection", &CBackupSettings::SetupDetection, 1},
    {"ShowReadAccessErrors", &CBackupSettings::ShowReadAccessErrors, 1},
    {"PreventOpenFileBackup", &CBackupSettings::PreventOpenFileBackup, 0},
};

// Three readable lists.
const char kLists[] =
    "[BackupExtensions]\nNumberOfExtensions=2\nExtension1=W:\\*\nExtension2=C:\\*.DOC\n"
    "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=*.TMP\n"
    "[AlwaysExcludeFiles]\nNumberOfExtensions=1\nExtension1=*\\PAGEFILE.SYS\n";

std::string ListText(const CBackupSettings& s, int list)
{
    char* text = nullptr;
    EXPECT_EQ(s.GetExtensionListText(&text, list), 0);
    std::string out = text ? text : "<none>";
    delete[] text;
    return out;
}

void ExpectInts(const CBackupSettings& s, const std::map<std::string, int32_t>& changed)
{
    for (const IntField& f : kIntFields) {
        auto it = changed.find(f.key);
        EXPECT_EQ(s.*f.member, it == changed.end() ? f.missing : it->second) << f.key;
    }
}

class SettingsRead : public ::testing::Test {
protected:
    void SetUp() override { PinTestLocale(); }
};

struct ReadCase {
    const char* name;
    std::string ini;
    const char* location;                     // expected BackupLocation
    std::map<std::string, int32_t> changed;   // integers that differ from the missing column
    uint32_t counts[3];
};

TEST_F(SettingsRead, TableOfConfigurationFiles)
{
    const std::string longLocation = "D:\\" + std::string(300, 'L');
    const ReadCase cases[] = {
        {"OnlyLocation", "[General]\nBackupLocation=S:\\Store\n" + std::string(kLists), "S:\\Store", {}, {2, 1, 1}},
        {"EveryKeySet",
         "[GENERAL]\nbackuplocation=S:\\Store\\\ntimewindow=60\nMaxVersions=12\nMaxTotalSize=700\n"
         "MaxFileSize=2048\nCompression=0\nEncryption=1\nDeleteOnOutOfSpace=1\nBackupFrequency=15\n"
         "AccessFrequency=0\nFreeSpaceLimit=50\nSplashScreenDelay=0\nBackupOnlyIfDateChange=0\n"
         "PriorityLevel=1\nSetupDetection=0\nShowReadAccessErrors=0\nPreventOpenFileBackup=1\n"
         "AutoLogging=1\nVersion=2.0\nAbortInstallation=0\n" +
             std::string(kLists),
         "S:\\Store\\",
         {{"TimeWindow", 60}, {"MaxVersions", 12}, {"MaxTotalSize", 700}, {"MaxFileSize", 2048},
          {"Compression", 0}, {"Encryption", 1}, {"DeleteOnOutOfSpace", 1}, {"BackupFrequency", 15},
          {"AccessFrequency", 0}, {"FreeSpaceLimit", 50}, {"SplashScreenDelay", 0},
          {"BackupOnlyIfDateChange", 0}, {"PriorityLevel", 1}, {"SetupDetection", 0},
          {"ShowReadAccessErrors", 0}, {"PreventOpenFileBackup", 1}},
         {2, 1, 1}},
        // The number at the start of the text counts; text that is no number reads as 0; a
        // negative Compression is let through.
        {"NumbersInText",
         "[General]\nBackupLocation=S:\\Store\nTimeWindow=30minutes\nMaxTotalSize=abc\n"
         "MaxFileSize=-5\nCompression=-3\nFreeSpaceLimit=  25\n" +
             std::string(kLists),
         "S:\\Store",
         {{"TimeWindow", 30}, {"MaxTotalSize", 0}, {"MaxFileSize", -5}, {"Compression", -3},
          {"FreeSpaceLimit", 25}},
         {2, 1, 1}},
        {"LimitsThatPass", "[General]\nBackupLocation=S:\\\nMaxVersions=1\nCompression=9\n" + std::string(kLists),
         "S:\\", {{"MaxVersions", 1}, {"Compression", 9}}, {2, 1, 1}},
        {"NetworkLocation", "[General]\nBackupLocation=\\\\server\\share\\Backups\n" + std::string(kLists),
         "\\\\server\\share\\Backups", {}, {2, 1, 1}},
        // A text value is read into 260 characters: 259 of them are kept.
        {"LongLocationCut", "[General]\nBackupLocation=" + longLocation + "\n" + std::string(kLists),
         nullptr, {}, {2, 1, 1}},
        // NumberOfExtensions=0 is an empty list; keys numbered above the count are ignored.
        {"EmptyAndShortLists",
         "[General]\nBackupLocation=S:\\Store\n"
         "[BackupExtensions]\nNumberOfExtensions=0\nExtension1=W:\\*\n"
         "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=*.TMP\nExtension2=*.BAK\n"
         "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n",
         "S:\\Store", {}, {0, 1, 0}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePelandraFolder f = MakeFakePelandraFolder(std::wstring(L"SettingsRead\\") + Widen(c.name));
        WriteIni(f.ConfigPath(), c.ini);
        CBackupSettings s;
        ASSERT_EQ(s.Read(f.ansiFolder.c_str()), 0);
        EXPECT_TRUE(f.CommandLines().empty());
        EXPECT_STREQ(s.ProgramFolder, f.ansiFolder.c_str());
        EXPECT_EQ(std::string(s.ConfigFilePath), f.ansiFolder + "Tessarom.ini");
        EXPECT_EQ(std::string(s.UserDataFilePath), f.ansiFolder + "UserData.dat");
        EXPECT_EQ(std::string(s.BackupLocation), c.location ? c.location : longLocation.substr(0, 259));
        ExpectInts(s, c.changed);
        for (int list = 0; list < 3; ++list)
            EXPECT_EQ(s.PatternCounts[list], c.counts[list]) << "list " << list;
        EXPECT_EQ(s.UserDataTime, 0u);
    }
}

TEST_F(SettingsRead, FreshRecordHasTheMissingValues)
{
    CBackupSettings s;
    ExpectInts(s, {});
    EXPECT_STREQ(s.ProgramFolder, "");
    EXPECT_STREQ(s.BackupLocation, "");
    EXPECT_STREQ(s.ConfigFilePath, "");
    for (int list = 0; list < 3; ++list) {
        EXPECT_EQ(s.PatternLists[list], nullptr);
        EXPECT_EQ(s.PatternCounts[list], 0u);
        EXPECT_EQ(ListText(s, list), "");
    }
    EXPECT_EQ(s.UserDataTime, 0u);
    EXPECT_NE(s.ListMutex, nullptr);
    // The one instance of the program is always the same record.
    EXPECT_EQ(&TheBackupSettings(), &TheBackupSettings());
}

// The configuration file path with its ending zero must fit in 260 characters.
TEST_F(SettingsRead, ProgramFolderOf247IsAcceptedAnd248Refused)
{
    for (size_t length : {247u, 248u}) {
        SCOPED_TRACE(length);
        std::wstring folder = FreshFolder(kWorkDrive, L"SettingsLong" + std::to_wstring(length));
        while (folder.size() < length) {
            size_t room = length - folder.size() - 1;  // one for the "\" of the next level
            folder += std::wstring(room < 100 ? room : 100, L'd') + L"\\";
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
        }
        ASSERT_EQ(folder.size(), length);
        WriteIni(folder + L"Tessarom.ini", "[General]\nBackupLocation=S:\\Long\n" + std::string(kLists));

        CBackupSettings s;
        // A path from an earlier read must not survive a refused one.
        FakePelandraFolder earlier = MakeFakePelandraFolder(L"SettingsLongEarlier" + std::to_wstring(length));
        WriteIni(earlier.ConfigPath(), "[General]\nBackupLocation=S:\\Earlier\n" + std::string(kLists));
        ASSERT_EQ(s.Read(earlier.ansiFolder.c_str()), 0);

        std::string ansi = ToAnsi(folder);
        if (length == 247) {
            EXPECT_EQ(s.Read(ansi.c_str()), 0);
            EXPECT_EQ(strlen(s.ConfigFilePath), 259u);
            EXPECT_STREQ(s.BackupLocation, "S:\\Long");
        } else {
            EXPECT_EQ(s.Read(ansi.c_str()), 2);
            EXPECT_STREQ(s.ConfigFilePath, "");
            EXPECT_STREQ(s.BackupLocation, "S:\\Earlier");
        }
        EXPECT_EQ(std::string(s.ProgramFolder), ansi);
    }
}

struct ListCase {
    const char* name;
    std::string section;  // body of [ExcludeExtensions]
    int result;
    std::string text;     // the list afterwards; a failed read keeps the previous "OLD\n"
    uint32_t count;
};

TEST_F(SettingsRead, TableOfPatternLists)
{
    const std::string longEntry = "W:\\" + std::string(300, 'e');
    const ListCase cases[] = {
        {"Three", "NumberOfExtensions=3\nExtension1=*.TMP\nExtension2=*.BAK\nExtension3=W:\\Temp\\*\n",
         0, "*.TMP\n*.BAK\nW:\\Temp\\*\n", 3},
        {"Zero", "NumberOfExtensions=0\nExtension1=*.TMP\n", 0, "", 0},
        {"KeysAboveCountIgnored", "NumberOfExtensions=2\nExtension1=A\nExtension2=B\nExtension3=C\n", 0, "A\nB\n", 2},
        {"NamesWithoutCase", "numberofextensions=1\nEXTENSION1=*.LOG\n", 0, "*.LOG\n", 1},
        {"CountMissing", "Extension1=*.TMP\n", 3, "OLD\n", 1},
        {"CountIsLargestSigned", "NumberOfExtensions=2147483647\nExtension1=*.TMP\n", 3, "OLD\n", 1},
        {"Gap", "NumberOfExtensions=3\nExtension1=A\nExtension3=C\n", 5, "OLD\n", 1},
        {"SentinelEntry", "NumberOfExtensions=3\nExtension1=A\nExtension2=B\nExtension3=Erunda\n", 5, "OLD\n", 1},
        {"SentinelInOtherCaseIsAPattern", "NumberOfExtensions=1\nExtension1=erunda\n", 0, "erunda\n", 1},
        {"EmptyEntry", "NumberOfExtensions=2\nExtension1=A\nExtension2=\n", 5, "OLD\n", 1},
        {"HugeCount", "NumberOfExtensions=4000000000\nExtension1=A\nExtension2=B\nExtension3=C\n", 5, "OLD\n", 1},
        {"NegativeCount", "NumberOfExtensions=-1\nExtension1=A\n", 5, "OLD\n", 1},
        {"LongEntryCut", "NumberOfExtensions=1\nExtension1=" + longEntry + "\n", 0, longEntry.substr(0, 259) + "\n", 1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring folder = FreshFolder(kWorkDrive, std::wstring(L"SettingsLists\\") + Widen(c.name));
        std::wstring ini = folder + L"Tessarom.ini";
        CBackupSettings s;
        strcpy(s.ConfigFilePath, ToAnsi(ini).c_str());
        WriteIni(ini, "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=OLD\n");
        ASSERT_EQ(s.ReadExtensionList(PATTERNS_EXCLUDE), 0);

        WriteIni(ini, "[ExcludeExtensions]\n" + c.section);
        EXPECT_EQ(s.ReadExtensionList(PATTERNS_EXCLUDE), c.result);
        EXPECT_EQ(ListText(s, PATTERNS_EXCLUDE), c.text);
        EXPECT_EQ(s.PatternCounts[PATTERNS_EXCLUDE], c.count);
        // The other lists were not touched.
        EXPECT_EQ(s.PatternLists[PATTERNS_INCLUDE], nullptr);
        EXPECT_EQ(s.PatternLists[PATTERNS_ALWAYS_EXCLUDE], nullptr);
    }
}

TEST_F(SettingsRead, EachListHasItsSectionAndBadNumbersAreRefused)
{
    std::wstring folder = FreshFolder(kWorkDrive);
    WriteIni(folder + L"Tessarom.ini",
             "[BackupExtensions]\nNumberOfExtensions=1\nExtension1=INC\n"
             "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=EXC\n"
             "[AlwaysExcludeFiles]\nNumberOfExtensions=2\nExtension1=NEVER1\nExtension2=NEVER2\n");
    CBackupSettings s;
    strcpy(s.ConfigFilePath, ToAnsi(folder + L"Tessarom.ini").c_str());
    for (int list : {0, 1, 2})
        ASSERT_EQ(s.ReadExtensionList(list), 0);
    EXPECT_EQ(ListText(s, 0), "INC\n");
    EXPECT_EQ(ListText(s, 1), "EXC\n");
    EXPECT_EQ(ListText(s, 2), "NEVER1\nNEVER2\n");

    for (int bad : {-1, 3, 100}) {
        EXPECT_EQ(s.ReadExtensionList(bad), 1);
        char untouched = 'u';
        char* text = &untouched;
        EXPECT_EQ(s.GetExtensionListText(&text, bad), 0);
        EXPECT_EQ(text, &untouched);
    }
}

// Entries are ANSI in the file and UTF-16 in the record, and come back as ANSI.
TEST_F(SettingsRead, ListEntriesConvertFromAndToTheAnsiCodePage)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the session's ANSI code page is " << GetACP();
    std::wstring folder = FreshFolder(kWorkDrive);
    WriteIni(folder + L"Tessarom.ini", "[BackupExtensions]\nNumberOfExtensions=1\nExtension1=W:\\Caf\xE9\\*\n");
    CBackupSettings s;
    strcpy(s.ConfigFilePath, ToAnsi(folder + L"Tessarom.ini").c_str());
    ASSERT_EQ(s.ReadExtensionList(PATTERNS_INCLUDE), 0);
    EXPECT_EQ(std::wstring(s.PatternLists[PATTERNS_INCLUDE]), L"W:\\Caf\u00E9\\*");
    EXPECT_EQ(ListText(s, PATTERNS_INCLUDE), "W:\\Caf\xE9\\*\n");
    EXPECT_EQ(s.IsFileIncluded(L"w:\\CAF\u00C9\\menu.txt", 0), 1);
}

TEST_F(SettingsRead, RereadTellsWhichSettingsChanged)
{
    struct Change {
        const char* general;
        int encryptionChanged;
        int compressionChanged;
    };
    const Change changes[] = {
        {"Compression=6\nEncryption=0\n", 0, 0},
        {"Compression=3\nEncryption=0\n", 0, 1},
        {"Compression=3\nEncryption=1\n", 1, 0},
        {"Compression=0\nEncryption=0\n", 1, 1},
    };
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), "[General]\nBackupLocation=S:\\Store\nCompression=6\n" + std::string(kLists));
    CBackupSettings s;
    ASSERT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.general);
        WriteIni(f.ConfigPath(), "[General]\nBackupLocation=S:\\Other\n" + std::string(c.general) + kLists);
        int encryption = -1, compression = -1;
        EXPECT_EQ(s.Reread(&encryption, &compression), 0);
        EXPECT_EQ(encryption, c.encryptionChanged);
        EXPECT_EQ(compression, c.compressionChanged);
        EXPECT_STREQ(s.BackupLocation, "S:\\Other");
    }
    // A configuration that can no longer be read (here: no setup wizard to repair it).
    f.RemovePelandra();
    WriteIni(f.ConfigPath(), "[General]\nCompression=6\n" + std::string(kLists));
    int encryption = -1, compression = -1;
    EXPECT_EQ(s.Reread(&encryption, &compression), 1);
    EXPECT_EQ(encryption, 0);
    EXPECT_EQ(compression, 0);

    CBackupSettings neverRead;
    EXPECT_EQ(neverRead.Reread(&encryption, &compression), 1);
}

void SetLastWriteTime(const std::wstring& path, uint64_t time)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);
}

// A new time of "UserData.dat" counts as a change of the Encryption setting.
TEST_F(SettingsRead, UserDataFileSequence)
{
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), "[General]\nBackupLocation=S:\\Store\n" + std::string(kLists));
    CBackupSettings s;
    int encryption = -1, compression = -1;

    // Absent at the first Read: nothing recorded.
    ASSERT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    EXPECT_EQ(s.UserDataTime, 0u);

    // Created later: the next Reread records its time and reports no change.
    const uint64_t first = 130000000000000000ull;
    WriteFileBytes(f.UserDataPath(), "");
    SetLastWriteTime(f.UserDataPath(), first);
    ASSERT_EQ(s.Reread(&encryption, &compression), 0);
    EXPECT_EQ(s.UserDataTime, first);
    EXPECT_EQ(encryption, 0);

    // Touched: every Reread reports a change, and the recorded time stays.
    const uint64_t second = first + 10000000ull;
    SetLastWriteTime(f.UserDataPath(), second);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(s.Reread(&encryption, &compression), 0);
        EXPECT_EQ(encryption, 1);
        EXPECT_EQ(compression, 0);
        EXPECT_EQ(s.UserDataTime, first);
    }

    // Starting the setup wizard to change settings records the new time.
    f.Control("[Default]\nExitCode=0\n");
    ASSERT_EQ(s.LaunchPelandraChange(), 0);
    EXPECT_EQ(s.UserDataTime, second);
    ASSERT_TRUE(f.WaitForRuns(1));
    ASSERT_EQ(f.CommandLines().size(), 1u);
    EXPECT_EQ(f.CommandLines()[0], f.ExpectedCommandLine("/Change"));
    ASSERT_EQ(s.Reread(&encryption, &compression), 0);
    EXPECT_EQ(encryption, 0);

    // A start for a new location leaves the recorded time alone.
    const uint64_t third = second + 10000000ull;
    SetLastWriteTime(f.UserDataPath(), third);
    ASSERT_EQ(s.LaunchPelandraNewLocation(), 0);
    ASSERT_TRUE(f.WaitForRuns(2));
    EXPECT_EQ(f.CommandLines()[1], f.ExpectedCommandLine("/NewBackupLocation"));
    EXPECT_EQ(s.UserDataTime, second);
    ASSERT_EQ(s.Reread(&encryption, &compression), 0);
    EXPECT_EQ(encryption, 1);

    // Deleted: the next Reread clears the record and reports nothing.
    ASSERT_TRUE(DeleteFileW(f.UserDataPath().c_str()));
    ASSERT_EQ(s.Reread(&encryption, &compression), 0);
    EXPECT_EQ(s.UserDataTime, 0u);
    EXPECT_EQ(encryption, 0);

    // Present at a first Read: its time is recorded there.
    WriteFileBytes(f.UserDataPath(), "");
    SetLastWriteTime(f.UserDataPath(), first);
    CBackupSettings other;
    ASSERT_EQ(other.Read(f.ansiFolder.c_str()), 0);
    EXPECT_EQ(other.UserDataTime, first);

    // A change of Encryption itself is reported without looking at the file.
    WriteIni(f.ConfigPath(), "[General]\nBackupLocation=S:\\Store\nEncryption=1\n" + std::string(kLists));
    SetLastWriteTime(f.UserDataPath(), third);
    ASSERT_EQ(other.Reread(&encryption, &compression), 0);
    EXPECT_EQ(encryption, 1);
    EXPECT_EQ(other.UserDataTime, first);
}

TEST_F(SettingsRead, LaunchesReportAStartThatFails)
{
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), "[General]\nBackupLocation=S:\\Store\n" + std::string(kLists));
    CBackupSettings s;
    ASSERT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    f.RemovePelandra();
    EXPECT_EQ(s.LaunchPelandraChange(), 2);
    EXPECT_EQ(s.LaunchPelandraNewLocation(), 2);
    EXPECT_EQ(s.RunPelandraAndWait("/CheckNewExtensions"), PELANDRA_NOT_STARTED);
}

}  // namespace
