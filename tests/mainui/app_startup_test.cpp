// Start-up of the real program: the failures that end it show their box and the program ends
// once the box is answered; a damaged database shows its box and the program goes on; the
// window layout in [UISettings] is read with its repairs, written back at exit, and left as it
// was by a start that failed before reading it.
#include <gtest/gtest.h>

#include "ProgramRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

const std::wstring kDriverText =
    L"Unable to communicate with the kernel mode driver. Check that Tessarom is correctly installed.\n\n"
    L"If this error persists reinstall Tessarom.";
const std::wstring kSetupWizardText =
    L"Unable to start Setup Wizard. Check that Tessarom is correctly installed.\n\n"
    L"If this error persists reinstall Tessarom.";

// Stored values that break every rule of [UISettings] but the flags'.
const char kBrokenLayout[] =
    "MDIChild=\nMDIChildMaximized=0\nMainWndPlacement=50 60 40 700\nMainWndMaximizedFlag=0\n"
    "CurrentAct=0 210 160 40 50 20 120\nShowStartWizard=0\n";

class Startup : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        const std::wstring kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        WriteConfig(Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        // Not empty: an empty database greets the start with its first-run dialog.
        BackUp({kept});
    }

    // The layout of kBrokenLayout once repaired: the defaults where a rule was broken.
    void ExpectRepairedLayout()
    {
        EXPECT_EQ(Layout("MDIChild"), "0 0 450 250");
        EXPECT_EQ(Layout("MainWndPlacement"), "0 0 500 300");
        EXPECT_EQ(Layout("CurrentAct"), "20 210 160 40 50 20 120");
    }

    std::string Layout(const char* key)
    {
        char text[200] = {};
        GetPrivateProfileStringA("UISettings", key, "<missing>", text, sizeof text, Narrow(program + L"Tessarom.ini").c_str());
        return text;
    }
};

struct FailureCase {
    const char* name;
    void (*prepare)(Startup& t);
    const std::wstring* text;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

const FailureCase kFailures[] = {
    {"NoTracker", [](Startup&) { SetEnvironmentVariableW(L"TESSAROM_TRACKER", L"off"); }, &kDriverText},
    {"ConfigurationNotRepaired",
     [](Startup& t) {
         ConfigOptions options;
         options.withLocation = false;
         options.uiSettings = kBrokenLayout;
         t.WriteConfig(options);
         t.UseFakePelandra("[Default]\nExitCode=0\n");
     },
     &kSetupWizardText},
    {"NewPatternCheckFails",
     [](Startup& t) {
         ConfigOptions options;
         options.uiSettings = kBrokenLayout;
         t.WriteConfig(options);
         // The configuration is complete, so the only start is "/CheckNewExtensions".
         t.UseFakePelandra("[Default]\nExitCode=3\n");
     },
     &kSetupWizardText},
};

class StartupFailure : public Startup, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsBoxAndEndsWhenItIsAnswered)
{
    GetParam().prepare(*this);
    const std::string before = ReadFileBytes(program + L"Tessarom.ini");
    RunningProgram run(tessarom, L"");
    ASSERT_TRUE(run.Started());
    HWND box = run.WaitForMessageBox(*GetParam().text);
    ASSERT_NE(box, nullptr) << "boxes up: " << MessageBoxTexts(run.ProcessId()).size();
    EXPECT_EQ(InstanceWindow(run.ProcessId()), nullptr) << "no frame answers while the start fails";
    PressOk(box);
    ASSERT_TRUE(run.WaitForExit()) << "no hang after the box";
    if (std::string(GetParam().name) != "NewPatternCheckFails") {
        EXPECT_EQ(ReadFileBytes(program + L"Tessarom.ini"), before) << "the layout was never read, so not written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Startup, ALayoutReadBeforeAFailureIsWrittenBackRepaired)
{
    ConfigOptions options;
    options.uiSettings = kBrokenLayout;
    WriteConfig(options);
    UseFakePelandra("[Default]\nExitCode=3\n");
    RunningProgram run(tessarom, L"");
    HWND box = run.WaitForMessageBox(kSetupWizardText);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    ASSERT_TRUE(run.WaitForExit());
    ExpectRepairedLayout();
}

TEST_F(Startup, TheLayoutIsSavedAtExitWithItsRepairs)
{
    ConfigOptions options;
    options.general = "BackupFrequency=60\nSplashScreenDelay=0\n";
    options.uiSettings = kBrokenLayout;
    WriteConfig(options);
    RunningProgram run(tessarom, L"");
    ASSERT_NE(run.WaitForInstanceWindow(), nullptr);
    ASSERT_TRUE(run.Exit());
    EXPECT_EQ(run.ExitCode(), 0u);
    ExpectRepairedLayout();
    EXPECT_EQ(Layout("MDIChildMaximized"), "0");
    EXPECT_EQ(Layout("MainWndMaximizedFlag"), "0");
    EXPECT_EQ(Layout("ShowStartWizard"), "0");
}

TEST_F(Startup, AShownWindowKeepsItsLayoutForTheNextStart)
{
    ConfigOptions options;
    options.general = "BackupFrequency=60\nSplashScreenDelay=0\n";
    options.uiSettings =
        "MDIChild=10 20 400 300\nMDIChildMaximized=0\nMainWndPlacement=30 40 830 640\nMainWndMaximizedFlag=0\n"
        "CurrentAct=21 211 161 41 51 21 121\nShowStartWizard=0\n";
    WriteConfig(options);
    RunningProgram run(tessarom, L"");
    HWND frame = run.WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_COMMAND, kOpenTessarom, 0);
    const DWORD started = GetTickCount();
    while (!IsWindowVisible(frame) && GetTickCount() - started < 30000)
        Sleep(20);
    ASSERT_TRUE(IsWindowVisible(frame));
    RECT shown = {};
    GetWindowRect(frame, &shown);
    EXPECT_EQ(shown.left, 30);
    EXPECT_EQ(shown.right - shown.left, 800);
    ASSERT_TRUE(run.Exit());
    EXPECT_EQ(Layout("MainWndPlacement"), "30 40 830 640");
    EXPECT_EQ(Layout("MainWndMaximizedFlag"), "0");
    EXPECT_EQ(Layout("CurrentAct"), "21 211 161 41 51 21 121");
    EXPECT_EQ(Layout("MDIChild"), "10 20 400 300");
    EXPECT_EQ(Layout("MDIChildMaximized"), "0");
}

TEST_F(Startup, ADamagedDatabaseShowsItsBoxAndTheProgramGoesOn)
{
    const std::wstring db = storage + L"Database.dat";
    std::string bytes = ReadFileBytes(db);
    bytes.resize(bytes.size() - 9);  // the last record loses its end
    WriteFileBytes(db, bytes);
    const std::wstring text = L"Backup database is corrupted at\n\n" + db +
                              L"\n\nNow Tessarom switches to logging mode. To continue using Tessarom you have to "
                              L"specify another backup location in Setup Wizard or recreate Database.dat file at the "
                              L"same location and select Rebuild database under Backup menu.";
    RunningProgram run(tessarom, L"");
    HWND box = run.WaitForMessageBox(text);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    ASSERT_NE(run.WaitForInstanceWindow(), nullptr) << "the program runs on, logging";
    ASSERT_TRUE(run.Exit()) << "and ends when asked";
}

}  // namespace
