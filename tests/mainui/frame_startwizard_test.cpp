// The main frame runs the start wizard in front of its window: the choice (made with real
// pointer input from another thread) is stored, the report windows close before a wizard, and
// the chosen command is posted to the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BackupEngine.h"
#include "FileNameList.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TestSupport.h"
#include "UISettings.h"
#include "UIState.h"
#include "FrameRig.h"
#include "ProgramRig.h"

using namespace framerig;
using namespace programrig;
using namespace testsupport;

namespace {

// Clicks a row of this process's start wizard once it is up (and, when asked, once its wizard
// buttons are enabled).
class RowClicker {
public:
    RowClicker(int row, bool waitForWizards)
    {
        m_thread = std::thread([this, row, waitForWizards] {
            HWND dialog = WaitForStartWizard(GetCurrentProcessId());
            if (!dialog)
                return;
            const DWORD start = GetTickCount();
            while (waitForWizards && !ControlEnabled(dialog, 1141) && GetTickCount() - start < 20000)
                Sleep(20);
            Click(dialog, RowPoint(row));
        });
    }
    ~RowClicker() { m_thread.join(); }

private:
    std::thread m_thread;
};

class FrameStartWizardTest : public FrameTest {
protected:
    // The report windows open in the main window.
    int ReportWindows()
    {
        HWND client = FindWindowExA(frame->m_hWnd, nullptr, "MDIClient", nullptr);
        int count = 0;
        for (HWND child = client ? GetWindow(client, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT))
            ++count;
        return count;
    }
    // The commands posted to the frame, taken from its queue without running them.
    std::vector<WPARAM> PostedCommands()
    {
        std::vector<WPARAM> commands;
        MSG msg;
        while (PeekMessageA(&msg, frame->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            commands.push_back(msg.wParam);
        return commands;
    }
    std::string Flag()
    {
        char text[32] = {};
        GetPrivateProfileStringA("UISettings", "ShowStartWizard", "", text, sizeof text,
                                 TheBackupSettings().ConfigFilePath);
        return text;
    }
    // The window shown once without the start wizard (its Current activity window opens),
    // then hidden again as its close does.
    void ShowOnceAndHide()
    {
        frame->OpenMainWindow(false);
        frame->ShowWindow(SW_HIDE);
        PumpPending();
        WritePrivateProfileStringA("UISettings", "ShowStartWizard", "7", TheBackupSettings().ConfigFilePath);
        UISettings().ShowStartWizard = 7;
    }
};

TEST_F(FrameStartWizardTest, TheChoiceIsPostedAfterTheReportWindowsClose)
{
    const struct {
        const char* name;
        int row;
        WPARAM command;
        bool windowsClosed;
        bool frameShown;
    } cases[] = {
        {"Backup Wizard", ROW_BACKUP, ID_BACKUP_WIZARD, true, true},
        {"Restore Wizard", ROW_RESTORE, ID_RESTORE_WIZARD, true, true},
        {"Setup Wizard", ROW_SETUP, ID_SETUP_WIZARD, true, false},
        {"Current Activity", ROW_ACTIVITY, ID_CURRENT_ACTIVITY, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig({});
        StartProgram();
        ShowOnceAndHide();
        ASSERT_EQ(ReportWindows(), 1) << "the Current activity window";
        PostedCommands();
        {
            RowClicker clicker(c.row, true);
            frame->OpenMainWindow();
        }
        EXPECT_EQ(PostedCommands(), std::vector<WPARAM>{c.command});
        EXPECT_EQ(ReportWindows(), c.windowsClosed ? 0 : 1);
        EXPECT_EQ(frame->IsWindowVisible() != FALSE, c.frameShown);
        EXPECT_EQ(Flag(), "1");
        EXPECT_EQ(UISettings().ShowStartWizard, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(FrameStartWizardTest, CurrentActivityIsDroppedWhileStopped)
{
    WriteConfig({});
    StartProgram();
    engine->RequestState(ENGINE_STOPPED);
    ASSERT_TRUE(PumpUntil([&] { return EngineState() == ENGINE_STOPPED; }));
    ShowOnceAndHide();
    const int windowsBefore = ReportWindows();
    PostedCommands();
    {
        RowClicker clicker(ROW_ACTIVITY, false);
        frame->OpenMainWindow();
    }
    EXPECT_TRUE(PostedCommands().empty());
    EXPECT_EQ(ReportWindows(), windowsBefore);
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(Flag(), "1") << "the check box is stored all the same";
}

TEST_F(FrameStartWizardTest, ClosedWithoutAChoiceNothingIsShownOrStored)
{
    WriteConfig({});
    StartProgram();
    ShowOnceAndHide();
    PostedCommands();
    std::thread closer([] {
        HWND dialog = WaitForStartWizard(GetCurrentProcessId());
        if (dialog)
            Click(dialog, kCloseButton);
    });
    frame->OpenMainWindow();
    closer.join();
    EXPECT_TRUE(PostedCommands().empty());
    EXPECT_EQ(ReportWindows(), 1);
    EXPECT_FALSE(frame->IsWindowVisible());
    EXPECT_EQ(Flag(), "7");
    EXPECT_EQ(UISettings().ShowStartWizard, 7);
}

TEST_F(FrameStartWizardTest, WhileALongRestoreRunsTheWizardsAreRefused)
{
    WriteConfig({{"W:\\*"}, "BackupFrequency=60\nCompression=0\n"});
    StartProgram();
    // Many stored files, so that restoring them all takes a while.
    const std::wstring folder = workFolder + L"many\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    CFileNameList** lists = new CFileNameList*[1];
    lists[0] = new CFileNameList("W:", 0, 0, 1024);
    const std::string content(16384, 'r');
    for (int i = 0; i < 1000; ++i) {
        const std::wstring path = folder + L"file" + std::to_wstring(i) + L".txt";
        WriteFileBytes(path, content);
        ASSERT_GE(lists[0]->Append(Narrow(path).c_str(), content.size()), 0);
    }
    {
        PostedMessageLog log(frame->m_hWnd);
        ASSERT_EQ(engine->RequestBackupFiles(lists, 1), REQUEST_QUEUED);
        ASSERT_TRUE(PumpUntil([&] { return log.Contains(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL) && !OperationRunning; },
                              120000));
    }
    ShowOnceAndHide();
    PostedCommands();

    // The latest versions back over their unchanged originals: nothing to ask.
    ASSERT_EQ(engine->RequestRestore(nullptr, 0, 0, nullptr), REQUEST_QUEUED);
    // Backup and Restore Wizard are refused while it runs; Current Activity is chosen.
    DialogAnswerer backupRefused(TextContains("This selection is unavailable now"), IDOK);
    std::atomic<int> refusedWhileRunning{0};
    std::thread user([&] {
        HWND dialog = WaitForStartWizard(GetCurrentProcessId());
        if (!dialog)
            return;
        const DWORD start = GetTickCount();
        while (ControlEnabled(dialog, 1141) && GetTickCount() - start < 20000)
            Sleep(5);
        Click(dialog, RowPoint(ROW_BACKUP));
        while (!backupRefused.Answered() && GetTickCount() - start < 20000)
            Sleep(20);
        DialogAnswerer restoreRefused(TextContains("This selection is unavailable now"), IDOK);
        Click(dialog, RowPoint(ROW_RESTORE));
        while (!restoreRefused.Answered() && GetTickCount() - start < 20000)
            Sleep(20);
        // Still refused, and the dialog still there, after both boxes.
        refusedWhileRunning = restoreRefused.Answered() && !ControlEnabled(dialog, 1142) && IsWindowVisible(dialog);
        Click(dialog, RowPoint(ROW_ACTIVITY));
    });
    frame->OpenMainWindow();
    user.join();
    EXPECT_TRUE(backupRefused.Answered()) << backupRefused.Log();
    EXPECT_EQ(refusedWhileRunning.load(), 1) << "the restore ended before the test could choose";
    EXPECT_EQ(PostedCommands(), std::vector<WPARAM>{ID_CURRENT_ACTIVITY});
    EXPECT_EQ(Flag(), "1");
    ASSERT_TRUE(PumpUntil([] { return !OperationRunning; }, 120000));
}

}  // namespace
