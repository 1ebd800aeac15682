// Command routing through view, document, child frame, main frame and application; update
// handlers of menu items; accelerators of enabled and disabled commands.
#include <gtest/gtest.h>

#include "FrameworkTestKit.h"
#include "WinFrameTestIds.h"

namespace {

class RoutingTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        document = OpenDocument();
        ASSERT_NE(document, nullptr);
        view = ViewOf(document);
        child = FrameOf(document);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(child, nullptr);
    }

    CommandClaims& ClaimsOf(const std::string& name)
    {
        if (name == "view")
            return view->claims;
        if (name == "doc")
            return document->claims;
        if (name == "child")
            return child->claims;
        if (name == "frame")
            return frame->claims;
        return TestApp().claims;
    }

    // The popup of the menu the frame shows now.
    HMENU FilePopup() const { return ::GetSubMenu(::GetMenu(frame->m_hWnd), 0); }

    static UINT MenuState(HMENU popup, UINT id) { return ::GetMenuState(popup, id, MF_BYCOMMAND); }

    TestDocument* document = nullptr;
    TestView* view = nullptr;
    TestChildFrame* child = nullptr;
};

TEST_F(RoutingTest, CommandReachesTheFirstHandlerAlongTheRoute)
{
    struct Case {
        std::vector<std::string> claimants;
        std::string reached;
    };
    const Case cases[] = {
        {{"view", "doc", "child", "frame", "app"}, "view"},
        {{"doc", "child", "frame", "app"}, "doc"},
        {{"child", "frame", "app"}, "child"},
        {{"frame", "app"}, "frame"},
        {{"app"}, "app"},
        {{"app", "view"}, "view"},
    };
    for (const Case& c : cases) {
        ClearClaims();
        CommandLog().clear();
        for (const std::string& name : c.claimants)
            ClaimsOf(name).commands.insert(ID_TEST_SECOND);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_SECOND, 0), 0);
        EXPECT_EQ(CommandLog(), std::vector<std::string>{c.reached + ":1002"}) << "first claimant " << c.claimants[0];
    }
}

TEST_F(RoutingTest, CommandOfTheViewsOwnMenuIsRoutedThroughTheFrames)
{
    // A menu whose owner is the view itself (a context menu) reaches the main frame too.
    frame->claims.commands.insert(ID_TEST_SECOND);
    view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_SECOND, 0), 0);
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"frame:1002"});
}

TEST_F(RoutingTest, CommandWithoutHandlerChangesNothing)
{
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_SECOND, 0), 0);
    EXPECT_TRUE(CommandLog().empty());
    EXPECT_TRUE(frame->IsWindow());
}

TEST_F(RoutingTest, MenuItemsTakeTheStateTheirUpdateHandlersGive)
{
    view->claims.updates[ID_TEST_FIRST] = [](CCmdUI* ui) {
        ui->Enable(TRUE);
        ui->SetCheck(1);
        ui->SetText("Renamed\tF2");
    };
    frame->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(FALSE); };
    TestApp().claims.updates[ID_TEST_CHILD_ONLY] = nullptr;   // a handler that leaves the state alone
    // A command handler alone does not enable the item: only an update handler does.
    frame->claims.commands.insert(ID_TEST_UNHANDLED);

    ASSERT_EQ(::GetMenu(frame->m_hWnd), docTemplate->m_hMenuShared);
    HMENU popup = FilePopup();
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, FALSE));

    EXPECT_EQ(MenuState(popup, ID_TEST_FIRST) & (MF_GRAYED | MF_CHECKED), static_cast<UINT>(MF_CHECKED));
    char text[64] = {};
    ::GetMenuStringA(popup, ID_TEST_FIRST, text, sizeof(text), MF_BYCOMMAND);
    EXPECT_STREQ(text, "Renamed\tF2");
    EXPECT_TRUE(MenuState(popup, ID_TEST_SECOND) & MF_GRAYED);
    EXPECT_FALSE(MenuState(popup, ID_TEST_CHILD_ONLY) & MF_GRAYED);
    EXPECT_TRUE(MenuState(popup, ID_TEST_UNHANDLED) & MF_GRAYED);

    // The states follow the handlers each time the menu opens.
    frame->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(TRUE); };
    view->claims.updates[ID_TEST_FIRST] = [](CCmdUI* ui) { ui->SetCheck(0); };
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(0, FALSE));
    EXPECT_FALSE(MenuState(popup, ID_TEST_SECOND) & MF_GRAYED);
    EXPECT_FALSE(MenuState(popup, ID_TEST_FIRST) & MF_CHECKED);
}

TEST_F(RoutingTest, UpdateHandlerIsFoundAlongTheSameRoute)
{
    // The view's handler answers before the frame's for the same command.
    view->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(FALSE); };
    frame->claims.updates[ID_TEST_SECOND] = [](CCmdUI* ui) { ui->Enable(TRUE); };
    EXPECT_FALSE(IsCommandEnabled(frame, ID_TEST_SECOND));
    view->claims.updates.clear();
    EXPECT_TRUE(IsCommandEnabled(frame, ID_TEST_SECOND));
    EXPECT_FALSE(IsCommandEnabled(frame, ID_TEST_UNHANDLED));
}

TEST_F(RoutingTest, AcceleratorsRunEnabledCommandsOnly)
{
    frame->claims.commands = {ID_TEST_FIRST, ID_TEST_UNHANDLED};
    frame->claims.updates[ID_TEST_FIRST] = nullptr;
    view->claims.commands = {ID_TEST_CHILD_ONLY};
    view->claims.updates[ID_TEST_CHILD_ONLY] = nullptr;

    auto press = [&](WPARAM key) {
        MSG msg = {};
        msg.hwnd = view->m_hWnd;   // the focused list: the chain walks up to the main frame
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        msg.lParam = 1;
        return TestApp().PreTranslateMessage(&msg);
    };
    EXPECT_TRUE(press(VK_F2));
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"frame:1001"});

    // F3's command has a handler but no update handler: it is disabled and does not run.
    CommandLog().clear();
    press(VK_F3);
    EXPECT_TRUE(CommandLog().empty());

    // F4 is in the report window's table only.
    EXPECT_TRUE(press(VK_F4));
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"view:1004"});

    child->SendMessage(WM_CLOSE);
    PumpMessages();
    CommandLog().clear();
    EXPECT_FALSE(press(VK_F4));
    EXPECT_TRUE(CommandLog().empty());
}

TEST_F(RoutingTest, SentCommandsRunWithoutUpdateHandlers)
{
    // Commands posted by the program itself are not held back by the menu rules.
    frame->claims.commands.insert(ID_TEST_UNHANDLED);
    frame->PostMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_UNHANDLED, 0), 0);
    PumpMessages();
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"frame:1003"});
}

}  // namespace
