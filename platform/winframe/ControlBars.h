// Control bars of a frame: the toolbar and the status bar. A bar registers with its frame when it
// is made; the frame places the visible ones along its edges and updates the toolbar's buttons
// through command routing when the program is idle.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "Wnd.h"

class CControlBar : public CWnd {
public:
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(DWORD style) { m_barStyle = style & CBRS_BAR_STYLE_MASK; }
    void EnableDocking(DWORD) {}
    BOOL IsAtBottom() const { return (m_barStyle & CBRS_BOTTOM) != 0; }
    CFrameWnd* GetDockingFrame() const { return m_frame; }

    // Lets the control place itself along its edge of the parent; the frame then reads its height.
    virtual void Reposition() = 0;
    // Idle update of the bar's items through target's routing.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Registers the new bar with the frame among its parents.
    void JoinFrame(CWnd* parent, DWORD style);
    void LeaveFrame();

    DWORD m_barStyle = 0;
    CFrameWnd* m_frame = nullptr;
};

class CToolBar : public CControlBar {
public:
    ~CToolBar() override;

    // style: window styles with CBRS_ styles in its low word; ctrlStyle: toolbar styles.
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                  UINT id = IDW_TOOLBAR);
    // Buttons from resource id: BITMAP id (a strip of 16 x 15 images, one per button) and RCDATA
    // id (a WORD count, then that many command ids, 0 for a separator). FALSE for a missing or
    // short resource, or a bitmap with fewer images than buttons.
    BOOL LoadToolBar(UINT id);

    int GetButtonCount() const { return static_cast<int>(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0)); }
    // Command id of button index (0 for a separator).
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const { return static_cast<int>(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, id, 0)); }
    BOOL GetItemRect(int index, RECT* rect) const
    {
        return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect)));
    }
    BOOL IsButtonEnabled(UINT id) const { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_ISBUTTONENABLED, id, 0)); }
    BOOL IsButtonChecked(UINT id) const { return static_cast<BOOL>(::SendMessageA(m_hWnd, TB_ISBUTTONCHECKED, id, 0)); }

    void Reposition() override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HBITMAP m_bitmap = nullptr;
};

class CStatusBar : public CControlBar {
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = IDW_STATUS_BAR);
    // One pane per id, each as wide as the string of its id in the bar's font; ID_SEPARATOR (0)
    // is the message pane, which takes the width the others leave.
    BOOL SetIndicators(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, const std::string& text, BOOL update = TRUE);
    std::string GetPaneText(int index) const;
    // width: of the pane's content, without the borders the control adds.
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    // The pane's rectangle in the bar's client area.
    BOOL GetItemRect(int index, RECT* rect) const;
    // Width of a text in the bar's font.
    int TextWidth(const std::string& text) const;

    void Reposition() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
        std::string text;
    };
    // Part edges from the pane widths and the bar's width.
    void UpdateParts();
    // Hands a pane's text (or, owner-drawn, the text as item data) to the control.
    void ApplyPaneText(int index);
    std::vector<Pane> m_panes;
};
