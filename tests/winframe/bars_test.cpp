// Toolbar from its BITMAP and RCDATA resources, tooltips and fly-by prompts from the command
// strings, idle update of the buttons, status-bar panes sized from their strings, owner-drawn
// panes, and showing and hiding the bars.
#include <gtest/gtest.h>

#include "FrameworkTestKit.h"
#include "WinFrameTestIds.h"

namespace {

class BarsTest : public FrameTest {
protected:
    bool WithBars() const override { return true; }
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(frame->barsMade);
    }
    int PaneWidth(int index)
    {
        RECT rect = {};
        EXPECT_TRUE(frame->statusBar.GetItemRect(index, &rect));
        return rect.right - rect.left;
    }
    std::string ControlPaneText(int index)
    {
        char text[256] = {};
        frame->statusBar.SendMessage(SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return text;
    }
};

TEST_F(BarsTest, ToolbarButtonsComeFromTheResource)
{
    CToolBar& bar = frame->toolBar;
    ASSERT_EQ(bar.GetButtonCount(), 4);
    const UINT expected[] = {ID_TEST_FIRST, 0, ID_TEST_SECOND, ID_TEST_UNHANDLED};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar.GetItemID(i), expected[i]) << "button " << i;
    EXPECT_EQ(bar.CommandToIndex(ID_TEST_SECOND), 2);
    EXPECT_EQ(bar.GetDlgCtrlID(), static_cast<int>(IDW_TOOLBAR));
}

TEST_F(BarsTest, ToolbarResourcesThatDoNotFitAreRefused)
{
    const UINT refused[] = {IDR_TOOLBAR_FEW_IMAGES, IDR_TOOLBAR_SHORT, 999};
    for (UINT id : refused) {
        CToolBar bar;
        ASSERT_TRUE(bar.CreateEx(frame, TBSTYLE_FLAT, WS_CHILD | CBRS_TOP, 0x1234));
        EXPECT_FALSE(bar.LoadToolBar(id)) << "resource " << id;
        EXPECT_EQ(bar.GetButtonCount(), 0) << "resource " << id;
        bar.DestroyWindow();
    }
}

TEST_F(BarsTest, TooltipsAreTheTextAfterTheLineBreak)
{
    struct Case {
        UINT id;
        const char* tip;
    };
    const Case cases[] = {{ID_TEST_SECOND, "Second tip"}, {ID_TEST_FIRST, "First"}, {ID_TEST_UNHANDLED, ""}};
    for (const Case& c : cases) {
        NMTTDISPINFOA ansi = {};
        ansi.hdr.code = TTN_GETDISPINFOA;
        ansi.hdr.idFrom = c.id;
        frame->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&ansi));
        EXPECT_STREQ(ansi.lpszText ? ansi.lpszText : "(none)", c.tip);
        NMTTDISPINFOW wide = {};
        wide.hdr.code = TTN_GETDISPINFOW;
        wide.hdr.idFrom = c.id;
        frame->SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&wide));
        EXPECT_EQ(std::wstring(wide.lpszText ? wide.lpszText : L"(none)"), AnsiToWide(c.tip));
    }
}

TEST_F(BarsTest, ToolbarsOwnTooltipAsksTheFrame)
{
    HWND tips = reinterpret_cast<HWND>(frame->toolBar.SendMessage(TB_GETTOOLTIPS));
    ASSERT_NE(tips, nullptr);
    char text[80] = {};
    TTTOOLINFOA tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = frame->toolBar.m_hWnd;
    tool.uId = ID_TEST_SECOND;
    tool.lpszText = text;
    ::SendMessageA(tips, TTM_GETTEXTA, sizeof(text), reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, "Second tip");
}

TEST_F(BarsTest, ButtonsFollowTheirUpdateHandlersWhenIdle)
{
    frame->claims.updates[ID_TEST_FIRST] = [](CCmdUI* ui) { ui->SetCheck(1); };
    frame->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(FALSE); };
    TestApp().OnIdle(0);
    CToolBar& bar = frame->toolBar;
    EXPECT_TRUE(bar.IsButtonEnabled(ID_TEST_FIRST));
    EXPECT_TRUE(bar.IsButtonChecked(ID_TEST_FIRST));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_TEST_SECOND));
    EXPECT_FALSE(bar.IsButtonEnabled(ID_TEST_UNHANDLED));   // no handler anywhere

    frame->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(TRUE); };
    frame->claims.updates[ID_TEST_FIRST] = [](CCmdUI* ui) { ui->SetCheck(0); };
    TestApp().claims.updates[ID_TEST_UNHANDLED] = nullptr;
    TestApp().OnIdle(0);
    EXPECT_TRUE(bar.IsButtonEnabled(ID_TEST_SECOND));
    EXPECT_FALSE(bar.IsButtonChecked(ID_TEST_FIRST));
    EXPECT_TRUE(bar.IsButtonEnabled(ID_TEST_UNHANDLED));
}

TEST_F(BarsTest, PanesAreAsWideAsTheirStrings)
{
    RecordingStatusBar& bar = frame->statusBar;
    ASSERT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(ID_SEPARATOR), 0);
    const UINT ids[] = {IDS_PANE_SHORT, IDS_PANE_LONG};
    const int insetShort = PaneWidth(1) - bar.TextWidth(LoadText(ids[0]));
    const int insetLong = PaneWidth(2) - bar.TextWidth(LoadText(ids[1]));
    EXPECT_GT(bar.TextWidth(LoadText(ids[1])), bar.TextWidth(LoadText(ids[0])));
    EXPECT_EQ(insetShort, insetLong);   // the same borders around every text
    EXPECT_GE(insetShort, 0);
    EXPECT_LE(insetShort, 24);
    EXPECT_GE(PaneWidth(3), bar.TextWidth(LoadText(IDS_PANE_PROGRESS)) + insetShort);
    // The panes start with their sizing texts.
    EXPECT_EQ(bar.GetPaneText(1), LoadText(IDS_PANE_SHORT));

    // The message pane takes what the others leave: a wider frame widens it alone.
    const int message = PaneWidth(0);
    const int shortPane = PaneWidth(1);
    RECT window;
    frame->GetWindowRect(&window);
    frame->MoveWindow(window.left, window.top, window.right - window.left + 120, window.bottom - window.top);
    EXPECT_EQ(PaneWidth(0), message + 120);
    EXPECT_EQ(PaneWidth(1), shortPane);
}

TEST_F(BarsTest, OwnerDrawnPaneIsDrawnWithItsTextAsItemData)
{
    RecordingStatusBar& bar = frame->statusBar;
    bar.SetPaneStyle(2, SBPS_OWNERDRAW);
    bar.SetPaneText(2, "1", FALSE);
    bar.drawnPanes.clear();
    bar.drawnTexts.clear();
    bar.Invalidate();
    bar.UpdateWindow();
    ASSERT_FALSE(bar.drawnPanes.empty());
    EXPECT_EQ(bar.drawnPanes.back(), 2u);
    EXPECT_EQ(bar.drawnTexts.back(), "1");
    EXPECT_EQ(bar.GetPaneText(2), "1");
}

TEST_F(BarsTest, PromptsOfMenuItemsAndButtonsShowInTheMessagePane)
{
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_TEST_FIRST, MF_STRING),
                       reinterpret_cast<LPARAM>(::GetMenu(frame->m_hWnd)));
    EXPECT_EQ(frame->GetMessageText(), "Do the first thing");
    EXPECT_EQ(ControlPaneText(0), "Do the first thing");
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);   // the menu closed
    EXPECT_EQ(ControlPaneText(0), "Ready");

    NMTBHOTITEM hot = {};
    hot.hdr.hwndFrom = frame->toolBar.m_hWnd;
    hot.hdr.idFrom = IDW_TOOLBAR;
    hot.hdr.code = TBN_HOTITEMCHANGE;
    hot.idNew = ID_TEST_SECOND;
    hot.dwFlags = HICF_MOUSE | HICF_ENTERING;
    frame->SendMessage(WM_NOTIFY, IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    EXPECT_EQ(ControlPaneText(0), "Do the second thing");
    hot.dwFlags = HICF_MOUSE | HICF_LEAVING;
    frame->SendMessage(WM_NOTIFY, IDW_TOOLBAR, reinterpret_cast<LPARAM>(&hot));
    EXPECT_EQ(ControlPaneText(0), "Ready");
}

TEST_F(BarsTest, ToolbarCommandHidesAndShowsTheBar)
{
    auto clientTop = [&] {
        RECT rect;
        ::GetWindowRect(frame->m_hWndMDIClient, &rect);
        POINT corner = {rect.left, rect.top};
        frame->ScreenToClient(&corner);
        return corner.y;
    };
    RECT barRect;
    frame->toolBar.GetWindowRect(&barRect);
    EXPECT_EQ(clientTop(), barRect.bottom - barRect.top);
    EXPECT_TRUE(IsCommandEnabled(frame, CMD_VIEW_TOOLBAR));

    frame->SendMessage(WM_COMMAND, MAKEWPARAM(CMD_VIEW_TOOLBAR, 0), 0);
    EXPECT_FALSE(frame->toolBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(clientTop(), 0);
    HMENU popup = ::GetSubMenu(::GetMenu(frame->m_hWnd), 0);
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    EXPECT_FALSE(::GetMenuState(popup, CMD_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(::GetMenuState(popup, CMD_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);

    frame->SendMessage(WM_COMMAND, MAKEWPARAM(CMD_VIEW_TOOLBAR, 0), 0);
    EXPECT_TRUE(frame->toolBar.GetStyle() & WS_VISIBLE);
    EXPECT_EQ(clientTop(), barRect.bottom - barRect.top);
}

}  // namespace
