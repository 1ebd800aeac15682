// Repair runs of the setup wizard while the configuration is read, against the fake wizard in
// the program folder: which switch is started with which command line, what the record holds
// afterwards, and when Read gives up. Runs alone (the probe for an open wizard sees every
// program of the session).
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

const char kLists[] =
    "[BackupExtensions]\nNumberOfExtensions=1\nExtension1=W:\\*\n"
    "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=*.TMP\n"
    "[AlwaysExcludeFiles]\nNumberOfExtensions=1\nExtension1=*\\PAGEFILE.SYS\n";
const char kGoodLocation[] = "[General]\nBackupLocation=S:\\Store\n";

class SettingsRepair : public ::testing::Test {
protected:
    void SetUp() override { PinTestLocale(); }
};

struct RepairCase {
    const char* name;
    std::string ini;
    std::string control;                     // what the fake does on each start
    int result;
    std::vector<std::string> switches;       // the starts, in order
    const char* location;                    // BackupLocation afterwards (null: not checked)
    std::map<std::string, int32_t> values;   // integer fields afterwards
};

int32_t Field(const CBackupSettings& s, const std::string& key)
{
    if (key == "TimeWindow") return s.TimeWindow;
    if (key == "MaxVersions") return s.MaxVersions;
    if (key == "Compression") return s.Compression;
    if (key == "SplashScreenDelay") return s.SplashScreenDelay;
    ADD_FAILURE() << "no field " << key;
    return 0;
}

TEST_F(SettingsRepair, TableOfRepairRuns)
{
    const std::string fixLocation = "[Default]\nWrite1=General|BackupLocation|S:\\Fixed\n";
    const std::string general = "[General]\n";
    const RepairCase cases[] = {
        {"LocationMissing", general + kLists, fixLocation, 0, {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        {"LocationSentinel", general + "BackupLocation=Erunda\n" + kLists, fixLocation, 0,
         {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        // An empty or malformed location would put the storage into the current drive's root.
        {"LocationEmpty", general + "BackupLocation=\n" + kLists, fixLocation, 0, {"/WrongBackupLocation"},
         "S:\\Fixed", {}},
        {"LocationRelative", general + "BackupLocation=Backup\n" + kLists, fixLocation, 0,
         {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        {"LocationDriveWithoutRoot", general + "BackupLocation=D:Backup\n" + kLists, fixLocation, 0,
         {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        {"LocationServerWithoutShare", general + "BackupLocation=\\\\server\\\n" + kLists, fixLocation, 0,
         {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        {"LocationSentinelInOtherCase", general + "BackupLocation=erunda\n" + kLists, fixLocation, 0,
         {"/WrongBackupLocation"}, "S:\\Fixed", {}},
        {"MaxVersionsZero", kGoodLocation + std::string("MaxVersions=0\n") + kLists,
         "[Default]\nWrite1=General|MaxVersions|3\n", 0, {"/WrongMaxVersions"}, "S:\\Store", {{"MaxVersions", 3}}},
        {"MaxVersionsNotANumber", kGoodLocation + std::string("MaxVersions=abc\n") + kLists,
         "[Default]\nWrite1=General|MaxVersions|3\n", 0, {"/WrongMaxVersions"}, "S:\\Store", {{"MaxVersions", 3}}},
        // Below 1 would give a ring of no or negative size.
        {"MaxVersionsNegative", kGoodLocation + std::string("MaxVersions=-2\n") + kLists,
         "[Default]\nWrite1=General|MaxVersions|3\n", 0, {"/WrongMaxVersions"}, "S:\\Store", {{"MaxVersions", 3}}},
        {"CompressionTen", kGoodLocation + std::string("Compression=10\n") + kLists,
         "[Default]\nWrite1=General|Compression|9\n", 0, {"/WrongCompression"}, "S:\\Store", {{"Compression", 9}}},
        {"ListWithGap",
         kGoodLocation + std::string("[BackupExtensions]\nNumberOfExtensions=3\nExtension1=A\nExtension3=C\n"
                                     "[ExcludeExtensions]\nNumberOfExtensions=0\n"
                                     "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n"),
         "[Default]\nWrite1=BackupExtensions|Extension2|B\n", 0, {"/WrongExtensionList"}, "S:\\Store", {}},
        {"ListWithSentinel",
         kGoodLocation + std::string("[BackupExtensions]\nNumberOfExtensions=0\n"
                                     "[ExcludeExtensions]\nNumberOfExtensions=3\nExtension1=A\nExtension2=B\n"
                                     "Extension3=Erunda\n[AlwaysExcludeFiles]\nNumberOfExtensions=0\n"),
         "[Default]\nWrite1=ExcludeExtensions|Extension3|C\n", 0, {"/WrongExtensionList"}, "S:\\Store", {}},
        {"ListWithHugeCount",
         kGoodLocation + std::string("[BackupExtensions]\nNumberOfExtensions=0\n"
                                     "[ExcludeExtensions]\nNumberOfExtensions=0\n"
                                     "[AlwaysExcludeFiles]\nNumberOfExtensions=4000000000\nExtension1=A\n"),
         "[Default]\nWrite1=AlwaysExcludeFiles|NumberOfExtensions|1\n", 0, {"/WrongExtensionList"}, "S:\\Store", {}},
        {"ListWithoutCount",
         kGoodLocation + std::string("[BackupExtensions]\nNumberOfExtensions=0\n"
                                     "[ExcludeExtensions]\nExtension1=A\n"
                                     "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n"),
         "[Default]\nWrite1=ExcludeExtensions|NumberOfExtensions|1\n", 0, {"/WrongExtensionList"}, "S:\\Store", {}},
        // One run per broken value, in the order of reading.
        {"EverythingBroken",
         general + "MaxVersions=0\nCompression=12\n[BackupExtensions]\nNumberOfExtensions=2\nExtension1=A\n"
                   "[ExcludeExtensions]\nNumberOfExtensions=0\n[AlwaysExcludeFiles]\nNumberOfExtensions=0\n",
         "[Run1]\nWrite1=General|BackupLocation|\\\\srv\\share\n[Run2]\nWrite1=General|MaxVersions|7\n"
         "[Run3]\nWrite1=General|Compression|1\n[Run4]\nWrite1=BackupExtensions|Extension2|B\n",
         0, {"/WrongBackupLocation", "/WrongMaxVersions", "/WrongCompression", "/WrongExtensionList"},
         "\\\\srv\\share", {{"MaxVersions", 7}, {"Compression", 1}}},
        // A repair run re-reads only its own value: keys read before keep what was read then.
        {"EarlierKeysKeepTheirValues",
         kGoodLocation + std::string("TimeWindow=30\nMaxVersions=0\n[BackupExtensions]\nNumberOfExtensions=1\n"
                                     "[ExcludeExtensions]\nNumberOfExtensions=0\n"
                                     "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n"),
         "[Run1]\nWrite1=General|MaxVersions|4\nWrite2=General|TimeWindow|99\nWrite3=General|BackupLocation|S:\\New\n"
         "[Run2]\nWrite1=BackupExtensions|Extension1|A\nWrite2=General|MaxVersions|8\n",
         0, {"/WrongMaxVersions", "/WrongExtensionList"}, "S:\\Store", {{"TimeWindow", 30}, {"MaxVersions", 4}}},
        // A run that ends with another code stops the reading; the value under repair and the
        // keys after it keep their old values.
        {"RunFails", kGoodLocation + std::string("TimeWindow=30\nMaxVersions=0\nSplashScreenDelay=100\n") + kLists,
         "[Default]\nExitCode=3\nWrite1=General|MaxVersions|4\n", 1, {"/WrongMaxVersions"}, "S:\\Store",
         {{"TimeWindow", 30}, {"MaxVersions", 5}, {"SplashScreenDelay", 2000}}},
        {"RunFailsWithLargeCode", general + kLists, "[Default]\nExitCode=5002\n", 1, {"/WrongBackupLocation"},
         "", {}},
        // A run that ends well but leaves the value as it was is not started again and again.
        {"RunLeavesValueInvalid", kGoodLocation + std::string("Compression=10\n") + kLists, "[Default]\nExitCode=0\n",
         1, {"/WrongCompression"}, "S:\\Store", {{"Compression", 6}}},
        {"RunLeavesListInvalid",
         kGoodLocation + std::string("[BackupExtensions]\nNumberOfExtensions=2\nExtension1=A\n"), "", 1,
         {"/WrongExtensionList"}, "S:\\Store", {}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakePelandraFolder f = MakeFakePelandraFolder(std::wstring(L"SettingsRepair\\") + Widen(c.name));
        WriteIni(f.ConfigPath(), c.ini);
        f.Control(c.control);
        CBackupSettings s;
        EXPECT_EQ(s.Read(f.ansiFolder.c_str()), c.result);
        std::vector<std::string> expected;
        for (const std::string& sw : c.switches)
            expected.push_back(f.ExpectedCommandLine(sw));
        EXPECT_EQ(f.CommandLines(), expected);
        if (c.location) {
            EXPECT_STREQ(s.BackupLocation, c.location);
        }
        for (const auto& [key, value] : c.values)
            EXPECT_EQ(Field(s, key), value) << key;
        if (c.result == 0) {
            for (int list = 0; list < 3; ++list)
                EXPECT_NE(s.PatternLists[list], nullptr) << "list " << list;
        }
    }
}

TEST_F(SettingsRepair, ReadFailsWhenTheWizardCannotStart)
{
    FakePelandraFolder f = MakeFakePelandraFolder();
    f.RemovePelandra();
    WriteIni(f.ConfigPath(), "[General]\nMaxVersions=0\n" + std::string(kLists));
    CBackupSettings s;
    EXPECT_EQ(s.Read(f.ansiFolder.c_str()), 1);
    EXPECT_STREQ(s.BackupLocation, "");
    EXPECT_EQ(s.MaxVersions, 5);
}

TEST_F(SettingsRepair, RunAndWaitGivesTheExitCodeOutcome)
{
    struct ExitCase {
        int exitCode;
        int result;
    };
    const ExitCase cases[] = {{0, PELANDRA_RAN_OK}, {1, PELANDRA_FAILED}, {256, PELANDRA_FAILED}, {5002, PELANDRA_FAILED}};
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), kGoodLocation + std::string(kLists));
    CBackupSettings s;
    ASSERT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    std::vector<std::string> expected;
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.exitCode);
        f.Control("[Default]\nExitCode=" + std::to_string(c.exitCode) + "\n");
        EXPECT_EQ(s.RunPelandraAndWait("/CheckNewExtensions"), c.result);
        expected.push_back("\"" + f.ansiFolder + "Pelandra.exe\" /CheckNewExtensions");
    }
    EXPECT_EQ(f.CommandLines(), expected);
}

// While another copy of the wizard is open, each repair start ends at once without a change;
// Read keeps starting it until the open copy has written a valid value.
TEST_F(SettingsRepair, RetriesWhileAnotherWizardIsOpen)
{
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), "[General]\n" + std::string(kLists));
    // The open copy writes the location once four starts were counted (itself and three repairs).
    f.Control("[Run1]\nHoldUntilRuns=4\nLingerMs=1000\nWrite1=General|BackupLocation|S:\\FromOpenWizard\n"
              "[Default]\nExitCode=0\n");
    PROCESS_INFORMATION open = f.StartOpenCopy();

    CBackupSettings s;
    s.SetRepairRetryLimits(50, 20);
    EXPECT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    EXPECT_STREQ(s.BackupLocation, "S:\\FromOpenWizard");
    std::vector<std::string> lines = f.CommandLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], f.ExpectedCommandLine("/Change"));
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], f.ExpectedCommandLine("/WrongBackupLocation")) << i;

    EXPECT_EQ(WaitForSingleObject(open.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(open.hProcess);
    CloseHandle(open.hThread);
}

// An open copy that never writes a valid value does not keep Read starting copies for ever.
TEST_F(SettingsRepair, RetriesWhileAnotherWizardIsOpenAreBounded)
{
    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), kGoodLocation + std::string("MaxVersions=0\n") + kLists);
    f.Control("[Run1]\nHoldUntilRuns=1000\nHoldMs=60000\n[Default]\nExitCode=0\n");
    PROCESS_INFORMATION open = f.StartOpenCopy();

    CBackupSettings s;
    s.SetRepairRetryLimits(3, 20);
    EXPECT_EQ(s.Read(f.ansiFolder.c_str()), 1);
    std::vector<std::string> lines = f.CommandLines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], f.ExpectedCommandLine("/WrongMaxVersions")) << i;

    // Let the open copy go.
    WritePrivateProfileStringW(L"Fake", L"Runs", L"1000", (f.folder + L"FakePelandra.ini").c_str());
    EXPECT_EQ(WaitForSingleObject(open.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(open.hProcess);
    CloseHandle(open.hThread);
}

// A window of the thread that reads the configuration: the main frame's part while a repair
// waits at start-up or inside the parameters handler.
LRESULT CALLBACK AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        return 0x5A5A;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The waits of a repair run (for the wizard's end, and the pause before the next start while
// another wizard is open) keep the waiting thread's windows answering sent messages: the engine
// sends its reports and questions to the main frame meanwhile.
TEST_F(SettingsRepair, AWaitingRepairKeepsItsThreadsWindowsAnswering)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = AnsweringProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "RepairWaitAnswerer";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("RepairWaitAnswerer", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);

    FakePelandraFolder f = MakeFakePelandraFolder();
    WriteIni(f.ConfigPath(), "[General]\n" + std::string(kLists));
    f.Control("[Run1]\nHoldUntilRuns=4\nLingerMs=1000\nWrite1=General|BackupLocation|S:\\FromOpenWizard\n"
              "[Default]\nExitCode=0\n");
    PROCESS_INFORMATION open = f.StartOpenCopy();

    // While the reader pauses between repair starts (1.5 s each), another thread sends to its
    // window after each start and measures how long the answer takes.
    FakeStartWatcher watcher(f, [&](size_t) {
        DWORD_PTR reply = 0;
        return SendMessageTimeoutA(window, WM_APP, 0, 0, SMTO_NORMAL, 10000, &reply) && reply == 0x5A5A;
    });
    CBackupSettings s;
    s.SetRepairRetryLimits(50, 1500);
    EXPECT_EQ(s.Read(f.ansiFolder.c_str()), 0);
    const std::vector<DWORD> answerMs = watcher.Stop();
    EXPECT_STREQ(s.BackupLocation, "S:\\FromOpenWizard");
    ASSERT_GE(answerMs.size(), 2u);
    for (size_t i = 0; i < answerMs.size(); ++i)
        EXPECT_LT(answerMs[i], 1000u) << "answer " << i << " of " << answerMs.size();

    EXPECT_EQ(WaitForSingleObject(open.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(open.hProcess);
    CloseHandle(open.hThread);
    DestroyWindow(window);
}

}  // namespace
