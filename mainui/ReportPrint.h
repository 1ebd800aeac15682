// The printed report of a report list: a caption, the column titles, a run of rows drawn by the
// row painter and a footer with the page number on every page. Distances are fixed in
// millimetres and turned into the printer's units; the column widths are measured from the rows.
#pragma once

#include <windows.h>

#include <string>

#include "ReportPainter.h"

struct CPrintInfo;

// What the layout needs to know of a printer.
struct PrinterCaps {
    int horzRes = 0;     // printable width in device units
    int vertRes = 0;     // printable height
    int logPixelsX = 0;  // device units per inch
    int logPixelsY = 0;
    int rasterCaps = 0;  // RC_ bits
};
PrinterCaps ReadPrinterCaps(HDC dc);
// The report needs bit-block transfers, stretching and stretched device-independent bitmaps.
bool CanPrintReport(const PrinterCaps& caps);

// Millimetres in device units (as HIMETRIC converted by the device's resolution).
int MillimetresX(const PrinterCaps& caps, int mm);
int MillimetresY(const PrinterCaps& caps, int mm);

struct ReportPageLayout {
    int top = 0;          // top of the column titles
    int rowsTop = 0;      // top of the first row
    int rowHeight = 1;
    int titleHeight = 0;
    int rowsPerPage = 1;
    int left = 0;
    int right = 0;
    int iconWidth = 0;
    int iconHeight = 0;
    int pad = 0;          // added to every measured column
    int captionTop = 0;   // top of the caption line
    int footerTop = 0;    // top of the footer line
    int rowFontHeight = 0;
    int captionFontHeight = 0;
    int footerFontHeight = 0;
    int titleFontHeight = 0;
};
ReportPageLayout MakePageLayout(const PrinterCaps& caps);
// Pages for a number of rows: at least one.
unsigned PageCount(int rows, int rowsPerPage);

// The widest texts of the measured columns (Last backup time, Rev, Size, State).
struct MeasuredColumns {
    int date = 0;
    int versions = 0;
    int size = 0;
    int state = 0;
};
// The seven column widths: the measured ones with the pad, the icon columns, and the File name
// column taking what is left of the width (none when the others fill it).
void ReportColumnWidths(const ReportPageLayout& layout, const MeasuredColumns& measured, int widths[REPORT_CELL_COUNT]);

// One print job of a report list: made by OnBeginPrinting, used by OnPrint for each page and
// ended by OnEndPrinting.
class CReportPrinter {
public:
    CReportPrinter() = default;
    ~CReportPrinter() { End(); }
    CReportPrinter(const CReportPrinter&) = delete;
    CReportPrinter& operator=(const CReportPrinter&) = delete;

    // Checks the printer (error box 5021 and the job ends when it cannot print the report),
    // makes the five fonts from the view's fonts, the layout and the column widths, and gives the
    // job its pages. False when the job ends.
    bool Begin(HDC dc, const PrinterCaps& caps, HWND list, HFONT normalFont, HFONT boldFont, CPrintInfo* info);
    // Page p (from 1) of pageCount: caption, footer, column titles and the page's rows.
    void PrintPage(HDC dc, unsigned page, unsigned pageCount, const std::string& caption, HWND list, bool namesOnly);
    // Deletes the five fonts.
    void End();

    const ReportPageLayout& Layout() const { return m_layout; }
    const int* ColumnWidths() const { return m_widths; }

private:
    void MeasureColumns(HDC dc, HWND list);
    void PrintTitles(HDC dc);

    ReportPageLayout m_layout;
    int m_widths[REPORT_CELL_COUNT] = {};
    HFONT m_boldRowFont = nullptr;
    HFONT m_normalRowFont = nullptr;
    HFONT m_captionFont = nullptr;
    HFONT m_footerFont = nullptr;
    HFONT m_titleFont = nullptr;
};
