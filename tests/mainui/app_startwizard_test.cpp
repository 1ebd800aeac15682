// The start wizard of the real Tessarom.exe: opened from the tray with ShowStartWizard on, driven
// by real pointer and key input, in the skinned form and, from a copy of the program without the
// skin bitmap, in the plain form.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "DriverReports.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "TestSupport.h"
#include "ProgramRig.h"
#include "EngineRig.h"

using namespace programrig;
using namespace testsupport;

namespace {

constexpr wchar_t kUnavailable[] = L"This selection is unavailable now";
constexpr wchar_t kRestoreChecksOffer[] =
    L"It's highly recommended before restoring file(s) from the backup storage to do the following:\n\n1. Close "
    L"all your applications.\n2. Backup all files to be backed up.\n3. Validate the consistency of the backup "
    L"database.\n4. Check the original location of file(s).\n\nDo you want to perform all these checks right now?";
// A value of the flag that no choice writes: a written flag reads "1" or "0".
constexpr char kUnwrittenFlag[] = "7";

class StartWizard : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        InstallProgram(ProductPath(L"Tessarom.htm"), program);
        WriteConfig(Options("BackupFrequency=60\nSplashScreenDelay=0\n",
                            std::string("ShowStartWizard=") + kUnwrittenFlag + "\n"));
        // The setup wizard that the Setup Wizard choice starts records its command line.
        UseFakePelandra("[Default]\nExitCode=0\n");
        // A storage that holds a file already: the greeting of an empty one stays away.
        WriteOriginal(work + L"letter.txt", "Dear reader");
        BackUp({work + L"letter.txt"});
    }
    void TearDown() override
    {
        if (run && run->Running()) {
            EXPECT_TRUE(run->Exit());
        }
        run.reset();
        // A program that ended in Logging saved its pending list (the probe) under the driver's
        // service key; a later start would be handed it back.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
        AppTest::TearDown();
    }

    // Starts the program and waits for its frame; its tracker watches the originals when asked.
    void Start(bool watchOriginals = false)
    {
        if (watchOriginals)
            SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
        run = std::make_unique<RunningProgram>(tessarom, L"");
        frame = run->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
    }
    // A double click on the tray icon; the start wizard that opens.
    HWND Open()
    {
        PostMessageW(frame, WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
        return WaitForStartWizard(run->ProcessId());
    }
    // The program, started watching the originals, in the Logging state (tray menu "Logging
    // only"): the command is given once a change is listed, as it is dropped while the first
    // database read runs.
    void SwitchToLogging()
    {
        ASSERT_TRUE(WriteUntilListed(frame, work + L"probe.txt", "probe"));
        PostMessageW(frame, WM_COMMAND, kLoggingOnly, 0);
    }
    // Waits until the dialog's Backup Wizard button is enabled as wanted (the engine's first
    // read or a state switch may still run).
    static bool WaitForWizards(HWND dialog, bool enabled)
    {
        return enginerig::WaitUntil([&] { return ControlEnabled(dialog, 1141) == enabled; }, 30000);
    }
    std::string Flag() const
    {
        char text[32] = {};
        GetPrivateProfileStringA("UISettings", "ShowStartWizard", "", text, sizeof text,
                                 Narrow(program + L"Tessarom.ini").c_str());
        return text;
    }
    // Whether the main window shows after a moment (a window that stays hidden is watched for
    // a while).
    bool FrameShown() const
    {
        enginerig::WaitUntil([&] { return IsWindowVisible(frame) != FALSE; }, 3000);
        return IsWindowVisible(frame) != FALSE;
    }

    // The report windows in the main window.
    int ReportWindows() const
    {
        HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
        int count = 0;
        for (HWND child = client ? GetWindow(client, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
            ++count;
        return count;
    }

    std::unique_ptr<RunningProgram> run;
    HWND frame = nullptr;
};

bool Differs(COLORREF a, COLORREF b)
{
    return a != b;
}

TEST_F(StartWizard, OpensRoundedWithPaintedItemsOnly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForWizards(dialog, true));
    RECT r = {};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.right - r.left, 620);
    EXPECT_EQ(r.bottom - r.top, 420);
    EXPECT_TRUE(VisibleChildren(dialog).empty()) << "the items are painted; the controls are hidden";

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
    EXPECT_FALSE(PtInRegion(region, 0, 0)) << "rounded corners";
    EXPECT_FALSE(PtInRegion(region, 619, 419));
    EXPECT_FALSE(PtInRegion(region, 3, 416));
    EXPECT_TRUE(PtInRegion(region, 310, 0));
    EXPECT_TRUE(PtInRegion(region, 0, 210));
    EXPECT_TRUE(PtInRegion(region, 310, 210));
    DeleteObject(region);

    // The screen shows the root's colour in the cut corner, and the skin beside it.
    Click(dialog, kEmptyContent);  // activates the dialog
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    const COLORREF root = GetPixel(screen, screenW - 2, screenH - 2);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(ScreenColour(dialog, {1, 1}), root);
    EXPECT_NE(ScreenColour(dialog, {310, 30}), root);
    SaveScreenshot(L"skin-at-rest");

    // Hover and press light a row up; the strip lights up under the pointer.
    const POINT rowBand = {476, 106};  // inside the Backup Wizard row's text image, beside the text
    const COLORREF rowAtRest = ScreenColour(dialog, rowBand);
    MoveTo(dialog, RowPoint(ROW_BACKUP));
    EXPECT_TRUE(enginerig::WaitUntil([&] { return Differs(ScreenColour(dialog, rowBand), rowAtRest); }, 3000));
    SaveScreenshot(L"skin-hovered-row");
    Press(dialog, RowPoint(ROW_RESTORE));
    EXPECT_EQ(ScreenColour(dialog, rowBand), rowAtRest) << "only one row is lit";
    SaveScreenshot(L"skin-pressed-row");
    Release(dialog, kEmptyContent);  // released beside the items: nothing chosen
    const POINT stripMark = {573, 393};  // the round mark after the text
    const COLORREF stripAtRest = ScreenColour(dialog, stripMark);
    MoveTo(dialog, kLinkStrip);
    EXPECT_TRUE(enginerig::WaitUntil([&] { return Differs(ScreenColour(dialog, stripMark), stripAtRest); }, 3000));
    SaveScreenshot(L"skin-hovered-strip");
    MoveTo(dialog, kEmptyContent);
    EXPECT_TRUE(enginerig::WaitUntil([&] { return ScreenColour(dialog, stripMark) == stripAtRest; }, 3000));

    // The close button ends it with nothing shown and nothing stored.
    Click(dialog, kCloseButton);
    EXPECT_TRUE(WaitUntilGone(dialog));
    EXPECT_FALSE(FrameShown());
    EXPECT_EQ(Flag(), kUnwrittenFlag);
}

TEST_F(StartWizard, TheRowOfTheReleaseIsChosen)
{
    // What follows each choice: the Restore Wizard first offers the checks (7004), the setup
    // wizard starts with "/Change" and without the main window, Current Activity shows its
    // report window.
    enum Follows { NOTHING_MORE, RESTORE_OFFER, SETUP_CHANGE, ACTIVITY_WINDOW };
    const struct {
        const char* name;
        int pressed;
        int released;
        bool frameShown;
        Follows follows;
    } cases[] = {
        {"Backup Wizard", ROW_BACKUP, ROW_BACKUP, true, NOTHING_MORE},
        {"Restore Wizard", ROW_RESTORE, ROW_RESTORE, true, RESTORE_OFFER},
        {"Setup Wizard", ROW_SETUP, ROW_SETUP, false, SETUP_CHANGE},
        {"Current Activity", ROW_ACTIVITY, ROW_ACTIVITY, true, ACTIVITY_WINDOW},
        {"pressed on Current Activity, released on Setup", ROW_ACTIVITY, ROW_SETUP, false, SETUP_CHANGE},
        {"pressed on Setup, released on Current Activity", ROW_SETUP, ROW_ACTIVITY, true, ACTIVITY_WINDOW},
    };
    const std::wstring pelandraLog = program + L"FakePelandra.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringA("UISettings", "ShowStartWizard", kUnwrittenFlag,
                                   Narrow(program + L"Tessarom.ini").c_str());
        DeleteFileW(pelandraLog.c_str());
        ASSERT_NO_FATAL_FAILURE(Start());
        HWND dialog = Open();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitForWizards(dialog, true));
        Press(dialog, RowPoint(c.pressed));
        Release(dialog, RowPoint(c.released));
        EXPECT_TRUE(WaitUntilGone(dialog));
        EXPECT_EQ(Flag(), "1") << "the check box is stored before the command";
        if (c.follows == RESTORE_OFFER) {
            HWND offer = run->WaitForMessageBox(kRestoreChecksOffer, 10000);
            ASSERT_NE(offer, nullptr);
            PostMessageW(offer, WM_COMMAND, IDNO, 0);
        }
        EXPECT_EQ(FrameShown(), c.frameShown);
        if (c.follows == SETUP_CHANGE) {
            EXPECT_TRUE(enginerig::WaitUntil([&] { return ReadFileBytes(pelandraLog).find(" /Change") != std::string::npos; },
                                              10000))
                << ReadFileBytes(pelandraLog);
            EXPECT_NE(ReadFileBytes(pelandraLog).find(Narrow(program) + "Pelandra.exe\" /Change"), std::string::npos);
        } else {
            EXPECT_EQ(ReadFileBytes(pelandraLog).find(" /Change"), std::string::npos) << "other starts only";
        }
        if (c.follows == ACTIVITY_WINDOW) {
            EXPECT_TRUE(enginerig::WaitUntil([&] { return ReportWindows() == 1; }, 5000)) << ReportWindows();
        }
        EXPECT_TRUE(run->Exit());
        run.reset();
    }
}

TEST_F(StartWizard, InLoggingOnlySetupAndCurrentActivityAreOffered)
{
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(SwitchToLogging());
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForWizards(dialog, false));
    EXPECT_TRUE(ControlEnabled(dialog, 1143));
    EXPECT_TRUE(ControlEnabled(dialog, 1140));
    for (int row : {ROW_BACKUP, ROW_RESTORE}) {
        SCOPED_TRACE(row);
        Click(dialog, RowPoint(row));
        HWND box = run->WaitForMessageBox(kUnavailable, 10000);
        ASSERT_NE(box, nullptr);
        PressOk(box);
        EXPECT_TRUE(enginerig::WaitUntil([&] { return !IsWindow(box); }, 5000));
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog stays";
    }
    EXPECT_EQ(Flag(), kUnwrittenFlag);
    Click(dialog, RowPoint(ROW_SETUP));
    EXPECT_TRUE(WaitUntilGone(dialog));
    EXPECT_FALSE(FrameShown());
    EXPECT_EQ(Flag(), "1");
    // In Logging the setup wizard is asked for a new backup location.
    EXPECT_TRUE(enginerig::WaitUntil(
        [&] { return ReadFileBytes(program + L"FakePelandra.log").find(" /NewBackupLocation") != std::string::npos; },
        10000));

    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, RowPoint(ROW_ACTIVITY));
    EXPECT_TRUE(WaitUntilGone(dialog));
    EXPECT_TRUE(FrameShown());
}

TEST_F(StartWizard, HelpButtonAndF1ShowTheStartWizardsHelp)
{
    const std::wstring log = FreshFolder(kWorkDrive, L"StartWizardHelp") + L"help.log";
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", log.c_str());
    Start();
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", nullptr);
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, kHelpButton);
    EXPECT_TRUE(enginerig::WaitUntil([&] { return ReadFileBytes(log).find("context 108 ") == 0; }, 5000))
        << ReadFileBytes(log);
    Click(dialog, kEmptyContent);
    Key(VK_F1);
    EXPECT_TRUE(enginerig::WaitUntil(
        [&] {
            const std::string lines = ReadFileBytes(log);
            return lines.find("context 108 ", lines.find('\n')) != std::string::npos;
        },
        5000))
        << ReadFileBytes(log);
    EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(StartWizard, TheStripOpensTheProductPage)
{
    // The prefix opens .htm files with a program that records its command line; the
    // association it had comes back afterwards.
    const std::wstring folder = FreshFolder(kWorkDrive, L"StartWizardPage");
    const std::wstring opened = folder + L"opened.txt";
    const std::wstring command = L"\"" + FixturePath(L"fixture_exitcode.exe") + L"\" 0 \"" + opened + L"\" \"%1\"";
    HKEY extension = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".htm", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &extension, nullptr),
              ERROR_SUCCESS);
    wchar_t before[256] = {};
    DWORD beforeSize = sizeof before;
    const bool hadDefault =
        RegQueryValueExW(extension, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(before), &beforeSize) ==
        ERROR_SUCCESS;
    auto setDefault = [](HKEY key, const std::wstring& value) {
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    setDefault(extension, L"TessaromTestPage");
    HKEY open = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"TessaromTestPage\\shell\\open\\command", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &open, nullptr),
              ERROR_SUCCESS);
    setDefault(open, command);
    RegCloseKey(open);

    Start();
    HWND dialog = Open();
    bool seen = false;
    if (dialog) {
        Click(dialog, kLinkStrip);
        seen = enginerig::WaitUntil([&] { return FileExists(opened); }, 15000);
    }
    if (hadDefault)
        setDefault(extension, before);
    else
        RegDeleteValueW(extension, nullptr);
    RegCloseKey(extension);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"TessaromTestPage");
    ASSERT_TRUE(seen);
    std::wstring line;
    const std::string bytes = ReadFileBytes(opened);
    line.assign(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_NE(line.find(L"\"" + program + L"Tessarom.htm\""), std::wstring::npos) << Narrow(line);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the start wizard stays";
}

TEST_F(StartWizard, TheFrameDragsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    RECT before = {};
    GetWindowRect(dialog, &before);
    Press(dialog, kDragZone);
    // The pointer moves in steps, as a hand would.
    for (int step = 1; step <= 4; ++step) {
        SetCursorPos(before.left + kDragZone.x + 10 * step, before.top + kDragZone.y + 8 * step);
        INPUT input = {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &input, sizeof input);
        Sleep(60);
    }
    INPUT up = {};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &up, sizeof up);
    RECT after = {};
    EXPECT_TRUE(enginerig::WaitUntil(
        [&] {
            GetWindowRect(dialog, &after);
            return after.left == before.left + 40 && after.top == before.top + 32;
        },
        5000))
        << after.left - before.left << ", " << after.top - before.top;
    EXPECT_TRUE(IsWindowVisible(dialog));
}

// ---- the plain form: a copy of the program without "Panel" ----

class PlainStartWizard : public StartWizard {
public:
    void SetUp() override
    {
        StartWizard::SetUp();
        // The resource directory names the bitmap "PANEL" (a counted UTF-16 string); the copy
        // names it "PANEX", so the program finds no "Panel" and the order of the names stays.
        std::string bytes = ReadFileBytes(tessarom);
        const char counted[] = {5, 0, 'P', 0, 'A', 0, 'N', 0, 'E', 0, 'L', 0};
        const std::string name(counted, sizeof counted);
        const size_t at = bytes.find(name);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(bytes.find(name, at + 1), std::string::npos);
        bytes[at + 10] = 'X';
        WriteFileBytes(tessarom, bytes);
    }
};

TEST_F(PlainStartWizard, ShowsItsButtonsAndStoresTheCheckBox)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(caption, L"Tessarom");
    for (int id : {1141, 1142, 1143, 1140, 1144, 57670, 1145, 1146, 1147, 1148})
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, id))) << id;
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, GetDlgItem(dialog, 1140)) << "the focus on Current Activity";
    ASSERT_TRUE(WaitForWizards(dialog, true));
    SaveScreenshot(L"plain-form");

    // A user unticks the box and picks Current Activity: the box is stored with the choice.
    auto clickControl = [&](int id) {
        RECT control = {};
        GetWindowRect(GetDlgItem(dialog, id), &control);
        RECT window = {};
        GetWindowRect(dialog, &window);
        Click(dialog, {control.left - window.left + 8, (control.top + control.bottom) / 2 - window.top});
    };
    clickControl(1144);
    EXPECT_TRUE(enginerig::WaitUntil(
        [&] { return SendMessageW(GetDlgItem(dialog, 1144), BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 3000));
    clickControl(1140);
    EXPECT_TRUE(WaitUntilGone(dialog));
    EXPECT_TRUE(FrameShown());
    EXPECT_EQ(Flag(), "0");
}

TEST_F(PlainStartWizard, ADisabledChoiceIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Start(true));
    ASSERT_NO_FATAL_FAILURE(SwitchToLogging());
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForWizards(dialog, false));
    EXPECT_TRUE(ControlEnabled(dialog, 1143));
    // The choice arrives as the dialog's own command would (a disabled button takes no click).
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(1141, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1141)));
    HWND box = run->WaitForMessageBox(kUnavailable, 10000);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    EXPECT_TRUE(enginerig::WaitUntil([&] { return !IsWindow(box); }, 5000));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Flag(), kUnwrittenFlag);
}

}  // namespace
