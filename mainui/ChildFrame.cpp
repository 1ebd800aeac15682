#include "ChildFrame.h"

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "EngineTypes.h"
#include "FrameReports.h"

CFrameWnd* CChildFrame::NewFrame()
{
    return new CChildFrame;
}

BOOL CChildFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    return CMDIChildWnd::PreCreateWindow(cs);
}

void CChildFrame::OnClose()
{
    auto* view = dynamic_cast<CActiveView*>(CWnd::FromHandle(::GetTopWindow(m_hWnd)));
    const int kind = view ? view->GetKind() : -1;
    if (kind == LIST_ACTIVITY || kind == LIST_EXCEPTIONS) {
        // The rows go back to the store view, which keeps them while no window shows the list;
        // the window is destroyed there.
        TransferReportItems(view, false);
        return;
    }
    CMDIChildWnd::OnClose();
}
