// The report rows' painter, for the screen and for the printer. A row shows seven cells drawn from
// its record: icon, path or file name, last backup time, version count, size, compressed icon and
// state; texts that do not fit are shortened with "...", and the record keeps which of its name,
// date and state cells were shortened, for the title tips.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BackupRecord.h"

constexpr int REPORT_CELL_COUNT = 7;

// What FitTextWithEllipsis measured.
struct FittedText {
    int ellipsisWidth = 0;  // width of "..." when the text was shortened, else 0
    int shownWidth = 0;     // width of the characters shown
    int textHeight = 0;     // in: the height to use when measuring fails; out: the measured one
    bool shortened = false;
};

// How many of the first count characters of text (or, with trimLeft, of its last characters) fit
// into width together with "..." when the whole text does not. A failed measurement shows the
// text whole and counts it as shortened; a width below that of "..." shows no character.
uint16_t FitTextWithEllipsis(HDC dc, int width, const WCHAR* text, int count, bool trimLeft, FittedText& fitted);

// The off-screen image a view composes its rows in: made at the first screen drawing (twice the
// screen width, one row tall) and kept for the view's life.
struct RowImage {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ replaced = nullptr;
    void Release();
};

// The print path's given sizes; the screen path passes none.
struct PrintCells {
    int iconWidth = 0;
    int iconHeight = 0;
    const int* columnWidths = nullptr;  // REPORT_CELL_COUNT widths
};

// Paints one row. On screen (print null) the row is composed in the row image with the list's
// selection and focus colours and copied to the list in one transfer; when printing it is drawn
// straight into the request's device context at its rectangle, unselected and without a
// background. A row without a record draws nothing.
void DrawItemRow(const DRAWITEMSTRUCT& request, HWND list, HFONT normalFont, HFONT boldFont, RowImage* image,
                 bool namesOnly, const PrintCells* print);

// Sets or clears one of the painter's marks (RF_NAME_TRUNCATED, RF_DATE_TRUNCATED,
// RF_STATE_TRUNCATED) in a record that the engine's worker may change at the same moment: only
// when it changes, and with one atomic 16-bit operation, so no other flag is ever written back.
void MarkShortened(BackupRecord* record, uint16_t mark, bool shortened);

// The colour of an exception row's text (corrupted red, deleted magenta, mismatch cyan), of
// intensity 255 when the row is selected in a focused or disabled list, else 128; false for
// records that are none of these.
bool ExceptionColour(uint16_t flags, bool bright, COLORREF* colour);
