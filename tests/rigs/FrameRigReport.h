// The report windows' output (namespace framerig): what the painter, export and printing tests
// share: record images as the engine keeps them, a 32-bit picture to draw into, a report list
// with the seven columns in a window, and an answer to a message box of this process.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "RecordImage.h"

namespace framerig {


// A top-down 32-bit DIB section selected into a memory device context.
class Picture {
public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    HDC dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    void Fill(COLORREF colour);
    COLORREF At(int x, int y) const;
    // Pixels of the rectangle that are not the colour.
    int CountOther(const RECT& area, COLORREF colour) const;
    int Count(const RECT& area, COLORREF colour) const;
    // The colours of the rectangle other than background.
    std::vector<COLORREF> ColoursOtherThan(const RECT& area, COLORREF background) const;

private:
    int m_width, m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

// Crisp fonts (no smoothing), so every pixel of a text has the text colour.
HFONT MakeTestFont(int height, int weight);

// A report list (report mode, owner-drawn fixed rows, the application's image list) with the
// seven columns, in a top-level window of its own.
class ReportList {
public:
    explicit ReportList(const int widths[7]);
    ~ReportList();
    HWND list() const { return m_list; }
    HWND window() const { return m_window; }
    int Add(BackupRecord* record, int image = 2);
    void SetWidth(int column, int width);
    RECT RowBounds(int row) const;

private:
    HWND m_window = nullptr;
    HWND m_list = nullptr;
};

// Presses OK in the next message box of this process whose text holds `text`, from a thread of
// its own; Seen() tells whether one came.
class BoxAnswerer {
public:
    explicit BoxAnswerer(const std::string& text, DWORD timeoutMs = 20000);
    ~BoxAnswerer();
    bool Seen();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace framerig
