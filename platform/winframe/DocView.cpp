#include "DocView.h"

#include <algorithm>

#include "CmdUI.h"
#include "DocTemplate.h"
#include "FrameWnd.h"
#include "WinApp.h"

// ---- documents ----

CDocument::~CDocument()
{
    for (CView* view : m_views)
        view->m_pDocument = nullptr;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title)
{
    m_strTitle = title;
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (CFrameWnd* frame = view->m_hWnd ? view->GetParentFrame() : nullptr)
            frame->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(const char* path, BOOL)
{
    m_strPathName = path ? path : "";
    const size_t slash = m_strPathName.find_last_of("\\/:");
    SetTitle(slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1));
}

void CDocument::AddView(CView* view)
{
    if (!view || view->m_pDocument == this)
        return;
    if (view->m_pDocument)
        view->m_pDocument->RemoveView(view);
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found == m_views.end())
        return;
    m_views.erase(found);
    if (view->m_pDocument == this)
        view->m_pDocument = nullptr;
    OnChangedViewList();
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
    }
}

BOOL CDocument::OnNewDocument()
{
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char*)
{
    return FALSE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd*)
{
    return TRUE;
}

void CDocument::OnChangedViewList()
{
    if (m_views.empty() && m_bAutoDelete && !m_closing && !m_keepOpen)
        OnCloseDocument();
}

void CDocument::OnCloseDocument()
{
    if (m_closing)
        return;
    m_closing = true;
    CWinApp* app = AfxGetApp();
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        // Each view goes with its frame; a view that lies directly in the main window goes alone.
        CFrameWnd* frame = view->m_hWnd ? view->GetParentFrame() : nullptr;
        if (frame && (!app || app->m_pMainWnd != frame)) {
            if (frame->m_hWnd && !frame->IsBeingDestroyed())
                frame->DestroyWindow();
        } else if (view->m_hWnd && !view->IsBeingDestroyed()) {
            view->DestroyWindow();
        }
    }
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
    if (m_bAutoDelete)
        delete this;
    else
        m_closing = false;
}

BOOL CDocument::OnCmdMsg(UINT, int, CCmdUI*)
{
    return FALSE;
}

// ---- views ----

CView::~CView()
{
    DetachFromDocument();
}

void CView::DetachFromDocument()
{
    if (CFrameWnd* frame = m_hWnd ? GetParentFrame() : nullptr) {
        if (frame->m_pViewActive == this)
            frame->m_pViewActive = nullptr;
    }
    if (CDocument* document = m_pDocument)
        document->RemoveView(this);
    m_pDocument = nullptr;
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (m_hWnd)
        Invalidate(TRUE);
}

void CView::OnDraw(CDC*)
{
}

BOOL CView::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, CCreateContext* context)
{
    CDocument* document = context ? context->m_pCurrentDoc : nullptr;
    // The view belongs to its document already while its window is being made.
    if (document)
        document->AddView(this);
    if (CWnd::Create(className, windowName, style, rect, parent, id, context))
        return TRUE;
    if (document) {
        // A view that never existed leaves without closing the document.
        document->m_views.erase(std::remove(document->m_views.begin(), document->m_views.end(), this),
                                document->m_views.end());
        m_pDocument = nullptr;
    }
    return FALSE;
}

BOOL CView::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = ViewWindowClass();
    return TRUE;
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        CDC dc(::BeginPaint(m_hWnd, &paint));
        OnDraw(&dc);
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case WM_SETFOCUS:
        if (CFrameWnd* frame = GetParentFrame())
            frame->SetActiveView(this);
        break;
    case WM_DESTROY: {
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        DetachFromDocument();   // may close and delete the document
        return result;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CView::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (id == CMD_FILE_PRINT) {
        if (code == CN_UPDATE_COMMAND_UI && cmdUI)
            cmdUI->Enable(TRUE);
        else if (code == CN_COMMAND)
            OnFilePrint();
        return TRUE;
    }
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, cmdUI);
}

BOOL CView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*)
{
}

void CView::OnPrint(CDC* dc, CPrintInfo*)
{
    OnDraw(dc);
}

void CView::OnEndPrinting(CDC*, CPrintInfo*)
{
}

BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    return ::DoPreparePrinting(info, this);
}

void CView::OnFilePrint()
{
    const std::string name = m_pDocument ? m_pDocument->GetTitle() : std::string();
    RunPrintJob(*this, name.c_str(), this);
}

BOOL CView::RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (OnCmdMsg(id, code, cmdUI))
        return TRUE;
    if (CFrameWnd* frame = GetParentFrame())
        return frame->RouteCmdMsg(id, code, cmdUI);
    return CWnd::RouteCmdMsg(id, code, cmdUI);
}

void CView::PostNcDestroy()
{
    delete this;
}
