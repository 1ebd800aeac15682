// The frame's life: its window where the saved layout puts it, the layout noted when it goes,
// the probes of other programs, and the end of the program when Windows shuts down.
#include <gtest/gtest.h>

#include "BackupEngine.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UISettings.h"
#include "UIState.h"
#include "FrameRig.h"

using namespace framerig;

namespace {

class FrameLifeTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        saved = UISettings();
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        UISettings() = saved;
    }
    UISettingsRecord saved;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(FrameLifeTest, ProbesGetTheReplyAndOnlyAStartOpensTheWindow)
{
    WriteConfig({});
    StartProgram();
    ASSERT_NE(WM_INSTANCE_CHECK, 0u);
    // The installer asks only.
    EXPECT_EQ(frame->SendMessage(WM_INSTANCE_CHECK, 0, INSTALLER_PROBE_MARKER), INSTANCE_CHECK_REPLY);
    PumpPending();
    EXPECT_FALSE(frame->IsWindowVisible());
    // A second start of the program opens this one's window.
    EXPECT_EQ(frame->SendMessage(WM_INSTANCE_CHECK, 0, 0), INSTANCE_CHECK_REPLY);
    PumpPending();
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST_F(FrameLifeTest, PlacementComesFromTheLayoutAndGoesBackToIt)
{
    WriteConfig({});
    const struct {
        RECT rect;
        int maximizedAtStart;
        int showBeforeEnd;  // 0: not shown at all
        int flagAfter;
    } cases[] = {
        {{30, 40, 530, 440}, 0, SW_RESTORE, 0},
        {{10, 20, 610, 420}, 1, SW_SHOWMAXIMIZED, 1},
        {{10, 20, 610, 420}, 0, SW_SHOWMAXIMIZED, 1},
        {{50, 60, 450, 360}, 1, SW_RESTORE, 0},
        {{50, 60, 450, 360}, 1, 0, 1},  // never shown: the layout stays as it was read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.left) + " maximized " + std::to_string(c.maximizedAtStart) + " show " +
                     std::to_string(c.showBeforeEnd));
        UISettings().MainWndPlacement = c.rect;
        UISettings().MainWndMaximizedFlag = c.maximizedAtStart;
        StartProgram();
        WINDOWPLACEMENT placement = {};
        frame->GetWindowPlacement(&placement);
        EXPECT_TRUE(SameRect(placement.rcNormalPosition, c.rect));
        const RECT moved = {c.rect.left + 7, c.rect.top + 5, c.rect.right + 7, c.rect.bottom + 5};
        if (c.showBeforeEnd) {
            frame->OpenMainWindow();
            EXPECT_EQ(frame->IsZoomed() != FALSE, c.maximizedAtStart != 0);
            frame->ShowWindow(SW_RESTORE);
            frame->MoveWindow(moved);
            frame->ShowWindow(c.showBeforeEnd);
            // Closing hides it; the placement still knows how it would come back.
            frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            EXPECT_FALSE(frame->IsWindowVisible());
        }
        FrameTest::TearDown();
        const RECT expected = c.showBeforeEnd ? moved : c.rect;
        EXPECT_TRUE(SameRect(UISettings().MainWndPlacement, expected))
            << UISettings().MainWndPlacement.left << "," << UISettings().MainWndPlacement.top;
        EXPECT_EQ(UISettings().MainWndMaximizedFlag, c.flagAfter);
        FrameTest::SetUp();
        WriteConfig({});
    }
}

TEST_F(FrameLifeTest, EndOfSessionEndsFrameAndEngine)
{
    WriteConfig({});
    StartProgram();
    const HWND window = frame->m_hWnd;
    EXPECT_EQ(SendMessageA(window, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(TheMainFrame(), nullptr);
    EXPECT_EQ(TheEngine(), nullptr);
    frame = nullptr;
    engine = nullptr;
}

}  // namespace
