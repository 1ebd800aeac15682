// CFrameWnd: a frame window with a menu, accelerators, control bars along its top and bottom
// edges and one view (or, for the MDI frame, the MDI client) filling the rest. It routes the
// commands it receives (active view, its document, the child frame, the main frame, the
// application), updates its menus when they open and its toolbar when the program is idle, and
// shows the prompt of the menu item or toolbar button under the mouse in its status bar.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Wnd.h"

class CControlBar;
class CDocument;
class CView;

class CFrameWnd : public CWnd {
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    // Makes the frame from resource resId: the title is the first "\n"-separated part of string
    // resId, and menu, accelerators and icon resId are used where they exist. style may carry
    // FWS_ADDTOTITLE. With a context the frame makes its view on the context's document.
    virtual BOOL LoadFrame(UINT resId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    // Places the visible control bars (top ones at the top, bottom ones at the bottom) and
    // gives the rest of the client area to the view or MDI client.
    virtual void RecalcLayout();
    // The window that fills the space between the bars.
    virtual HWND GetPaneWindow() const { return ::GetDlgItem(m_hWnd, IDW_PANE_FIRST); }

    // The frame whose view is active: the active MDI child for an MDI frame, else this frame.
    virtual CFrameWnd* GetActiveFrame() { return this; }
    // The active view of the active frame, and its document.
    CView* GetActiveView();
    CDocument* GetActiveDocument();
    void SetActiveView(CView* view);
    // Makes the view active, sends every view of the frame OnInitialUpdate and shows the frame.
    virtual void InitialUpdateFrame(CDocument* document, BOOL makeVisible);
    // The title from the frame's own title and, with FWS_ADDTOTITLE, the active document's.
    virtual void OnUpdateFrameTitle();
    // Idle work: toolbar buttons, the title and (for MDI) the menu of the active child.
    virtual void OnIdleUpdateCmdUI();

    // The text of the status bar's message pane; the idle text when none is given.
    void SetMessageText(const std::string& text);
    void SetIdleMessage();
    std::string GetMessageText() const;

    CControlBar* GetControlBar(UINT id) const;
    void ShowControlBar(CControlBar* bar, BOOL show);
    // Bars register with the frame they are made in.
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    // Bars stay docked where they are made (top or bottom); these keep the usual calls.
    void EnableDocking(DWORD) {}
    void DockControlBar(CControlBar*) { RecalcLayout(); }

    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    HACCEL m_hAccelTable = nullptr;
    HMENU m_hMenuDefault = nullptr;
    UINT m_nIDResource = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    BOOL RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;

protected:
    // WM_CLOSE: the main window closes every document and is destroyed; another frame asks its
    // document (CanCloseFrame) and closes the document with its last frame.
    virtual void OnClose();
    // The view and the frame itself, without the frames around it.
    BOOL RouteInFrame(UINT id, int code, CCmdUI* cmdUI);
    BOOL CreateView(CCreateContext* context);
    void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    // The frame title to show (own title, " - ", active document's title).
    std::string FrameTitle();

    std::string m_strTitle;
    DWORD m_frameStyle = 0;
    CCreateContext* m_pCreateContext = nullptr;
    CView* m_pViewActive = nullptr;
    std::vector<CControlBar*> m_controlBars;
    std::string m_tipText;
    std::wstring m_tipWideText;
    bool m_ownsMenu = false;
    friend class CView;
};

// Loads the frame resources of an id: its menu, its accelerators and its icon (nullptr where
// there is none).
HMENU LoadFrameMenu(UINT resId);
HACCEL LoadFrameAccelerators(UINT resId);
