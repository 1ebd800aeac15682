// Windows of ours: the creation hook (our object sees WM_NCCREATE and WM_CREATE of a system
// class), reflection of notifications to the control's own object, subclassing and releasing
// existing windows, objects that own themselves, and the main window ending the loop.
#include <gtest/gtest.h>

#include "FrameworkTestKit.h"

namespace {

// A list control that takes the notifications it sends while `claim` is set.
class RecordingList : public CListCtrl {
public:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_NOTIFY)
            notifications.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
        if (message == WM_NOTIFY && claim) {
            *result = 0;
            return TRUE;
        }
        return CListCtrl::OnChildNotify(message, wParam, lParam, result);
    }
    void DrawItem(LPDRAWITEMSTRUCT item) override { drawn.push_back(item->itemID); }
    bool claim = true;
    std::vector<UINT> notifications;
    std::vector<UINT> drawn;
};

// A button that takes its own clicks while `claim` is set.
class RecordingButton : public CWnd {
public:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_COMMAND) {
            codes.push_back(HIWORD(wParam));
            if (claim)
                return TRUE;
        }
        return CWnd::OnChildNotify(message, wParam, lParam, result);
    }
    void DrawItem(LPDRAWITEMSTRUCT item) override { drawnTypes.push_back(item->CtlType); }
    bool claim = true;
    std::vector<UINT> codes;
    std::vector<UINT> drawnTypes;
};

class MessageNoter : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> seen;
};

class SelfOwned : public CWnd {
public:
    explicit SelfOwned(bool* gone) : m_gone(gone) {}
    ~SelfOwned() override { *m_gone = true; }
    void PostNcDestroy() override { delete this; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CREATE && refuseCreate)
            return -1;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    bool refuseCreate = false;

private:
    bool* m_gone;
};

const RECT kControlRect = {10, 10, 300, 200};

TEST(WindowCreation, ListViewObjectSeesItsCreationMessages)
{
    TestHostWindow host;
    auto* view = new TestView;   // deletes itself with its window
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, kControlRect, &host, 5));
    ASSERT_GE(view->messages.size(), 2u);
    EXPECT_EQ(view->messages[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(view->messages[1], static_cast<UINT>(WM_CREATE));
    char className[64] = {};
    ::GetClassNameA(view->m_hWnd, className, sizeof(className));
    EXPECT_STREQ(className, "SysListView32");
    EXPECT_EQ(CWnd::FromHandle(view->m_hWnd), view);
    // The control itself still works behind the object.
    EXPECT_EQ(view->GetListCtrl().InsertItem(0, "row"), 0);
    EXPECT_EQ(view->GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(view->GetListCtrl().GetItemText(0, 0), "row");
}

TEST(Reflection, NotificationsGoToTheControlsObjectFirst)
{
    TestHostWindow host;
    RecordingList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, kControlRect, &host, 7));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);

    list.InsertItem(0, "first");   // the control announces the new item to its parent
    EXPECT_EQ(std::count(list.notifications.begin(), list.notifications.end(), static_cast<UINT>(LVN_INSERTITEM)), 1);
    EXPECT_EQ(std::count(host.notifyCodes.begin(), host.notifyCodes.end(), static_cast<UINT>(LVN_INSERTITEM)), 0);

    // What the control does not take reaches the parent's own handler.
    list.claim = false;
    list.InsertItem(1, "second");
    EXPECT_EQ(std::count(list.notifications.begin(), list.notifications.end(), static_cast<UINT>(LVN_INSERTITEM)), 2);
    EXPECT_EQ(std::count(host.notifyCodes.begin(), host.notifyCodes.end(), static_cast<UINT>(LVN_INSERTITEM)), 1);
}

TEST(Reflection, OwnerDrawnListDrawsItsOwnRows)
{
    TestHostWindow host;
    RecordingList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, kControlRect, &host, 8));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    for (int i = 0; i < 3; ++i)
        list.InsertItem(i, "row");
    list.drawn.clear();
    list.Invalidate();
    list.UpdateWindow();
    std::vector<UINT> drawn = list.drawn;
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));
}

TEST(Reflection, ButtonClicksGoToTheButtonOrElseToTheCommandRoute)
{
    TestHostWindow host;
    host.claims.commands.insert(9);
    RecordingButton button;
    ASSERT_TRUE(button.CreateEx(0, "BUTTON", "Press", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, kControlRect, &host, 9));
    CommandLog().clear();
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(button.codes, std::vector<UINT>{BN_CLICKED});
    EXPECT_TRUE(CommandLog().empty());

    button.claim = false;
    button.SendMessage(BM_CLICK);
    EXPECT_EQ(CommandLog(), std::vector<std::string>{"host:9"});

    button.drawnTypes.clear();
    button.Invalidate();
    button.UpdateWindow();
    EXPECT_EQ(button.drawnTypes, std::vector<UINT>{ODT_BUTTON});
}

TEST(Subclassing, ExistingWindowIsTakenOverAndGivenBack)
{
    TestHostWindow host;
    HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, host.m_hWnd,
                                  reinterpret_cast<HMENU>(12), ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(CWnd::FromHandle(edit), nullptr);
    const LONG_PTR originalProc = ::GetWindowLongPtrA(edit, GWLP_WNDPROC);

    MessageNoter noter;
    ASSERT_TRUE(noter.SubclassDlgItem(12, &host));
    EXPECT_EQ(noter.m_hWnd, edit);
    EXPECT_EQ(CWnd::FromHandle(edit), &noter);
    MessageNoter second;
    EXPECT_FALSE(second.SubclassWindow(edit));   // one object per window

    noter.SetWindowText("typed");
    EXPECT_NE(std::find(noter.seen.begin(), noter.seen.end(), static_cast<UINT>(WM_SETTEXT)), noter.seen.end());
    EXPECT_EQ(noter.GetWindowText(), "typed");   // the edit control still keeps its text

    EXPECT_EQ(noter.UnsubclassWindow(), edit);
    EXPECT_EQ(CWnd::FromHandle(edit), nullptr);
    EXPECT_EQ(::GetWindowLongPtrA(edit, GWLP_WNDPROC), originalProc);
    EXPECT_TRUE(::IsWindow(edit));
    EXPECT_EQ(WindowTextOf(edit), "typed");
    EXPECT_EQ(CWnd::FromHandle(::GetDesktopWindow()), nullptr);
}

TEST(Ownership, SelfOwnedObjectGoesWithItsWindowButNotAfterAFailedCreate)
{
    bool gone = false;
    auto* owned = new SelfOwned(&gone);
    ASSERT_TRUE(owned->CreateEx(0, nullptr, "owned", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    HWND hWnd = owned->m_hWnd;
    owned->DestroyWindow();
    EXPECT_TRUE(gone);
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);

    bool refusedGone = false;
    auto* refused = new SelfOwned(&refusedGone);
    refused->refuseCreate = true;
    EXPECT_FALSE(refused->CreateEx(0, nullptr, "refused", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_FALSE(refusedGone);   // the caller still owns it
    EXPECT_EQ(refused->m_hWnd, nullptr);
    delete refused;
    EXPECT_TRUE(refusedGone);
}

TEST(Ownership, MemberWindowIsDestroyedWithItsObject)
{
    HWND hWnd = nullptr;
    {
        CWnd plain;
        ASSERT_TRUE(plain.CreateEx(0, nullptr, "member", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        hWnd = plain.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandle(hWnd), nullptr);
}

TEST(MainWindow, DestroyingItEndsTheMessageLoop)
{
    PumpMessages();
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr));
    TestApp().m_pMainWnd = &main;
    main.DestroyWindow();
    EXPECT_EQ(TestApp().m_pMainWnd, nullptr);
    MSG quit = {};
    ASSERT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

}  // namespace
