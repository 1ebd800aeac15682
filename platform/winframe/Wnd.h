// CWnd: one window of ours. Each window class of the program derives from it and handles its
// messages in one virtual WindowProc (a switch), passing what it does not handle to its base
// class's WindowProc, which ends in Default().
//
// Windows that an object creates are subclassed by a creation hook before their first message,
// so the object sees WM_NCCREATE and WM_CREATE also for system classes such as "SysListView32".
// Existing windows (dialog controls) are taken over by SubclassWindow/SubclassDlgItem.
// Notifications that a control sends its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM) are first offered to the control's own object (OnChildNotify), so an
// owner-drawn control draws itself (DrawItem).
//
// An object that owns itself deletes itself in PostNcDestroy, which runs after the window's last
// message. A failed creation does not run it: after a failed Create the caller still owns the
// object. The destructor of an object whose window still exists destroys a window it created
// and releases one it subclassed. All of this runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "DeviceContext.h"
#include "FrameworkIds.h"

class CCmdUI;
class CFrameWnd;
struct CCreateContext;

class CWnd {
public:
    HWND m_hWnd = nullptr;

    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object of a window of ours (created, subclassed or attached here), else nullptr.
    static CWnd* FromHandle(HWND hWnd);
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // ---- creation and destruction ----
    // Lets a class adjust class name, styles and placement before the window is made.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    // className nullptr: the framework's plain window class.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    // A child window (views add themselves to the context's document).
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, CCreateContext* context = nullptr);
    virtual BOOL DestroyWindow();
    // Takes over an existing window: its messages come to this object from now on.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    // Puts a window in the map without taking its messages (FromHandle finds it).
    BOOL Attach(HWND hWnd);
    HWND Detach();
    // After the window's last message (WM_NCDESTROY); objects that own themselves delete here.
    virtual void PostNcDestroy();
    // Between WM_DESTROY and the end of WM_NCDESTROY.
    BOOL IsBeingDestroyed() const { return m_destroying; }

    // ---- messages ----
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The handling the window had before it became ours (its class's, or the MDI defaults).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being dispatched to this window.
    LRESULT Default();
    // WM_COMMAND: offered to the sending control's object, then routed as a command. TRUE: handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY not taken by the sending control's object. TRUE: handled, *result is the answer.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A notification this control sent its parent (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
    // WM_MEASUREITEM). The base draws and measures through DrawItem/MeasureItem and takes
    // nothing else. TRUE: handled, *result (when not nullptr) is the parent's answer.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    // The handlers of this object for a command: code CN_COMMAND runs it, CN_UPDATE_COMMAND_UI
    // fills the CCmdUI. TRUE: this object has the handler. Override with a switch on id and
    // call the base for the rest.
    virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI);
    // Routing of a command from this window through every object that may handle it (frames:
    // active view, its document, child frame, main frame, application; others: this object,
    // then the application).
    virtual BOOL RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI);
    // A message about to be dispatched to this window or one of its children. TRUE: it was
    // translated (an accelerator, a dialog key) and is not dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // The nearest frame among the parents, or nullptr.
    CFrameWnd* GetParentFrame() const;
    // The top-level window this window lies in.
    HWND GetTopLevelParent() const { return ::GetAncestor(m_hWnd, GA_ROOT); }

    // ---- one-line wrappers ----
    BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }
    std::string GetWindowText() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs) { return ::SetTimer(m_hWnd, id, elapseMs, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void ValidateRect(const RECT* rect) { ::ValidateRect(m_hWnd, rect); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, rect, region, flags);
    }
    void SetRedraw(BOOL redraw = TRUE) { ::SendMessageA(m_hWnd, WM_SETREDRAW, redraw, 0); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetDlgItemText(int id, const std::string& text) { ::SetDlgItemTextA(m_hWnd, id, text.c_str()); }
    std::string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
    }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL MoveWindow(const RECT& rect, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, width, height, flags);
    }
    BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL ClientToScreen(POINT* point) const { return ::ClientToScreen(m_hWnd, point); }
    BOOL ScreenToClient(POINT* point) const { return ::ScreenToClient(m_hWnd, point); }
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const
    {
        placement->length = sizeof(WINDOWPLACEMENT);
        return ::GetWindowPlacement(m_hWnd, placement);
    }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* placement) { return ::SetWindowPlacement(m_hWnd, placement); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL BringWindowToTop() { return ::BringWindowToTop(m_hWnd); }
    HWND SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetOwner() const { return ::GetWindow(m_hWnd, GW_OWNER); }
    HWND GetTopWindow() const { return ::GetTopWindow(m_hWnd); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0);
    void SetFont(HFONT font, BOOL redraw = TRUE) { ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)); }
    HICON SetIcon(HICON icon, BOOL big)
    {
        return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
                                                      reinterpret_cast<LPARAM>(icon)));
    }
    HMENU GetMenu() const { return ::GetMenu(m_hWnd); }
    BOOL SetMenu(HMENU menu) { return ::SetMenu(m_hWnd, menu); }
    BOOL DrawMenuBar() { return ::DrawMenuBar(m_hWnd); }
    HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

protected:
    // Runs a creation call with the creation hook set for this object; TRUE when it gave a window.
    BOOL CreateHooked(const std::function<HWND()>& create);
    // Class names the framework registers on first use.
    static const char* PlainWindowClass();   // general windows: double clicks, window colour
    static const char* FrameWindowClass();   // frames: redrawn when resized, button-face colour
    static const char* ViewWindowClass();    // views: double clicks, window colour

private:
    friend LRESULT CALLBACK FrameworkWindowProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK FrameworkCreationHook(int, WPARAM, LPARAM);

    // Map, subclass and take the window's messages (creation hook and SubclassWindow).
    void TakeOver(HWND hWnd);
    // After WM_NCDESTROY: unmap, hand the window back, end the loop for the main window, and
    // PostNcDestroy unless the creation failed.
    void FinishNcDestroy();

    WNDPROC m_superProc = nullptr;
    bool m_createdHere = false;
    bool m_creating = false;
    bool m_destroying = false;
};

// Makes the next window created on this thread this object's (used by CreateEx and dialogs).
void HookWindowCreation(CWnd* wnd);
// Forgets the pending hook of wnd when no window took it (nullptr: whatever is pending).
void UnhookWindowCreation(CWnd* wnd = nullptr);

// The text of any window (empty for none).
std::string WindowTextOf(HWND hWnd);
