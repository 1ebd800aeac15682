#include "FrameWnd.h"

#include <algorithm>

#include "CmdUI.h"
#include "ControlBars.h"
#include "DocView.h"
#include "Strings.h"
#include "WinApp.h"

HMENU LoadFrameMenu(UINT resId)
{
    HINSTANCE resources = AfxGetResourceHandle();
    if (!::FindResourceA(resources, MAKEINTRESOURCEA(resId), reinterpret_cast<LPCSTR>(RT_MENU)))
        return nullptr;
    return ::LoadMenuA(resources, MAKEINTRESOURCEA(resId));
}

HACCEL LoadFrameAccelerators(UINT resId)
{
    HINSTANCE resources = AfxGetResourceHandle();
    if (!::FindResourceA(resources, MAKEINTRESOURCEA(resId), reinterpret_cast<LPCSTR>(RT_ACCELERATOR)))
        return nullptr;
    return ::LoadAcceleratorsA(resources, MAKEINTRESOURCEA(resId));
}

namespace {

// Gives a frame the icons of its resource id, where there is one.
void SetFrameIcons(CWnd* frame, UINT resId)
{
    HINSTANCE resources = AfxGetResourceHandle();
    if (!::FindResourceA(resources, MAKEINTRESOURCEA(resId), reinterpret_cast<LPCSTR>(RT_GROUP_ICON)))
        return;
    auto load = [&](int metricX, int metricY) {
        return static_cast<HICON>(::LoadImageA(resources, MAKEINTRESOURCEA(resId), IMAGE_ICON,
                                               ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY),
                                               LR_SHARED));
    };
    if (HICON big = load(SM_CXICON, SM_CYICON))
        frame->SetIcon(big, TRUE);
    if (HICON small = load(SM_CXSMICON, SM_CYSMICON))
        frame->SetIcon(small, FALSE);
}

bool HasVisibleStyle(HWND hWnd)
{
    return (::GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

CFrameWnd::~CFrameWnd()
{
    if (m_ownsMenu && m_hMenuDefault)
        ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWnd::LoadFrame(UINT resId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDResource = resId;
    m_strTitle = TextPart(LoadText(resId), 0);
    m_frameStyle = style & FWS_ADDTOTITLE;
    m_hMenuDefault = LoadFrameMenu(resId);
    m_ownsMenu = m_hMenuDefault != nullptr;
    m_hAccelTable = LoadFrameAccelerators(resId);
    m_pCreateContext = context;
    const BOOL made = CreateEx(0, FrameWindowClass(), m_strTitle.c_str(), style & ~FWS_ADDTOTITLE, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr,
                               m_hMenuDefault);
    m_pCreateContext = nullptr;
    if (!made)
        return FALSE;
    // The window owns its menu now; it is handed back before the window goes (WM_DESTROY).
    m_ownsMenu = false;
    SetFrameIcons(this, resId);
    OnUpdateFrameTitle();
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = FrameWindowClass();
    return TRUE;
}

BOOL CFrameWnd::CreateView(CCreateContext* context)
{
    CView* view = context->m_newView ? context->m_newView() : nullptr;
    if (!view)
        return FALSE;
    const RECT none = {0, 0, 0, 0};
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, IDW_PANE_FIRST, context)) {
        delete view;
        return FALSE;
    }
    return TRUE;
}

void CFrameWnd::RecalcLayout()
{
    if (!m_hWnd)
        return;
    RECT free;
    GetClientRect(&free);
    for (CControlBar* bar : m_controlBars) {
        if (!bar->m_hWnd || !HasVisibleStyle(bar->m_hWnd))
            continue;
        bar->Reposition();
        RECT barRect;
        bar->GetWindowRect(&barRect);
        const int height = std::min<int>(barRect.bottom - barRect.top, std::max<int>(0, free.bottom - free.top));
        const int width = free.right - free.left;
        if (bar->IsAtBottom()) {
            bar->MoveWindow(free.left, free.bottom - height, width, height);
            free.bottom -= height;
        } else {
            bar->MoveWindow(free.left, free.top, width, height);
            free.top += height;
        }
    }
    if (HWND pane = GetPaneWindow())
        ::MoveWindow(pane, free.left, free.top, std::max<int>(0, free.right - free.left),
                     std::max<int>(0, free.bottom - free.top), TRUE);
}

CView* CFrameWnd::GetActiveView()
{
    CFrameWnd* frame = GetActiveFrame();
    return frame ? frame->m_pViewActive : nullptr;
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

void CFrameWnd::SetActiveView(CView* view)
{
    m_pViewActive = view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    if (!m_pViewActive)
        m_pViewActive = dynamic_cast<CView*>(FromHandle(GetDlgItem(static_cast<int>(IDW_PANE_FIRST))));
    if (document) {
        const std::vector<CView*> views = document->GetViews();
        for (CView* view : views) {
            if (view->GetParentFrame() == this)
                view->OnInitialUpdate();
        }
    }
    OnUpdateFrameTitle();
    if (makeVisible) {
        ShowWindow(SW_SHOW);
        UpdateWindow();
    }
}

std::string CFrameWnd::FrameTitle()
{
    CDocument* document = GetActiveDocument();
    if (!document || document->GetTitle().empty())
        return m_strTitle;
    return m_strTitle.empty() ? document->GetTitle() : m_strTitle + " - " + document->GetTitle();
}

void CFrameWnd::OnUpdateFrameTitle()
{
    if (!(m_frameStyle & FWS_ADDTOTITLE) || !m_hWnd)
        return;
    const std::string title = FrameTitle();
    if (GetWindowText() != title)
        SetWindowText(title);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    for (CControlBar* bar : m_controlBars) {
        if (bar->m_hWnd && HasVisibleStyle(bar->m_hWnd))
            bar->OnUpdateCmdUI(this, TRUE);
    }
    OnUpdateFrameTitle();
}

void CFrameWnd::SetMessageText(const std::string& text)
{
    auto* status = dynamic_cast<CStatusBar*>(GetControlBar(IDW_STATUS_BAR));
    if (!status) {
        // A child frame shows its prompts in the main frame's bar.
        if (CFrameWnd* outer = GetParentFrame())
            outer->SetMessageText(text);
        return;
    }
    const int pane = status->CommandToIndex(ID_SEPARATOR);
    status->SetPaneText(pane < 0 ? 0 : pane, text);
}

void CFrameWnd::SetIdleMessage()
{
    const std::string idle = LoadText(TEXT_IDLE_MESSAGE);
    SetMessageText(idle.empty() ? "Ready" : idle);
}

std::string CFrameWnd::GetMessageText() const
{
    auto* status = dynamic_cast<CStatusBar*>(GetControlBar(IDW_STATUS_BAR));
    if (!status)
        return std::string();
    const int pane = status->CommandToIndex(ID_SEPARATOR);
    return status->GetPaneText(pane < 0 ? 0 : pane);
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    for (CControlBar* bar : m_controlBars) {
        if (bar->m_hWnd && static_cast<UINT>(::GetDlgCtrlID(bar->m_hWnd)) == id)
            return bar;
    }
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show)
{
    if (!bar || !bar->m_hWnd)
        return;
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    if (std::find(m_controlBars.begin(), m_controlBars.end(), bar) == m_controlBars.end())
        m_controlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), bar), m_controlBars.end());
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu)
{
    if (flags == 0xFFFF && !menu) {
        SetIdleMessage();   // the menu closed
        return;
    }
    if (flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU)) {
        SetMessageText(std::string());
        return;
    }
    SetMessageText(TextPart(LoadText(item), 0));
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->CloseAllDocuments(FALSE);
        DestroyWindow();
        return;
    }
    CDocument* document = GetActiveDocument();
    if (document && !document->CanCloseFrame(this))
        return;
    if (document) {
        bool lastFrame = true;
        for (CView* view : document->GetViews())
            lastFrame = lastFrame && view->GetParentFrame() == this;
        if (lastFrame) {
            document->OnCloseDocument();
            return;
        }
    }
    DestroyWindow();
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (m_pCreateContext && m_pCreateContext->m_newView && !CreateView(m_pCreateContext))
            return -1;
        break;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            RecalcLayout();
        break;
    case WM_CLOSE:
        OnClose();   // may have deleted this frame
        return 0;
    case WM_DESTROY:
        if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault && !(GetStyle() & WS_CHILD))
            ::SetMenu(m_hWnd, m_hMenuDefault);
        break;
    case WM_INITMENUPOPUP:
        if (!HIWORD(lParam))
            UpdateMenuCmdUI(reinterpret_cast<HMENU>(wParam), this);
        break;
    case WM_MENUSELECT:
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        break;
    case WM_SETFOCUS: {
        const LRESULT result = Default();
        if (m_pViewActive && m_pViewActive->m_hWnd)
            ::SetFocus(m_pViewActive->m_hWnd);
        return result;
    }
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // An accelerator of a disabled command does nothing, as its menu item would not.
    if (!lParam && HIWORD(wParam) == 1 && !IsCommandEnabled(this, LOWORD(wParam)))
        return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    switch (header->code) {
    case TTN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        if (info->uFlags & TTF_IDISHWND)
            break;
        m_tipText = TextPart(LoadText(static_cast<UINT>(header->idFrom)), 1);
        info->lpszText = m_tipText.data();
        info->hinst = nullptr;
        *result = 0;
        return TRUE;
    }
    case TTN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (info->uFlags & TTF_IDISHWND)
            break;
        m_tipWideText = AnsiToWide(TextPart(LoadText(static_cast<UINT>(header->idFrom)), 1));
        info->lpszText = m_tipWideText.data();
        info->hinst = nullptr;
        *result = 0;
        return TRUE;
    }
    case TBN_HOTITEMCHANGE: {
        const auto* hot = reinterpret_cast<const NMTBHOTITEM*>(lParam);
        auto* bar = dynamic_cast<CControlBar*>(FromHandle(header->hwndFrom));
        if (!bar || !(bar->GetBarStyle() & CBRS_FLYBY))
            break;
        if (hot->dwFlags & HICF_LEAVING)
            SetIdleMessage();
        else
            SetMessageText(TextPart(LoadText(static_cast<UINT>(hot->idNew)), 0));
        *result = 0;
        return TRUE;
    }
    default:
        break;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (id == CMD_VIEW_TOOLBAR || id == CMD_VIEW_STATUS_BAR) {
        CControlBar* bar = GetControlBar(id);
        if (!bar)
            return FALSE;
        const bool shown = HasVisibleStyle(bar->m_hWnd);
        if (code == CN_UPDATE_COMMAND_UI && cmdUI) {
            cmdUI->Enable(TRUE);
            cmdUI->SetCheck(shown ? 1 : 0);
            return TRUE;
        }
        if (code == CN_COMMAND) {
            ShowControlBar(bar, !shown);
            return TRUE;
        }
    }
    return CWnd::OnCmdMsg(id, code, cmdUI);
}

BOOL CFrameWnd::RouteInFrame(UINT id, int code, CCmdUI* cmdUI)
{
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, cmdUI))
        return TRUE;
    return OnCmdMsg(id, code, cmdUI);
}

BOOL CFrameWnd::RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    CFrameWnd* active = GetActiveFrame();
    if (active && active != this && active->RouteInFrame(id, code, cmdUI))
        return TRUE;
    if (RouteInFrame(id, code, cmdUI))
        return TRUE;
    CFrameWnd* outer = GetParentFrame();
    if (outer && outer->OnCmdMsg(id, code, cmdUI))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, cmdUI);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable)
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg) != 0;
    return FALSE;
}

void CFrameWnd::PostNcDestroy()
{
    delete this;
}
