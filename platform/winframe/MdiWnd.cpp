#include "MdiWnd.h"

#include "CmdUI.h"
#include "DocView.h"
#include "Strings.h"
#include "WinApp.h"

namespace {

// The popup of a menu bar that lists the MDI children ("&Window"), or none.
HMENU FindWindowMenu(HMENU bar)
{
    const int count = bar ? ::GetMenuItemCount(bar) : 0;
    for (int index = 0; index < count; ++index) {
        char text[64] = {};
        ::GetMenuStringA(bar, static_cast<UINT>(index), text, sizeof(text), MF_BYPOSITION);
        if (lstrcmpiA(text, "&Window") == 0)
            return ::GetSubMenu(bar, index);
    }
    return nullptr;
}

}  // namespace

// ---- the MDI frame ----

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    if (maximized)
        *maximized = FALSE;
    if (!m_hWndMDIClient)
        return nullptr;
    HWND child = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    return dynamic_cast<CMDIChildWnd*>(FromHandle(child));
}

void CMDIFrameWnd::SetMDIMenu(HMENU menu)
{
    if (!menu || !m_hWndMDIClient)
        return;
    ::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu),
                   reinterpret_cast<LPARAM>(FindWindowMenu(menu)));
    ::DrawMenuBar(m_hWnd);
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

HMENU CMDIFrameWnd::WantedMenu() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
}

void CMDIFrameWnd::OnUpdateFrameTitle()
{
    if (!(m_frameStyle & FWS_ADDTOTITLE) || !m_hWnd)
        return;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    // A maximized child's title is added by the MDI client itself, in brackets.
    std::string title = m_strTitle;
    CDocument* document = child && !maximized ? child->GetActiveDocument() : nullptr;
    if (document && !document->GetTitle().empty())
        title = title.empty() ? document->GetTitle() : title + " - " + document->GetTitle();
    if (title != m_shownTitle) {
        m_shownTitle = title;
        SetWindowText(title);
    }
}

void CMDIFrameWnd::OnIdleUpdateCmdUI()
{
    CFrameWnd::OnIdleUpdateCmdUI();
    HMENU wanted = WantedMenu();
    if (wanted && ::GetMenu(m_hWnd) != wanted)
        SetMDIMenu(wanted);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    UINT message = 0;
    WPARAM how = 0;
    switch (id) {
    case CMD_WINDOW_ARRANGE:
        message = WM_MDIICONARRANGE;
        break;
    case CMD_WINDOW_CASCADE:
        message = WM_MDICASCADE;
        break;
    case CMD_WINDOW_TILE:
        message = WM_MDITILE;
        how = MDITILE_HORIZONTAL;
        break;
    default:
        return CFrameWnd::OnCmdMsg(id, code, cmdUI);
    }
    if (code == CN_UPDATE_COMMAND_UI && cmdUI)
        cmdUI->Enable(MDIGetActive() != nullptr);
    else if (code == CN_COMMAND && m_hWndMDIClient)
        ::SendMessageA(m_hWndMDIClient, message, how, 0);
    return code == CN_UPDATE_COMMAND_UI || code == CN_COMMAND;
}

BOOL CMDIFrameWnd::CreateClient(CREATESTRUCTA*)
{
    CLIENTCREATESTRUCT client = {};
    client.hWindowMenu = FindWindowMenu(m_hMenuDefault);
    client.idFirstChild = IDM_FIRST_MDICHILD;
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                        WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0,
                                        0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDW_PANE_FIRST)),
                                        ::GetModuleHandleA(nullptr), &client);
    return m_hWndMDIClient != nullptr;
}

LRESULT CMDIFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        if (!CreateClient(reinterpret_cast<CREATESTRUCTA*>(lParam)))
            return -1;
        break;
    case WM_SIZE:
        // The bars and the client are placed here; the MDI default would stretch the client
        // over the bars.
        if (wParam != SIZE_MINIMIZED)
            RecalcLayout();
        return 0;
    case WM_NCDESTROY: {
        const LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
        m_hWndMDIClient = nullptr;
        return result;
    }
    default:
        break;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    CMDIChildWnd* child = MDIGetActive();
    if (child && child->m_hAccelShared && ::TranslateAcceleratorA(m_hWnd, child->m_hAccelShared, msg))
        return TRUE;
    if (m_hWndMDIClient && ::TranslateMDISysAccel(m_hWndMDIClient, msg))
        return TRUE;
    return m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg);
}

// ---- the child frames ----

CMDIChildWnd::~CMDIChildWnd()
{
    if (m_ownsShared && m_hMenuShared)
        ::DestroyMenu(m_hMenuShared);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    return dynamic_cast<CMDIFrameWnd*>(GetParentFrame());
}

BOOL CMDIChildWnd::LoadFrame(UINT resId, DWORD style, CWnd* parent, CCreateContext* context)
{
    CWinApp* app = AfxGetApp();
    auto* frame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : app ? app->m_pMainWnd : nullptr);
    if (!frame || !frame->m_hWndMDIClient)
        return FALSE;
    m_nIDResource = resId;
    m_frameStyle = style & FWS_ADDTOTITLE;
    if (!m_hMenuShared) {
        m_hMenuShared = LoadFrameMenu(resId);
        m_hAccelShared = LoadFrameAccelerators(resId);
        m_ownsShared = m_hMenuShared != nullptr;
    }
    m_pCreateContext = context;
    // Made hidden: InitialUpdateFrame shows it once its view is ready.
    const BOOL made = CreateEx(WS_EX_MDICHILD, FrameWindowClass(), m_strTitle.c_str(),
                               (style & ~(FWS_ADDTOTITLE | WS_VISIBLE)) | WS_CHILD, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, frame->m_hWndMDIClient, nullptr);
    m_pCreateContext = nullptr;
    if (!made)
        return FALSE;
    HINSTANCE resources = AfxGetResourceHandle();
    if (::FindResourceA(resources, MAKEINTRESOURCEA(resId), reinterpret_cast<LPCSTR>(RT_GROUP_ICON)))
        SetIcon(static_cast<HICON>(::LoadImageA(resources, MAKEINTRESOURCEA(resId), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                LR_SHARED)),
                FALSE);
    return TRUE;
}

void CMDIChildWnd::MDIActivate()
{
    ::SendMessageA(GetParent(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIMaximize()
{
    ::SendMessageA(GetParent(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CMDIChildWnd::MDIRestore()
{
    ::SendMessageA(GetParent(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (!m_hWnd || IsBeingDestroyed())
        return FALSE;
    // Through the client, so that it activates the next child and mends the frame's menu.
    ::SendMessageA(GetParent(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return TRUE;
}

void CMDIChildWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    CFrameWnd::InitialUpdateFrame(document, FALSE);
    if (!makeVisible)
        return;
    CMDIFrameWnd* frame = GetMDIFrame();
    BOOL maximized = FALSE;
    if (frame)
        frame->MDIGetActive(&maximized);
    ShowWindow(maximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    MDIActivate();
    UpdateWindow();
    if (frame)
        frame->OnUpdateFrameTitle();
}

void CMDIChildWnd::OnUpdateFrameTitle()
{
    if (!m_hWnd)
        return;
    if (m_frameStyle & FWS_ADDTOTITLE) {
        CDocument* document = GetActiveDocument();
        const std::string title = document ? document->GetTitle() : m_strTitle;
        if (GetWindowText() != title)
            SetWindowText(title);
    }
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->OnUpdateFrameTitle();
}

LRESULT CMDIChildWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MDIACTIVATE) {
        const LRESULT result = Default();
        if (CMDIFrameWnd* frame = GetMDIFrame()) {
            if (reinterpret_cast<HWND>(lParam) == m_hWnd && m_hMenuShared)
                frame->SetMDIMenu(m_hMenuShared);
            else if (!lParam)
                frame->SetMDIMenu(frame->m_hMenuDefault);
            frame->OnUpdateFrameTitle();
        }
        return result;
    }
    if (message == WM_DESTROY) {
        // The client no longer counts this child as active: the frame's title loses its document.
        const LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
        if (CMDIFrameWnd* frame = GetMDIFrame())
            frame->OnUpdateFrameTitle();
        return result;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}
