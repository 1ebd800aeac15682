// CProgressStatusBar: the main frame's status bar. Five panes: the message pane (fly-by help),
// an owner-drawn progress pane with the running operation's text and bar, an owner-drawn Abort
// button, and the storage's used and free sizes. Painting goes through an off-screen bitmap kept
// for the bar's life, and the progress pane repaints at most once per pixel of bar growth.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "winframe/WinFrame.h"

// Pane indexes, in order.
constexpr int PANE_MESSAGE = 0;
constexpr int PANE_PROGRESS = 1;
constexpr int PANE_ABORT = 2;
constexpr int PANE_USED = 3;
constexpr int PANE_FREE = 4;
constexpr int STATUS_PANE_COUNT = 5;

// Arithmetic of the progress pane, kept apart from the drawing so that the figures can be
// checked: 64-bit intermediates, so totals of many megabytes do not overflow.
struct ProgressFigures {
    // (position x 100 + total / 2) / total; total 0 counts as 1.
    static uint32_t Percent(uint32_t position, uint32_t total);
    // Right end of the bar in a pane of width w starting at left.
    static int BarEnd(int left, int width, uint32_t position, uint32_t total);
    // The repaint step (total + w - 1) / w and threshold s x (position / s) - s / 2, as wrapping
    // unsigned 32-bit values.
    static uint32_t RepaintStep(uint32_t total, uint32_t width);
    static uint32_t RepaintThreshold(uint32_t step, uint32_t position);
};

// The string id of the progress text for an operation kind; with wholeStorage (the sequencer has
// neither a target item nor a target list) the whole-storage form where there is one.
UINT ProgressTextId(int kind, bool wholeStorage);
// The formatted progress text ("%lu%%" the percent, "%lu of %lu" the sequencer's n and m).
std::string FormatProgressText(int kind, bool wholeStorage, uint32_t percent, uint32_t item,
                               uint32_t itemCount);

// A KB count as megabytes rounded half up to one decimal: tenths = (10 x KB + 512) / 1024,
// written by the format with its whole part and its tenth ("%lu.%luM" and the like).
std::string FormatMegabytes(uint64_t kilobytes, UINT formatId);
// KB that backups may still use: the storage drive's free space less the reserve, within what
// MaxTotalSize leaves.
uint64_t GetAvailableSpaceKB();

class CProgressStatusBar : public CStatusBar {
public:
    CProgressStatusBar() = default;
    ~CProgressStatusBar() override;
    CProgressStatusBar(const CProgressStatusBar&) = delete;
    CProgressStatusBar& operator=(const CProgressStatusBar&) = delete;

    // Creates the bar at the bottom of the frame with its five panes, the progress and Abort
    // panes owner-drawn and the Abort pane's text empty. false on failure.
    bool CreateBar(CWnd* frame);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    // Invalidates the progress pane (and, when asked, the Abort pane) and updates at once.
    void InvalidatePanes(bool withAbortPane);

    // The Abort pane is held down (mouse captured).
    bool AbortPressed() const { return m_abortPressed; }
    // The Abort pane's text: "1" while it shows pushed, empty otherwise.
    std::string AbortText() const { return GetPaneText(PANE_ABORT); }

private:
    void OnPaint();
    void OnLeftButtonDown(POINT at);
    void OnMouseMove(POINT at);
    void OnLeftButtonUp();
    bool PaneContains(int pane, POINT at);
    void SetAbortText(const char* text);
    bool EnsureOffscreen(HDC screen);
    void DrawProgressPane(HDC dc, RECT inner);
    void DrawAbortPane(HDC dc, RECT inner, bool pushed);

    HDC m_offscreen = nullptr;
    HBITMAP m_offscreenBitmap = nullptr;
    HGDIOBJ m_replacedBitmap = nullptr;
    int m_offscreenWidth = 0;
    int m_offscreenHeight = 0;
    bool m_abortPressed = false;
};
