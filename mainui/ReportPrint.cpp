#include "ReportPrint.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "DibImage.h"
#include "ReportLookup.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "winframe/WinFrame.h"

namespace {

int HimetricToDevice(int himetric, int pixelsPerInch)
{
    return MulDiv(himetric, pixelsPerInch, 2540);
}

HFONT ArialLike(HFONT model, int height)
{
    LOGFONTA face = {};
    if (!model || !GetObjectA(model, sizeof face, &face))
        face.lfWeight = FW_NORMAL;
    face.lfHeight = -height;  // character height
    face.lfWidth = 0;
    face.lfEscapement = 0;
    face.lfOrientation = 0;
    lstrcpynA(face.lfFaceName, "Arial", LF_FACESIZE);
    return CreateFontIndirectA(&face);
}

SIZE TextSize(HDC dc, const std::string& text)
{
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

std::string Number(const char* format, uint32_t value)
{
    char text[32];
    snprintf(text, sizeof text, format, static_cast<unsigned long>(value));
    return text;
}

BackupRecord* RecordOfRow(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    return reinterpret_cast<BackupRecord*>(item.lParam);
}

int RowCountOf(HWND list)
{
    return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
}

void CentredLine(HDC dc, HFONT font, const ReportPageLayout& layout, int top, const std::string& text)
{
    HGDIOBJ old = SelectObject(dc, font);
    const SIZE size = TextSize(dc, text);
    TextOutA(dc, layout.left + ((layout.right - layout.left) - size.cx) / 2, top, text.c_str(),
             static_cast<int>(text.size()));
    SelectObject(dc, old);
}

}  // namespace

PrinterCaps ReadPrinterCaps(HDC dc)
{
    PrinterCaps caps;
    caps.horzRes = GetDeviceCaps(dc, HORZRES);
    caps.vertRes = GetDeviceCaps(dc, VERTRES);
    caps.logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    caps.logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    caps.rasterCaps = GetDeviceCaps(dc, RASTERCAPS);
    return caps;
}

bool CanPrintReport(const PrinterCaps& caps)
{
    const int needed = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
    return (caps.rasterCaps & needed) == needed;
}

int MillimetresX(const PrinterCaps& caps, int mm)
{
    return HimetricToDevice(mm * 100, caps.logPixelsX);
}

int MillimetresY(const PrinterCaps& caps, int mm)
{
    return HimetricToDevice(mm * 100, caps.logPixelsY);
}

ReportPageLayout MakePageLayout(const PrinterCaps& caps)
{
    ReportPageLayout layout;
    layout.top = MillimetresY(caps, 15);
    layout.rowsTop = MillimetresY(caps, 20);
    layout.rowHeight = std::max(1, MillimetresY(caps, 5));
    layout.titleHeight = MillimetresY(caps, 6);
    layout.rowsPerPage = std::max(1, (caps.vertRes - layout.rowsTop - MillimetresY(caps, 10)) / layout.rowHeight);
    layout.left = MillimetresX(caps, 20);
    layout.right = caps.horzRes - MillimetresX(caps, 10);
    layout.iconWidth = MillimetresX(caps, 4);
    layout.iconHeight = MillimetresY(caps, 4);
    layout.pad = MillimetresX(caps, 2);
    layout.captionTop = MillimetresY(caps, 5);
    layout.footerTop = caps.vertRes - MillimetresY(caps, 5);
    layout.rowFontHeight = MillimetresY(caps, 3);
    layout.captionFontHeight = MillimetresY(caps, 5);
    layout.footerFontHeight = MillimetresY(caps, 3);
    layout.titleFontHeight = MillimetresY(caps, 4);
    return layout;
}

unsigned PageCount(int rows, int rowsPerPage)
{
    if (rowsPerPage < 1)
        rowsPerPage = 1;
    const int pages = (std::max(rows, 0) + rowsPerPage - 1) / rowsPerPage;
    return static_cast<unsigned>(std::max(pages, 1));
}

void ReportColumnWidths(const ReportPageLayout& layout, const MeasuredColumns& measured, int widths[REPORT_CELL_COUNT])
{
    const int pad = layout.pad;
    widths[0] = layout.iconWidth + pad;
    widths[2] = measured.date + pad;
    widths[3] = measured.versions + pad;
    widths[4] = measured.size + pad;
    widths[5] = layout.iconWidth + pad;
    widths[6] = measured.state + pad;
    const int rest = (layout.right - layout.left) - widths[0] - widths[2] - widths[3] - widths[4] - widths[5] - widths[6];
    // When the measured columns fill the page the names get no room rather than a negative one.
    widths[1] = std::max(rest, 0);
}

bool CReportPrinter::Begin(HDC dc, const PrinterCaps& caps, HWND list, HFONT normalFont, HFONT boldFont,
                           CPrintInfo* info)
{
    End();
    if (!CanPrintReport(caps)) {
        ShowErrorBox(LoadText(IDS_ERR_PRINTER_RASTER));
        info->m_bContinuePrinting = FALSE;
        return false;
    }
    m_layout = MakePageLayout(caps);
    m_boldRowFont = ArialLike(boldFont, m_layout.rowFontHeight);
    m_normalRowFont = ArialLike(normalFont, m_layout.rowFontHeight);
    m_captionFont = ArialLike(normalFont, m_layout.captionFontHeight);
    m_footerFont = ArialLike(normalFont, m_layout.footerFontHeight);
    m_titleFont = ArialLike(normalFont, m_layout.titleFontHeight);
    info->SetMinPage(1);
    info->SetMaxPage(PageCount(RowCountOf(list), m_layout.rowsPerPage));
    MeasureColumns(dc, list);
    return true;
}

void CReportPrinter::MeasureColumns(HDC dc, HWND list)
{
    MeasuredColumns widest;
    HGDIOBJ old = SelectObject(dc, m_titleFont);
    widest.date = TextSize(dc, LoadText(IDS_COLUMN_LAST_BACKUP)).cx;
    widest.versions = TextSize(dc, LoadText(IDS_COLUMN_REV)).cx;
    widest.size = TextSize(dc, LoadText(IDS_COLUMN_SIZE)).cx;
    widest.state = TextSize(dc, LoadText(IDS_COLUMN_STATE)).cx;
    const std::string versionFormat = LoadText(IDS_FMT_VERSION_COUNT);
    const int rows = RowCountOf(list);
    for (int row = 0; row < rows; ++row) {
        const BackupRecord* record = RecordOfRow(list, row);
        if (!record)
            continue;
        SelectObject(dc, DrawnBold(record) ? m_boldRowFont : m_normalRowFont);
        widest.date = std::max(widest.date, static_cast<int>(TextSize(dc, FormatBackupTime(record->lastBackup)).cx));
        widest.versions = std::max(widest.versions, static_cast<int>(TextSize(dc, Number(versionFormat.c_str(), record->versionCount)).cx));
        widest.size = std::max(widest.size, static_cast<int>(TextSize(dc, Number("%luK", record->sizeKB)).cx));
        widest.state = std::max(widest.state, static_cast<int>(TextSize(dc, StateText(record)).cx));
    }
    SelectObject(dc, old);
    ReportColumnWidths(m_layout, widest, m_widths);
}

void CReportPrinter::PrintTitles(HDC dc)
{
    HGDIOBJ old = SelectObject(dc, m_titleFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    int x = m_layout.left;
    for (int column = 0; column < REPORT_CELL_COUNT; ++column) {
        const int width = m_widths[column];
        if (column == 0 || column == 5) {
            CDibImage picture;
            HBITMAP bitmap = column == 0 ? FileTypeHeaderBitmap() : CompressedHeaderBitmap();
            // A bitmap that cannot be converted is left out.
            if (bitmap && picture.FromBitmap(bitmap, BI_RGB, nullptr))
                picture.Draw(dc, x + (width - m_layout.iconWidth) / 2,
                             m_layout.top + (m_layout.titleHeight - m_layout.iconHeight) / 2, m_layout.iconWidth,
                             m_layout.iconHeight);
        } else {
            static const UINT titles[REPORT_CELL_COUNT] = {0, IDS_COLUMN_FILE_NAME, IDS_COLUMN_LAST_BACKUP, IDS_COLUMN_REV,
                                                           IDS_COLUMN_SIZE, 0, IDS_COLUMN_STATE};
            const std::string title = LoadText(titles[column]);
            const SIZE size = TextSize(dc, title);
            const bool rightAligned = column == 3 || column == 4;
            const int y = m_layout.top + (m_layout.titleHeight - size.cy) / 2;
            HRGN clip = CreateRectRgn(x, m_layout.top, x + width, m_layout.top + m_layout.titleHeight);
            SelectClipRgn(dc, clip);
            TextOutA(dc, rightAligned ? x + width - size.cx : x, y, title.c_str(), static_cast<int>(title.size()));
            SelectClipRgn(dc, nullptr);
            DeleteObject(clip);
        }
        x += width;
    }
    SelectObject(dc, old);
}

void CReportPrinter::PrintPage(HDC dc, unsigned page, unsigned pageCount, const std::string& caption, HWND list,
                               bool namesOnly)
{
    if (!m_titleFont)
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    CentredLine(dc, m_captionFont, m_layout, m_layout.captionTop, caption);
    char footer[128];
    snprintf(footer, sizeof footer, LoadText(IDS_FMT_PAGE).c_str(), page, pageCount);
    CentredLine(dc, m_footerFont, m_layout, m_layout.footerTop, footer);
    PrintTitles(dc);

    PrintCells cells;
    cells.iconWidth = m_layout.iconWidth;
    cells.iconHeight = m_layout.iconHeight;
    cells.columnWidths = m_widths;
    const int rows = RowCountOf(list);
    const int first = static_cast<int>(page - 1) * m_layout.rowsPerPage;
    const int end = std::min(first + m_layout.rowsPerPage, rows);
    int y = m_layout.rowsTop;
    for (int row = first; row < end; ++row, y += m_layout.rowHeight) {
        DRAWITEMSTRUCT request = {};
        request.CtlType = ODT_LISTVIEW;
        request.itemID = static_cast<UINT>(row);
        request.itemAction = ODA_DRAWENTIRE;
        request.hwndItem = list;
        request.hDC = dc;
        request.rcItem = {m_layout.left, y, m_layout.right, y + m_layout.rowHeight};
        request.itemData = reinterpret_cast<ULONG_PTR>(RecordOfRow(list, row));
        DrawItemRow(request, list, m_normalRowFont, m_boldRowFont, nullptr, namesOnly, &cells);
    }
}

void CReportPrinter::End()
{
    for (HFONT* font : {&m_boldRowFont, &m_normalRowFont, &m_captionFont, &m_footerFont, &m_titleFont}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}
