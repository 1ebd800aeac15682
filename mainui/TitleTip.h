// CTitleTip: the small window that shows a report cell's whole text over the cell when the row
// painter had to shorten it. A mouse move over such a cell arms it; after the pointer rested
// 300 ms it appears without taking the activation, and it goes at the next mouse move out of the
// cell, button press, key press or loss of focus. One per report view, with the list as parent.
#pragma once

#include <windows.h>

#include <string>

#include "winframe/WinFrame.h"

struct BackupRecord;

class CTitleTip : public CWnd {
public:
    static constexpr UINT_PTR TIMER_ID = 123;
    static constexpr UINT DELAY_MS = 300;
    // The window class of every tip.
    static const char* ClassName();

    // Makes the hidden tip window (no owner) for the list parent. FALSE when it cannot be made.
    BOOL Create(CWnd* parent);
    // Arms the tip for text over cell (parent client coordinates) in font; nothing while the tip
    // is shown or while the list does not have the focus.
    void Show(const std::string& text, const RECT& cell, HFONT font);
    // Hides a shown tip (and lets the mouse go) or disarms an armed one.
    void Hide();
    // A mouse move over the list (parent client coordinates): out of the cell hides the tip.
    void OnParentMouseMove(POINT point);

    bool IsArmed() const { return m_armed; }
    const std::string& Text() const { return m_text; }
    const RECT& Cell() const { return m_cell; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnTimer();
    void OnPaint();

    std::string m_text;
    HFONT m_font = nullptr;
    HWND m_parent = nullptr;
    RECT m_cell = {};
    HWND m_foreground = nullptr;
    POINT m_cursor = {};
    bool m_armed = false;
};

// What a title tip would show at a point of a report list: the cell under the point (list
// client coordinates) when the painter shortened it (File name: the record's whole path;
// Last backup time: the formatted time; State: the state text) and the record of its row.
// False over other cells, unshortened cells and rows without a record.
bool ShortenedCellAt(HWND list, POINT point, std::string* text, RECT* cell, const BackupRecord** record);
