// The status bar's figures and texts, the tray's states, and the used pane of a running program
// after a file was backed up.
#include <gtest/gtest.h>

#include <climits>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "ProgressStatusBar.h"
#include "ResourceIds.h"
#include "TestSupport.h"
#include "UIState.h"
#include "FrameRig.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using namespace testsupport;

namespace {

TEST(FrameFigures, MegabytesRoundHalfUpToOneDecimal)
{
    const struct {
        uint64_t kilobytes;
        const char* shown;
    } cases[] = {
        {0, "Used: 0.0M"},
        {972, "Used: 0.9M"},
        {973, "Used: 1.0M"},
        {1023, "Used: 1.0M"},
        {1075, "Used: 1.0M"},
        {1076, "Used: 1.1M"},
        {1997, "Used: 2.0M"},
        // Beyond what 32 bits hold in tenths: the whole part goes on growing.
        {500000000ull, "Used: 488281.3M"},
        {0xFFFFFFFFull, "Used: 4194304.0M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMegabytes(c.kilobytes, IDS_FMT_USED), c.shown) << c.kilobytes << " KB";
    EXPECT_EQ(FormatMegabytes(973, IDS_FMT_FREE), "Free: 1.0M");
}

TEST(FrameFigures, PercentAndBarWithWideIntermediates)
{
    const struct {
        uint32_t position, total;
        uint32_t percent;
        int width, barEnd;  // bar from left 10
    } cases[] = {
        {0, 1, 0, 200, 10},
        {1, 2, 50, 200, 110},
        {1, 3, 33, 100, 43},
        {2, 3, 67, 100, 77},
        {100, 100, 100, 150, 160},
        // A 45 MB database read: position x 100 overflows 32 bits.
        {45000000, 47185920, 95, 300, 296},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 100, 321, 331},
        // Total 0 counts as 1.
        {0, 0, 0, 50, 10},
        {1, 0, 100, 50, 60},
        // A position past the total fills the pane, no further.
        {300, 100, 300, 40, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressFigures::Percent(c.position, c.total), c.percent) << c.position << "/" << c.total;
        EXPECT_EQ(ProgressFigures::BarEnd(10, c.width, c.position, c.total), c.barEnd)
            << c.position << "/" << c.total << " in " << c.width;
    }
}

TEST(FrameFigures, RepaintStepIsOnePixelOfBar)
{
    const struct {
        uint32_t total, width, position;
        uint32_t step, threshold;
    } cases[] = {
        {1000, 100, 0, 10, 0u - 5u},  // wraps as unsigned 32-bit, as the painter keeps it
        {1000, 100, 57, 10, 45},
        {1001, 100, 57, 11, 50},
        {50, 200, 30, 1, 30},
        {0xFFFFFFFFu, 2, 10, 0x80000000u, 0u - 0x40000000u},
        {0, 10, 0, 1, 0},
    };
    for (const auto& c : cases) {
        const uint32_t step = ProgressFigures::RepaintStep(c.total, c.width);
        EXPECT_EQ(step, c.step) << c.total << " over " << c.width;
        EXPECT_EQ(ProgressFigures::RepaintThreshold(step, c.position), c.threshold) << c.total << " at " << c.position;
    }
    EXPECT_EQ(ProgressFigures::RepaintStep(100, 0), 0u);
}

TEST(FrameFigures, ProgressTextPerKind)
{
    OperationSequence = OperationSequenceRecord();
    const struct {
        int kind;
        bool wholeStorage;
        const char* text;
    } cases[] = {
        {OP_READ_DATABASE, false, "Reading database - 42%"},
        {OP_DELETE, false, "Deleting - 42%, 2 of 7"},
        {OP_DELETE, true, "Deleting files - 42%"},
        {OP_RESTORE, true, "Restoring all files - 42%"},
        {OP_COMPARE, false, "Comparing files - 42%, 2 of 7"},
        {OP_COMPARE, true, "Comparing all files - 42%"},
        {OP_CLEAR_ACTIVITY, true, "Clearing all activity - 42%"},
        {OP_VALIDATE, true, "Validating consistency - 42%"},  // no whole-storage form
        {OP_SET_STATE, false, "Nothing in progress"},
        {OP_AUTO_BACKUP, false, "Backing up files - 42%"},
        {OP_BACKUP_FILES, false, "Nothing in progress"},
        {-1, false, "Nothing in progress"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgressText(c.kind, c.wholeStorage, 42, 2, 7), c.text) << "kind " << c.kind;
}

class FrameStatusTest : public FrameTest {};

TEST_F(FrameStatusTest, TrayShowsEachStateAndRefusesOthers)
{
    WriteConfig({});
    StartProgram();
    ASSERT_TRUE(frame->TrayIconAdded());
    for (int state = ENGINE_SUSPENDED; state <= ENGINE_STOPPED; ++state) {
        EXPECT_EQ(frame->SendMessage(WM_ENGINE_STATE, state, STATE_DISPLAY_ONLY), 0);
        EXPECT_EQ(frame->TrayState(), state);
        EXPECT_EQ(frame->TrayIcon().Tip(), LoadText(IDS_TRAY_FIRST + state));
        EXPECT_NE(frame->TrayIcon().Icon(), nullptr);
    }
    // A state above Stopped (or below Suspended) changes neither the icon nor the windows.
    frame->SendMessage(WM_ENGINE_STATE, ENGINE_ACTIVE, STATE_DISPLAY_ONLY);
    const HICON activeIcon = frame->TrayIcon().Icon();
    for (WPARAM bad : {WPARAM(5), WPARAM(255), static_cast<WPARAM>(-1)}) {
        frame->SendMessage(WM_ENGINE_STATE, bad, STATE_REAL_CHANGE);
        EXPECT_EQ(frame->TrayState(), ENGINE_ACTIVE);
        EXPECT_EQ(frame->TrayIcon().Icon(), activeIcon);
    }
    EXPECT_EQ(frame->SetTrayState(5, 0), 1);
    EXPECT_EQ(frame->SetTrayState(ENGINE_ACTIVE, 1), 0);
}

TEST_F(FrameStatusTest, UsedPaneShowsStorageOfBackedUpFile)
{
    StartBackingUpAtOnce();
    EXPECT_EQ(frame->StatusBar().GetPaneText(PANE_USED), "Used: 0.0M");

    // 1.5 MB of original, stored as it is.
    Store(L"report.doc", std::string(1536 * 1024, 'x'));
    ASSERT_TRUE(PumpUntil([&] { return frame->StatusBar().GetPaneText(PANE_USED) == "Used: 1.5M"; }, 5000))
        << frame->StatusBar().GetPaneText(PANE_USED) << ", engine " << engine->Counters().storageUsedKB << " KB";
    EXPECT_EQ(engine->Counters().storageUsedKB, 1536);
}

TEST_F(FrameStatusTest, OperationMessagesDriveProgressAndAbortPanes)
{
    WriteConfig({});
    StartProgram();
    EXPECT_FALSE(OperationRunning);
    EXPECT_EQ(ProgressState.kind, -1);

    // A start with total 0 paints as if the total were 1.
    frame->SendMessage(WM_ENGINE_OP_STARTED, OP_VALIDATE, 0);
    EXPECT_TRUE(OperationRunning);
    EXPECT_EQ(ProgressState.kind, OP_VALIDATE);
    EXPECT_EQ(ProgressState.total, 1u);
    frame->SendMessage(WM_ENGINE_OP_STARTED, OP_READ_DATABASE, 47185920);
    EXPECT_EQ(ProgressState.total, 47185920u);
    frame->SendMessage(WM_ENGINE_OP_PROGRESS, OP_READ_DATABASE, 45000000);
    EXPECT_EQ(ProgressState.position, 45000000u);
    // Shown, the bar paints: one pixel of the pane's inside becomes the repaint step.
    frame->SendMessage(WM_COMMAND, ID_OPEN_TESSAROM, 0);
    ASSERT_TRUE(frame->IsWindowVisible());
    frame->StatusBar().InvalidatePanes(true);
    RECT progress = {};
    ASSERT_TRUE(frame->StatusBar().GetItemRect(PANE_PROGRESS, &progress));
    const uint32_t inner = static_cast<uint32_t>(progress.right - progress.left - 2);
    EXPECT_EQ(ProgressState.repaintStep, ProgressFigures::RepaintStep(47185920, inner));
    EXPECT_EQ(ProgressState.repaintThreshold, ProgressFigures::RepaintThreshold(ProgressState.repaintStep, 45000000));

    // Pressing Abort and letting go outside the pane still aborts (the sequence's cancel flag).
    CProgressStatusBar& bar = frame->StatusBar();
    RECT abort = {};
    ASSERT_TRUE(bar.GetItemRect(PANE_ABORT, &abort));
    const int y = (abort.top + abort.bottom) / 2;
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(abort.left + 3, y));
    EXPECT_TRUE(bar.AbortPressed());
    EXPECT_EQ(bar.AbortText(), "1");
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(abort.right + 40, y));
    EXPECT_EQ(bar.AbortText(), "");
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(abort.left + 3, y));
    EXPECT_EQ(bar.AbortText(), "1");
    OperationSequence.cancel = false;
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(abort.right + 40, y));
    EXPECT_FALSE(bar.AbortPressed());
    EXPECT_EQ(bar.AbortText(), "");
    EXPECT_TRUE(OperationSequence.cancel);

    // Without a sequence the end makes the panes idle again.
    frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE, 47185920);
    EXPECT_FALSE(OperationRunning);
    EXPECT_EQ(ProgressState.kind, -1);
}

TEST_F(FrameStatusTest, AvailableSpaceKeepsWithinTheLimits)
{
    WriteConfig({});
    StartProgram();
    CBackupSettings& settings = TheBackupSettings();
    const struct {
        int32_t maxTotalMB, reserveMB;
        LONG usedKB;
        uint64_t available;
    } cases[] = {
        {100, 1, 60000, 42400},       // the limit leaves less than the drive
        {100, 1, 102400, 0},          // at the limit
        {100, 1, 200000, 0},          // beyond it
        {1, 0, 0, 1024},
        {100, 100000000, 60000, 0},   // the reserve takes the whole drive
    };
    for (const auto& c : cases) {
        settings.MaxTotalSize = c.maxTotalMB;
        settings.FreeSpaceLimit = c.reserveMB;
        engine->StorageUsedKB = c.usedKB;
        EXPECT_EQ(GetAvailableSpaceKB(), c.available) << c.maxTotalMB << " MB, " << c.usedKB << " KB used";
    }
    // Without a limit the drive's free space less the reserve is what is left.
    settings.MaxTotalSize = 0;
    settings.FreeSpaceLimit = 0;
    EXPECT_GT(GetAvailableSpaceKB(), 0u);
    // The free pane is filled while the window is shown.
    settings.MaxTotalSize = 100;
    settings.FreeSpaceLimit = 1;
    engine->StorageUsedKB = 60000;
    frame->OpenMainWindow();
    EXPECT_TRUE(PumpUntil([&] { return frame->StatusBar().GetPaneText(PANE_FREE) == "Free: 41.4M"; }, 5000))
        << frame->StatusBar().GetPaneText(PANE_FREE);
    EXPECT_EQ(frame->StatusBar().GetPaneText(PANE_USED), "Used: 58.6M");
    engine->StorageUsedKB = 0;
}

TEST_F(FrameStatusTest, StorageTouchOnlyWhileTheStorageIsOpen)
{
    WriteConfig({});
    StartProgram();
    const std::wstring spinning = storageFolder + L"Spinning.tmp";
    ASSERT_FALSE(FileExists(spinning));
    frame->SendMessage(WM_TIMER, TIMER_STORAGE_TOUCH, 0);
    EXPECT_TRUE(FileExists(spinning));
    frame->SendMessage(WM_TIMER, TIMER_STORAGE_TOUCH, 0);
    EXPECT_FALSE(FileExists(spinning));
    ASSERT_TRUE(CommandUntil(ID_STATE_LOGGING_ONLY, [&] { return EngineState() == ENGINE_LOGGING; }));
    frame->SendMessage(WM_TIMER, TIMER_STORAGE_TOUCH, 0);
    EXPECT_FALSE(FileExists(spinning));
}

}  // namespace
