// The multi-document template: document, child frame and view made together, documents kept in
// the order they were made, closing, titles and the menus of the active child.
#include <gtest/gtest.h>

#include "FrameworkTestKit.h"
#include "WinFrameTestIds.h"

namespace {

using DocTemplateTest = FrameTest;

int ChildFrameCount(HWND client)
{
    int count = 0;
    for (HWND child = ::GetWindow(client, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        count += dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(child)) ? 1 : 0;
    return count;
}

TEST_F(DocTemplateTest, NewDocumentComesWithItsChildFrameAndView)
{
    TestDocument* document = OpenDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetViews().size(), 1u);
    TestView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), document);
    EXPECT_EQ(view->initialUpdates, 1);
    EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int>(IDW_PANE_FIRST));

    TestChildFrame* child = FrameOf(document);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetParent(), frame->m_hWndMDIClient);
    EXPECT_EQ(child->GetMDIFrame(), frame);
    EXPECT_TRUE(child->IsWindowVisible());
    EXPECT_EQ(frame->MDIGetActive(), child);
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_EQ(frame->GetActiveDocument(), document);
    EXPECT_EQ(document->GetDocTemplate(), docTemplate);

    // Titles: "Sheet" and a number, in the child's caption and after the frame's own title.
    EXPECT_EQ(document->GetTitle().rfind("Sheet", 0), 0u) << document->GetTitle();
    EXPECT_EQ(child->GetWindowText(), document->GetTitle());
    EXPECT_EQ(frame->GetWindowText(), "Test Frame - " + document->GetTitle());
    // While the child is active the frame shows the template's menu.
    EXPECT_EQ(::GetMenu(frame->m_hWnd), docTemplate->m_hMenuShared);
}

TEST_F(DocTemplateTest, DocumentsAreListedInTheOrderTheyWereMade)
{
    const int aliveBefore = TestDocument::Alive();
    TestDocument* first = OpenDocument();
    TestDocument* second = OpenDocument();
    TestDocument* third = OpenDocument();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(docTemplate->GetDocuments(), (std::vector<CDocument*>{first, second, third}));
    EXPECT_EQ(frame->MDIGetActive(), FrameOf(third));
    EXPECT_EQ(ChildFrameCount(frame->m_hWndMDIClient), 3);

    // Closing the middle window takes its document out and deletes it; the order stays.
    FrameOf(second)->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(docTemplate->GetDocuments(), (std::vector<CDocument*>{first, third}));
    EXPECT_EQ(TestDocument::Alive(), aliveBefore + 2);
    EXPECT_EQ(ChildFrameCount(frame->m_hWndMDIClient), 2);

    TestDocument* fourth = OpenDocument();
    EXPECT_EQ(docTemplate->GetDocuments(), (std::vector<CDocument*>{first, third, fourth}));
}

TEST_F(DocTemplateTest, DocumentThatRefusesKeepsItsWindow)
{
    TestDocument* document = OpenDocument();
    ASSERT_NE(document, nullptr);
    document->allowClose = FALSE;
    TestChildFrame* child = FrameOf(document);
    child->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(docTemplate->GetDocuments(), std::vector<CDocument*>{document});
    EXPECT_TRUE(child->IsWindow());
}

TEST_F(DocTemplateTest, FailedNewDocumentLeavesNothingBehind)
{
    TestDocument* kept = OpenDocument();
    const int aliveBefore = TestDocument::Alive();
    TestDocument::NewDocumentResult() = FALSE;
    EXPECT_EQ(docTemplate->OpenDocumentFile(nullptr), nullptr);
    PumpMessages();
    EXPECT_EQ(docTemplate->GetDocuments(), std::vector<CDocument*>{kept});
    EXPECT_EQ(TestDocument::Alive(), aliveBefore);
    EXPECT_EQ(ChildFrameCount(frame->m_hWndMDIClient), 1);
    // Documents are never read from files.
    TestDocument::NewDocumentResult() = TRUE;
    EXPECT_EQ(docTemplate->OpenDocumentFile("C:\\report.txt"), nullptr);
    EXPECT_EQ(docTemplate->GetDocuments().size(), 1u);
}

TEST_F(DocTemplateTest, FrameMenuReturnsWhenTheLastChildCloses)
{
    TestDocument* first = OpenDocument();
    TestDocument* second = OpenDocument();
    FrameOf(second)->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(::GetMenu(frame->m_hWnd), docTemplate->m_hMenuShared);
    FrameOf(first)->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_EQ(frame->MDIGetActive(), nullptr);
    EXPECT_EQ(::GetMenu(frame->m_hWnd), frame->m_hMenuDefault);
    EXPECT_EQ(frame->GetWindowText(), "Test Frame");
}

TEST_F(DocTemplateTest, TitlesAndUpdatesReachTheViews)
{
    TestDocument* document = OpenDocument();
    TestView* view = ViewOf(document);
    document->SetPathName("C:\\Reports\\Weekly.txt");
    EXPECT_EQ(document->GetTitle(), "Weekly.txt");
    EXPECT_EQ(document->GetPathName(), "C:\\Reports\\Weekly.txt");
    EXPECT_EQ(FrameOf(document)->GetWindowText(), "Weekly.txt");
    EXPECT_EQ(frame->GetWindowText(), "Test Frame - Weekly.txt");

    const int updates = view->updates;
    document->UpdateAllViews(nullptr);
    EXPECT_EQ(view->updates, updates + 1);
    document->UpdateAllViews(view);   // the sender is not told again
    EXPECT_EQ(view->updates, updates + 1);
}

TEST_F(DocTemplateTest, NewDocumentCommandGoesToTheTemplate)
{
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(CMD_FILE_NEW, 0), 0);
    PumpMessages();
    ASSERT_EQ(docTemplate->GetDocuments().size(), 1u);
    EXPECT_NE(ViewOf(docTemplate->GetDocuments().front()), nullptr);
}

TEST_F(DocTemplateTest, ExitClosesEveryDocumentAndEndsTheLoop)
{
    const int aliveBefore = TestDocument::Alive();
    TestDocument* stubborn = OpenDocument();
    stubborn->allowClose = FALSE;   // asked only when its own window closes
    OpenDocument();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(CMD_APP_EXIT, 0), 0);
    EXPECT_EQ(TestApp().m_pMainWnd, nullptr);
    EXPECT_TRUE(docTemplate->GetDocuments().empty());
    EXPECT_EQ(TestDocument::Alive(), aliveBefore);
    MSG quit;
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
