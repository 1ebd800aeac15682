#include "Wnd.h"

#include <mutex>
#include <unordered_map>

#include "CmdUI.h"
#include "FrameWnd.h"
#include "WinApp.h"

namespace {

// The permanent map: windows of ours and their objects.
std::mutex g_mapMutex;
std::unordered_map<HWND, CWnd*> g_windowMap;

void MapWindow(HWND hWnd, CWnd* wnd)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_windowMap[hWnd] = wnd;
}

void UnmapWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> lock(g_mapMutex);
    g_windowMap.erase(hWnd);
}

// The object whose window the next creation on this thread makes, and the hook that catches it.
thread_local CWnd* t_pendingWnd = nullptr;
thread_local HHOOK t_creationHook = nullptr;

// The message being dispatched to a window of ours, for Default().
struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};
thread_local CurrentMessage t_current;

const char* RegisterFrameworkClass(const char* name, UINT style, int background)
{
    WNDCLASSA wc = {};
    if (::GetClassInfoA(::GetModuleHandleA(nullptr), name, &wc))
        return name;
    wc.style = style;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    ::RegisterClassA(&wc);
    return name;
}

// Offers a notification to the object of the control that sent it.
BOOL ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    CWnd* control = child ? CWnd::FromHandle(child) : nullptr;
    return control && control->OnChildNotify(message, wParam, lParam, result);
}

}  // namespace

std::string WindowTextOf(HWND hWnd)
{
    if (!hWnd)
        return std::string();
    const int length = ::GetWindowTextLengthA(hWnd);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(hWnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

namespace {

// Styles (index GWL_STYLE) or extended styles (GWL_EXSTYLE) with bits removed and added; the
// frame is redrawn by SetWindowPos when swpFlags asks. FALSE when nothing changed.
BOOL ChangeWindowLong(HWND hWnd, int index, DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(hWnd, index));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtrA(hWnd, index, static_cast<LONG_PTR>(changed));
    if (swpFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

LRESULT CALLBACK FrameworkWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (!wnd)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    const CurrentMessage saved = t_current;
    t_current = {message, wParam, lParam};
    if (message == WM_DESTROY)
        wnd->m_destroying = true;
    // The object may be gone once WindowProc returns (a handler that destroyed its window);
    // only WM_NCDESTROY, the last message, still needs it.
    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY)
        wnd->FinishNcDestroy();
    t_current = saved;
    return result;
}

LRESULT CALLBACK FrameworkCreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    const HHOOK hook = t_creationHook;
    if (code == HCBT_CREATEWND && t_pendingWnd) {
        CWnd* wnd = t_pendingWnd;
        t_pendingWnd = nullptr;
        wnd->TakeOver(reinterpret_cast<HWND>(wParam));
    }
    const LRESULT result = ::CallNextHookEx(hook, code, wParam, lParam);
    if (!t_pendingWnd)
        UnhookWindowCreation();
    return result;
}

void HookWindowCreation(CWnd* wnd)
{
    t_pendingWnd = wnd;
    if (!t_creationHook)
        t_creationHook = ::SetWindowsHookExA(WH_CBT, FrameworkCreationHook, nullptr, ::GetCurrentThreadId());
}

void UnhookWindowCreation(CWnd* wnd)
{
    if (wnd && t_pendingWnd && t_pendingWnd != wnd)
        return;
    t_pendingWnd = nullptr;
    if (t_creationHook) {
        ::UnhookWindowsHookEx(t_creationHook);
        t_creationHook = nullptr;
    }
}

CWnd::~CWnd()
{
    if (m_hWnd && FromHandle(m_hWnd) == this) {
        const bool created = m_createdHere;
        HWND hWnd = UnsubclassWindow();
        if (created && hWnd)
            ::DestroyWindow(hWnd);
    }
}

CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mapMutex);
    const auto found = g_windowMap.find(hWnd);
    return found == g_windowMap.end() ? nullptr : found->second;
}

void CWnd::TakeOver(HWND hWnd)
{
    m_hWnd = hWnd;
    m_destroying = false;
    MapWindow(hWnd, this);
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FrameworkWindowProc)));
}

void CWnd::FinishNcDestroy()
{
    UnsubclassWindow();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    if (!m_creating)
        PostNcDestroy();
}

const char* CWnd::PlainWindowClass()
{
    return RegisterFrameworkClass("TessaromWnd", CS_DBLCLKS, COLOR_WINDOW);
}

const char* CWnd::FrameWindowClass()
{
    return RegisterFrameworkClass("TessaromFrame", CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, COLOR_BTNFACE);
}

const char* CWnd::ViewWindowClass()
{
    return RegisterFrameworkClass("TessaromView", CS_DBLCLKS, COLOR_WINDOW);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = PlainWindowClass();
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, LPVOID param)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTA cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = menuOrId;
    cs.hInstance = ::GetModuleHandleA(nullptr);
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs))
        return FALSE;
    return CreateHooked([&] {
        return ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                 cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    });
}

BOOL CWnd::CreateHooked(const std::function<HWND()>& create)
{
    m_creating = true;
    HookWindowCreation(this);
    HWND hWnd = create();
    UnhookWindowCreation(this);
    m_creating = false;
    if (!hWnd)
        return FALSE;
    m_createdHere = true;
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param)
{
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, CCreateContext*)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (m_hWnd || !hWnd || !::IsWindow(hWnd) || FromHandle(hWnd))
        return FALSE;
    TakeOver(hWnd);
    m_createdHere = false;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow()
{
    HWND hWnd = m_hWnd;
    if (!hWnd)
        return nullptr;
    if (m_superProc)
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    UnmapWindow(hWnd);
    m_superProc = nullptr;
    m_hWnd = nullptr;
    m_createdHere = false;
    return hWnd;
}

BOOL CWnd::Attach(HWND hWnd)
{
    if (m_hWnd || !hWnd || FromHandle(hWnd))
        return FALSE;
    m_hWnd = hWnd;
    MapWindow(hWnd, this);
    return TRUE;
}

HWND CWnd::Detach()
{
    if (m_superProc)
        return UnsubclassWindow();
    HWND hWnd = m_hWnd;
    if (hWnd)
        UnmapWindow(hWnd);
    m_hWnd = nullptr;
    return hWnd;
}

void CWnd::PostNcDestroy()
{
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    switch (message) {
    case WM_COMMAND:
        if (OnCommand(wParam, lParam))
            return 0;
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && ReflectToChild(header->hwndFrom, message, wParam, lParam, &result))
            return result;
        if (OnNotify(wParam, lParam, &result))
            return result;
        break;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item && item->CtlType != ODT_MENU && ReflectToChild(item->hwndItem, message, wParam, lParam, &result))
            return result;
        break;
    }
    case WM_MEASUREITEM: {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        if (item && item->CtlType != ODT_MENU &&
            ReflectToChild(::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID)), message, wParam, lParam, &result))
            return result;
        break;
    }
    default:
        break;
    }
    return Default();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc)
        return ::CallWindowProcA(m_superProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control && ReflectToChild(control, WM_COMMAND, wParam, lParam, nullptr))
        return TRUE;
    // Menus (0) and accelerators (1) carry commands; controls their notification code.
    const int code = control ? static_cast<int>(HIWORD(wParam)) : CN_COMMAND;
    return RouteCmdMsg(LOWORD(wParam), code, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        break;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        break;
    default:
        return FALSE;
    }
    if (result)
        *result = TRUE;
    return TRUE;
}

BOOL CWnd::OnCmdMsg(UINT, int, CCmdUI*)
{
    return FALSE;
}

BOOL CWnd::RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (OnCmdMsg(id, code, cmdUI))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, cmdUI);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

CFrameWnd* CWnd::GetParentFrame() const
{
    for (HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr; parent; parent = ::GetParent(parent)) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandle(parent)))
            return frame;
        if (!(::GetWindowLongPtrA(parent, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

std::string CWnd::GetWindowText() const
{
    return WindowTextOf(m_hWnd);
}

std::string CWnd::GetDlgItemText(int id) const
{
    return WindowTextOf(::GetDlgItem(m_hWnd, id));
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    return ChangeWindowLong(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    return ChangeWindowLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}
