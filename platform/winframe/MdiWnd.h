// CMDIFrameWnd and CMDIChildWnd: the main frame with its MDI client, and the child frames in it.
// A child frame made by a document template uses the template's menu and accelerators while it
// is active; the main frame's own come back when no child is left.
#pragma once

#include <windows.h>

#include "FrameWnd.h"

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
public:
    HWND m_hWndMDIClient = nullptr;

    // The active child frame (maximized: whether it is maximized), or nullptr.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    void MDIMaximize(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    void MDIRestore(CWnd* child) { ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child->m_hWnd), 0); }
    void MDINext() { ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0); }
    void MDICascade() { ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0); }
    void MDITile(UINT how = MDITILE_HORIZONTAL) { ::SendMessageA(m_hWndMDIClient, WM_MDITILE, how, 0); }
    // Shows a menu in the frame (with its "&Window" popup as the MDI window menu).
    void SetMDIMenu(HMENU menu);

    HWND GetPaneWindow() const override { return m_hWndMDIClient; }
    CFrameWnd* GetActiveFrame() override;
    void OnUpdateFrameTitle() override;
    void OnIdleUpdateCmdUI() override;
    // The window menu's commands (cascade, tile, arrange), enabled while a child exists.
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    // Makes the MDI client (during WM_CREATE).
    virtual BOOL CreateClient(CREATESTRUCTA* cs);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The active child's accelerators, the MDI keys, then the frame's accelerators.
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    // The menu a frame of this state should show: the active child's, or the frame's own.
    HMENU WantedMenu() const;
    std::string m_shownTitle;
};

class CMDIChildWnd : public CFrameWnd {
public:
    // Menu and accelerators while the child is active; a document template gives its own
    // (shared by its frames), otherwise LoadFrame loads them and the frame owns them.
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelShared = nullptr;

    ~CMDIChildWnd() override;

    // parent: the MDI frame (nullptr: the application's main window).
    BOOL LoadFrame(UINT resId, DWORD style = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    // Destroys the child through the MDI client.
    BOOL DestroyWindow() override;

    void InitialUpdateFrame(CDocument* document, BOOL makeVisible) override;
    void OnUpdateFrameTitle() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool m_ownsShared = false;
};
