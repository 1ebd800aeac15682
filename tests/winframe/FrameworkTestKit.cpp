#include "FrameworkTestKit.h"

#include "WinFrameTestIds.h"

namespace {
Routed<CWinApp> g_app("WinFrameTests");
}

std::vector<std::string>& CommandLog()
{
    static std::vector<std::string> log;
    return log;
}

BOOL CommandClaims::Handle(UINT id, int code, CCmdUI* cmdUI)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        const auto rule = updates.find(id);
        if (rule == updates.end())
            return FALSE;
        if (rule->second && cmdUI)
            rule->second(cmdUI);
        return TRUE;
    }
    if (code == CN_COMMAND && commands.count(id)) {
        CommandLog().push_back(name + ":" + std::to_string(id));
        return TRUE;
    }
    return FALSE;
}

Routed<CWinApp>& TestApp()
{
    g_app.claims.name = "app";
    return g_app;
}

void PumpMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        if (!TestApp().PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

LRESULT TestMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE && m_withBars) {
        if (Routed<CMDIFrameWnd>::WindowProc(message, wParam, lParam) == -1)
            return -1;
        static const UINT panes[] = {ID_SEPARATOR, IDS_PANE_SHORT, IDS_PANE_LONG, IDS_PANE_PROGRESS};
        barsMade = toolBar.CreateEx(this) && toolBar.LoadToolBar(IDR_TEST_FRAME) && statusBar.Create(this) &&
                   statusBar.SetIndicators(panes, 4);
        return 0;
    }
    return Routed<CMDIFrameWnd>::WindowProc(message, wParam, lParam);
}

int& TestDocument::Alive()
{
    static int alive = 0;
    return alive;
}

BOOL& TestDocument::NewDocumentResult()
{
    static BOOL result = TRUE;
    return result;
}

LRESULT TestView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE || message == WM_CREATE || message == WM_DESTROY)
        messages.push_back(message);
    return Routed<CListView>::WindowProc(message, wParam, lParam);
}

BOOL TestView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY)
        notifications.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    return Routed<CListView>::OnChildNotify(message, wParam, lParam, result);
}

void TestView::DrawItem(LPDRAWITEMSTRUCT item)
{
    drawnItems.push_back(item->itemID);
}

void TestView::OnInitialUpdate()
{
    ++initialUpdates;
    Routed<CListView>::OnInitialUpdate();
}

void TestView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject)
{
    ++updates;
    Routed<CListView>::OnUpdate(sender, hint, hintObject);
}

CMultiDocTemplate* MakeTestTemplate()
{
    return new CMultiDocTemplate(
        IDR_TEST_DOCUMENT, [] { return static_cast<CDocument*>(new TestDocument); },
        [] { return static_cast<CFrameWnd*>(new TestChildFrame); }, [] { return static_cast<CView*>(new TestView); });
}

TestHostWindow::TestHostWindow()
{
    claims.name = "host";
    CreateEx(0, nullptr, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr);
}

TestHostWindow::~TestHostWindow()
{
    DestroyWindow();
    PumpMessages();
}

BOOL TestHostWindow::OnNotify(WPARAM, LPARAM lParam, LRESULT*)
{
    notifyCodes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
    return FALSE;
}

void RecordingStatusBar::DrawItem(LPDRAWITEMSTRUCT item)
{
    drawnPanes.push_back(item->itemID);
    drawnTexts.push_back(item->itemData ? reinterpret_cast<const char*>(item->itemData) : "");
}

namespace {
// One template for the whole test program, owned by the application.
CMultiDocTemplate* AppTemplate()
{
    static CMultiDocTemplate* docTemplate = [] {
        CMultiDocTemplate* made = MakeTestTemplate();
        TestApp().AddDocTemplate(made);
        return made;
    }();
    return docTemplate;
}
}  // namespace

void FrameTest::SetUp()
{
    CommandLog().clear();
    docTemplate = AppTemplate();
    frame = new TestMainFrame(WithBars());
    ASSERT_TRUE(frame->LoadFrame(IDR_TEST_FRAME));
    TestApp().m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->UpdateWindow();
    PumpMessages();
}

void FrameTest::TearDown()
{
    ClearClaims();
    if (TestApp().m_pMainWnd == frame && frame)
        ::SendMessageA(frame->m_hWnd, WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_EQ(TestApp().m_pMainWnd, nullptr);
    EXPECT_TRUE(docTemplate->GetDocuments().empty());
    TestDocument::NewDocumentResult() = TRUE;
}

TestDocument* FrameTest::OpenDocument()
{
    CDocument* document = docTemplate->OpenDocumentFile(nullptr);
    PumpMessages();
    return dynamic_cast<TestDocument*>(document);
}

TestView* FrameTest::ViewOf(CDocument* document)
{
    return dynamic_cast<TestView*>(document->GetFirstView());
}

TestChildFrame* FrameTest::FrameOf(CDocument* document)
{
    TestView* view = ViewOf(document);
    return view ? dynamic_cast<TestChildFrame*>(view->GetParentFrame()) : nullptr;
}

void FrameTest::ClearClaims()
{
    TestApp().claims.Clear();
    if (TestApp().m_pMainWnd != frame)
        return;
    frame->claims.Clear();
    for (CDocument* document : docTemplate->GetDocuments()) {
        auto* test = dynamic_cast<TestDocument*>(document);
        test->claims.Clear();
        if (TestView* view = ViewOf(document)) {
            view->claims.Clear();
        }
        if (TestChildFrame* child = FrameOf(document)) {
            child->claims.Clear();
        }
    }
}
