// The configuration writer on existing files: the completion of missing keys and unreadable
// lists (each row read back by the main program's reader without a repair run), "/Clear",
// Reset, the general settings, the two editable lists, the appends and the location's exclusion.
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "PelandraIds.h"
#include "TestSupport.h"
#include "FrameRigSetupWizard.h"

#include "ProfileFile.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace framerig;

namespace {

// A complete, readable configuration of a location on W:.
const char kComplete[] =
    "[General]\n"
    "BackupLocation=W:\\Store\n"
    "SplashScreenDelay=2000\nAccessFrequency=1\nCompression=9\nBackupFrequency=1\nTimeWindow=5\n"
    "MaxVersions=5\nMaxFileSize=5120\nBackupOnlyIfDateChange=1\nVersion=1.04\nMaxTotalSize=0\n"
    "FreeSpaceLimit=10\nSetupDetection=0\nShowReadAccessErrors=1\nAutoLogging=1\nPreventOpenFileBackup=1\n"
    "AbortInstallation=0\n"
    "[ExcludeGroup]\nGroup1=1\nGroup2=0\nGroup3=1\nGroup4=1\nGroup5=1\nGroup6=1\nGroup7=1\nGroup8=1\nGroup9=1\n"
    "Group10=1\nGroup11=1\n"
    "[AlwaysExcludeFiles]\nNumberOfExtensions=6\nExtension1=*\\NTUSER.DAT\nExtension2=*\\SYSTEM.ALT\n"
    "Extension3=C:\\windows\\SYSTEM.DAT\nExtension4=C:\\windows\\USER.DAT\nExtension5=W:\\Store\\*\n"
    "Extension6=*\\USRCLASS.DAT\n"
    "[BackupExtensions]\nNumberOfExtensions=2\nExtension1=*.*\nExtension2=C:\\CONFIG.SYS\n"
    "[ExcludeExtensions]\nNumberOfExtensions=3\nExtension1=*.TMP\nExtension2=*.BAK\nExtension3=W:\\Store\\*\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class ConfigWriter : public WizardProgramTest {
protected:
    ConfigWriter() : WizardProgramTest("Jane") {}
};

struct CompletionRow {
    const char* name;
    std::string ini;
    const char* section;
    const char* key;
    const char* value;  // after the completion
};

TEST_F(ConfigWriter, CompletionRowsEndReadable)
{
    const std::string programLocation = program.ansiFolder.substr(0, program.ansiFolder.size() - 1);
    const CompletionRow rows[] = {
        {"lacks Version", Replaced(kComplete, "Version=1.04\n", ""), "General", "Version", "1.02"},
        {"lacks SetupDetection", Replaced(kComplete, "SetupDetection=0\n", ""), "General", "SetupDetection", "1"},
        {"MaxVersions=Default", Replaced(kComplete, "MaxVersions=5", "MaxVersions=Default"), "General",
         "MaxVersions", "5"},
        {"TimeWindow empty", Replaced(kComplete, "TimeWindow=5", "TimeWindow="), "General", "TimeWindow", ""},
        {"lacks Extension6", Replaced(kComplete, "Extension6=*\\USRCLASS.DAT\n", ""), "AlwaysExcludeFiles",
         "Extension6", "*\\USRCLASS.DAT"},
        {"lacks the always count", Replaced(kComplete, "[AlwaysExcludeFiles]\nNumberOfExtensions=6\n",
                                            "[AlwaysExcludeFiles]\n"),
         "AlwaysExcludeFiles", "NumberOfExtensions", "6"},
        {"always count above entries", Replaced(kComplete, "[AlwaysExcludeFiles]\nNumberOfExtensions=6",
                                                "[AlwaysExcludeFiles]\nNumberOfExtensions=8"),
         "AlwaysExcludeFiles", "NumberOfExtensions", "6"},
        {"always entry empty", Replaced(kComplete, "Extension2=*\\SYSTEM.ALT", "Extension2="), "AlwaysExcludeFiles",
         "Extension2", "*\\SYSTEM.ALT"},
        {"include count above entries", Replaced(kComplete, "NumberOfExtensions=2", "NumberOfExtensions=4"),
         "BackupExtensions", "NumberOfExtensions", "2"},
        {"exclude entry Erunda", Replaced(kComplete, "Extension2=*.BAK", "Extension2=Erunda"), "ExcludeExtensions",
         "Extension2", "W:\\Store\\*"},
        {"exclude entry empty", Replaced(kComplete, "Extension1=*.TMP", "Extension1="), "ExcludeExtensions",
         "NumberOfExtensions", "2"},
        {"exclude count -1", Replaced(kComplete, "NumberOfExtensions=3", "NumberOfExtensions=-1"),
         "ExcludeExtensions", "NumberOfExtensions", nullptr},
        {"include entry under another name", Replaced(kComplete, "Extension2=C:\\CONFIG.SYS", "Extension02=C:\\CONFIG.SYS"),
         "BackupExtensions", "NumberOfExtensions", "1"},
        {"include list missing", Replaced(kComplete, "[BackupExtensions]\nNumberOfExtensions=2\n", ""),
         "BackupExtensions", "Extension3", "C:\\MSDOS.SYS"},
        {"BackupLocation empty", Replaced(kComplete, "BackupLocation=W:\\Store", "BackupLocation="), "General",
         "BackupLocation", programLocation.c_str()},
        {"BackupLocation relative", Replaced(kComplete, "BackupLocation=W:\\Store", "BackupLocation=Store"),
         "General", "BackupLocation", programLocation.c_str()},
        {"BackupLocation Default", Replaced(kComplete, "BackupLocation=W:\\Store", "BackupLocation=Default"),
         "General", "BackupLocation", programLocation.c_str()},
    };
    for (const CompletionRow& row : rows) {
        SCOPED_TRACE(row.name);
        WriteIni(program.ConfigPath(), row.ini);
        const std::string before = ReadFileBytes(program.ConfigPath());
        ResetWizardState(program.ansiFolder);
        EXPECT_EQ(InitConfiguration(), 1);
        EXPECT_FALSE(TheWizard().FreshDefaultsWritten);
        if (row.value != nullptr) {
            EXPECT_EQ(Value(row.section, row.key), row.value);
        }
        EXPECT_EQ(TheWizard().ConfigWritten, ReadFileBytes(program.ConfigPath()) != before)
            << "a completion is a change of this run";
        CBackupSettings settings;
        ReadWithoutRepair(settings);
    }
}

TEST_F(ConfigWriter, OnlyTheExactTextDefaultCountsAsMissing)
{
    WriteIni(program.ConfigPath(), Replaced(kComplete, "MaxVersions=5", "MaxVersions=default"));
    EXPECT_EQ(InitConfiguration(), 1);
    EXPECT_EQ(Value("General", "MaxVersions"), "default");
    EXPECT_FALSE(TheWizard().ConfigWritten);
}

TEST_F(ConfigWriter, ACompleteFileIsLeftAsItIs)
{
    WriteIni(program.ConfigPath(), kComplete);
    const std::string before = ReadFileBytes(program.ConfigPath());
    EXPECT_EQ(InitConfiguration(), 1);
    EXPECT_EQ(ReadFileBytes(program.ConfigPath()), before);
    EXPECT_FALSE(TheWizard().ConfigWritten);
    EXPECT_FALSE(TheWizard().FreshDefaultsWritten);
    EXPECT_EQ(TheWizard().BackupLocation, "W:\\Store");
    EXPECT_EQ(TheWizard().DefaultSubfolder, "BACKUP\\Jane");
}

TEST_F(ConfigWriter, ClearAskedFirst)
{
    WriteIni(program.ConfigPath(), kComplete);
    TheWizard().ClearRequested = true;
    boxes.answers = {IDNO};
    EXPECT_EQ(InitConfiguration(), 1);
    EXPECT_EQ(boxes.TextIds(), std::vector<UINT>{IDS_ASK_CLEAR_CONFIG});
    EXPECT_EQ(boxes.shown[0].captionId, unsigned(IDS_CAPTION_WARNING));
    EXPECT_EQ(boxes.shown[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_FALSE(TheWizard().FreshDefaultsWritten);
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "3");

    ResetWizardState(program.ansiFolder);
    TheWizard().ClearRequested = true;
    boxes.answers = {IDYES};
    EXPECT_EQ(InitConfiguration(), 1);
    EXPECT_TRUE(TheWizard().FreshDefaultsWritten);
    EXPECT_FALSE(TheWizard().ClearRequested);
    EXPECT_EQ(Value("General", "Version"), "1.04");
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "184");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension183"), "N:\\BACKUP\\Jane\\*");
    RemoveTree(L"N:\\BACKUP\\Jane");
}

TEST_F(ConfigWriter, FreshFileOnWindows9xHasNoSystemConfigExclusion)
{
    // The owner is read from the Windows 9x key, where the session has none.
    TheWizard().RunningOnNT = false;
    RemoveTree(L"N:\\BACKUP");
    EXPECT_EQ(InitConfiguration(), 1);
    EXPECT_EQ(TheWizard().OwnerName, "");
    EXPECT_EQ(TheWizard().BackupLocation, "N:\\BACKUP");
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "183");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension183"), "N:\\BACKUP\\*");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension184"), "<missing>");
    CBackupSettings settings;
    ReadWithoutRepair(settings);
    EXPECT_EQ(settings.PatternCounts[PATTERNS_EXCLUDE], 183u);
    RemoveTree(L"N:\\BACKUP");
}

TEST_F(ConfigWriter, ResetWritesTheDefaultsForTheCurrentLocation)
{
    WriteIni(program.ConfigPath(), kComplete + std::string("[UISettings]\nLayout=1\n"));
    EXPECT_EQ(InitConfiguration(), 1);
    TheWizard().BackupLocation = "W:\\Other\\";
    EXPECT_EQ(WriteDefaultSettings(path, true), 1);
    EXPECT_TRUE(TheWizard().ConfigWritten);
    EXPECT_FALSE(TheWizard().FreshDefaultsWritten);
    EXPECT_EQ(Value("UISettings", "Layout"), "<missing>");
    EXPECT_EQ(Value("General", "BackupLocation"), "W:\\Other\\");
    EXPECT_EQ(Value("AlwaysExcludeFiles", "Extension5"), "W:\\Other\\*");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension183"), "W:\\Other\\*");
    EXPECT_EQ(ReadFileBytes(L"W:\\Other\\DATABASE.DAT"), "");
    RemoveTree(L"W:\\Other");
}

TEST_F(ConfigWriter, OwnerNamesGiveTheDefaultSubfolder)
{
    const std::string fortyLetters(40, 'q');
    const struct {
        const char* owner;
        std::string subfolder;
    } cases[] = {
        {"   ", "BACKUP\\"},
        {fortyLetters.c_str(), "BACKUP\\Q" + fortyLetters.substr(1, 17)},
        {"a:b", "BACKUP\\A_b"},
        {"abcdefghijklmnopq. x", "BACKUP\\Abcdefghijklmnopq"},
    };
    WriteIni(program.ConfigPath(), kComplete);
    for (const auto& c : cases) {
        RegisteredOwnerScope scope(c.owner);
        ResetWizardState(program.ansiFolder);
        EXPECT_EQ(InitConfiguration(), 1);
        EXPECT_EQ(TheWizard().DefaultSubfolder, c.subfolder) << c.owner;
        EXPECT_LE(TheWizard().DefaultSubfolder.size(), 25u);
        EXPECT_EQ(TheWizard().OwnerName, c.owner);
    }
}

TEST_F(ConfigWriter, GeneralSettingsRoundTrip)
{
    WriteIni(program.ConfigPath(), Replaced(kComplete, "Compression=9", "Compression=abc"));
    EXPECT_EQ(LoadGeneralSettings(path), 1);
    WizardSettings& s = TheWizard().Settings;
    EXPECT_EQ(s.SplashScreenDelay, 2000);
    EXPECT_EQ(s.Compression, 0);
    EXPECT_EQ(s.TimeWindow, 5);
    EXPECT_EQ(s.SetupDetection, 0);
    EXPECT_EQ(s.ExcludeGroups[0], 1);
    EXPECT_EQ(s.ExcludeGroups[1], 0);
    s.Compression = 6;
    s.MaxVersions = 12;
    s.ExcludeGroups[10] = 0;
    EXPECT_EQ(SaveGeneralSettings(path), 1);
    EXPECT_TRUE(TheWizard().ConfigWritten);
    EXPECT_EQ(Value("General", "Compression"), "6");
    EXPECT_EQ(Value("ExcludeGroup", "Group11"), "0");
    EXPECT_EQ(Value("General", "BackupLocation"), "W:\\Store") << "not one of the general settings";
    CBackupSettings settings;
    ReadWithoutRepair(settings);
    EXPECT_EQ(settings.MaxVersions, 12);
    EXPECT_EQ(settings.Compression, 6);
}

void FillEdited(ExtensionListBlock& block, const std::vector<std::string>& entries)
{
    ASSERT_TRUE(block.Allocate(static_cast<uint32_t>(entries.size())));
    for (uint32_t i = 0; i < entries.size(); ++i)
        ASSERT_TRUE(block.SetEntry(i, entries[i]));
}

TEST_F(ConfigWriter, SaveIncludeListWithFewerAndMoreRows)
{
    WriteIni(program.ConfigPath(), kComplete);
    EXPECT_EQ(LoadIncludeList(path), 1);
    ASSERT_EQ(TheWizard().LoadedIncludeList.Count, 2u);
    EXPECT_STREQ(TheWizard().LoadedIncludeList.Entry(1), "C:\\CONFIG.SYS");

    FillEdited(TheWizard().EditedIncludeList, {"W:\\Docs\\*"});
    EXPECT_EQ(SaveIncludeList(path), 1);
    EXPECT_FALSE(TheWizard().EditedIncludeList.Present());
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "1");
    EXPECT_EQ(Value("BackupExtensions", "Extension1"), "W:\\Docs\\*");
    EXPECT_EQ(Value("BackupExtensions", "Extension2"), "<missing>") << "surplus keys deleted";

    EXPECT_EQ(LoadIncludeList(path), 1);
    FillEdited(TheWizard().EditedIncludeList, {"*.DOC", "*.XLS", "W:\\Mail\\*"});
    EXPECT_EQ(SaveIncludeList(path), 1);
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "3");
    EXPECT_EQ(Value("BackupExtensions", "Extension3"), "W:\\Mail\\*");
    CBackupSettings settings;
    ReadWithoutRepair(settings);
    EXPECT_EQ(settings.PatternCounts[PATTERNS_INCLUDE], 3u);

    EXPECT_EQ(SaveIncludeList(path), 1) << "nothing edited: nothing written";
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "3");
}

TEST_F(ConfigWriter, SaveExcludeListWritesMaxFileSizeBetweenDeletionsAndCount)
{
    WriteIni(program.ConfigPath(), kComplete);
    EXPECT_EQ(LoadExcludeList(path), 1);
    EXPECT_EQ(TheWizard().Settings.MaxFileSize, 5120);
    ASSERT_EQ(TheWizard().LoadedExcludeList.Count, 3u);
    TheWizard().Settings.MaxFileSize = 2048;
    FillEdited(TheWizard().EditedExcludeList, {"*.TMP", "W:\\Store\\*"});
    EXPECT_EQ(SaveExcludeList(path), 1);
    EXPECT_EQ(Value("General", "MaxFileSize"), "2048");
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "2");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension3"), "<missing>");
    // In the file the count follows the entries' deletion, and MaxFileSize was rewritten in its place.
    const std::vector<std::string> lines = NonEmptyFileLines(program.ConfigPath());
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("MaxFileSize=2048"), at("[ExcludeGroup]"));
    EXPECT_LT(at("NumberOfExtensions=2"), at("Extension1=*.TMP"));

    TheWizard().EditedExcludeList.Count = 4;  // a count without its block is refused
    EXPECT_EQ(SaveExcludeList(path), 0);
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "2");
}

TEST_F(ConfigWriter, CountsFromTheFileCannotOverflowTheBlock)
{
    for (const char* count : {"-1", "2147483647", "4294967295"}) {
        SCOPED_TRACE(count);
        WriteIni(program.ConfigPath(),
                 Replaced(Replaced(kComplete, "NumberOfExtensions=3", std::string("NumberOfExtensions=") + count),
                          "NumberOfExtensions=2", std::string("NumberOfExtensions=") + count));
        boxes.shown.clear();
        EXPECT_EQ(LoadIncludeList(path), 0);
        EXPECT_TRUE(boxes.shown.empty()) << "the include list fails silently";
        EXPECT_EQ(LoadExcludeList(path), 0);
        EXPECT_EQ(boxes.TextIds(), std::vector<UINT>{IDS_NO_MEMORY});
        EXPECT_EQ(boxes.shown[0].captionId, unsigned(IDS_CAPTION_ERROR));
        EXPECT_FALSE(TheWizard().LoadedExcludeList.Present());
    }
}

TEST_F(ConfigWriter, LoadedEntriesAsTheFileHasThem)
{
    WriteIni(program.ConfigPath(), Replaced(Replaced(kComplete, "NumberOfExtensions=3", "NumberOfExtensions=4"),
                                            "Extension2=*.BAK", "Extension2=W:\\" + std::string(300, 'x')));
    EXPECT_EQ(LoadExcludeList(path), 1);
    ASSERT_EQ(TheWizard().LoadedExcludeList.Count, 4u);
    EXPECT_STREQ(TheWizard().LoadedExcludeList.Entry(0), "*.TMP");
    EXPECT_STREQ(TheWizard().LoadedExcludeList.Entry(1), "Default") << "too long for its room";
    EXPECT_STREQ(TheWizard().LoadedExcludeList.Entry(3), "Default") << "missing";
}

TEST_F(ConfigWriter, AppendsOfTheCommandLine)
{
    WriteIni(program.ConfigPath(), kComplete);
    EXPECT_EQ(LoadIncludeList(path), 1);
    EXPECT_EQ(AppendIncludeEntry(path, "W:\\Projects\\*.*"), 1);
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "3");
    EXPECT_EQ(Value("BackupExtensions", "Extension3"), "W:\\Projects\\*.*");
    EXPECT_EQ(LoadExcludeList(path), 1);
    EXPECT_EQ(AppendExcludeEntry(path, "W:\\Projects\\Build\\*"), 1);
    EXPECT_EQ(Value("ExcludeExtensions", "Extension4"), "W:\\Projects\\Build\\*");
    EXPECT_EQ(AppendExcludeEntry(path, "W:\\a\r\n[General]\r\nBackupLocation=X:\\"), 0);
    EXPECT_EQ(AppendExcludeEntry(path, "W:\\" + std::string(257, 'a')), 0);
    EXPECT_EQ(AppendExcludeEntry(path, ""), 0);
    EXPECT_EQ(Value("General", "BackupLocation"), "W:\\Store");
    CBackupSettings settings;
    ReadWithoutRepair(settings);
    EXPECT_EQ(settings.IsFileIncluded(L"W:\\Projects\\Build\\out.txt", 0), 0);
}

TEST_F(ConfigWriter, ReplaceLocationExclusionInEitherSpelling)
{
    const struct {
        const char* name;
        const char* oldEntry;     // Extension3 of [ExcludeExtensions] before
        const char* oldLocation;
        const char* newLocation;
        const char* replacedKey;  // where the new pattern lands
        const char* pattern;
    } cases[] = {
        {"plain", "W:\\Store\\*", "W:\\Store", "D:\\", "Extension3", "D:\\*"},
        {"old with final backslash", "W:\\Store\\*", "W:\\Store\\", "D:\\Backup\\", "Extension3", "D:\\Backup\\*"},
        {"doubled backslash in the file", "W:\\Store\\\\*", "W:\\Store\\", "D:\\Backup", "Extension3",
         "D:\\Backup\\*"},
        {"other letter case", "w:\\STORE\\*", "W:\\Store", "D:\\Backup", "Extension3", "D:\\Backup\\*"},
        {"not found", "*.OLD", "W:\\Store", "D:\\Backup", "Extension4", "D:\\Backup\\*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(program.ConfigPath(), Replaced(kComplete, "Extension3=W:\\Store\\*", std::string("Extension3=") + c.oldEntry));
        ResetWizardState(program.ansiFolder);
        EXPECT_EQ(ReplaceLocationExclusion(c.oldLocation, c.newLocation, path), 1);
        EXPECT_TRUE(TheWizard().ConfigWritten);
        EXPECT_EQ(Value("ExcludeExtensions", c.replacedKey), c.pattern);
        EXPECT_EQ(Value("AlwaysExcludeFiles", "Extension5"), c.pattern);
        EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"),
                  std::string(c.replacedKey) == "Extension4" ? "4" : "3");
        WriteSetting("General", "BackupLocation", c.newLocation, path);
        CBackupSettings settings;
        ReadWithoutRepair(settings);
        std::wstring inside = Widen(LocationPattern(c.newLocation));
        inside.back() = L'x';
        EXPECT_EQ(settings.IsFileIncluded((inside + L"\\Database.dat").c_str(), 0), 0) << "the storage is excluded";
    }
}

}  // namespace
