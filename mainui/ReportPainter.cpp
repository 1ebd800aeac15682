#include "ReportPainter.h"

#include <commctrl.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "DibImage.h"
#include "ReportLookup.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "RestoreWizardRules.h"
#include "winframe/Strings.h"

namespace {

const WCHAR kEllipsis[] = L"...";
constexpr int kEllipsisLength = 3;

enum Cell : int {
    CELL_ICON = 0,
    CELL_NAME = 1,
    CELL_DATE = 2,
    CELL_VERSIONS = 3,
    CELL_SIZE = 4,
    CELL_COMPRESSED = 5,
    CELL_STATE = 6,
};

// The record's flags as a 16-bit word for atomic operations (the record is packed, its flags
// lie at an even offset).
uint16_t* FlagsWord(BackupRecord* record)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<BYTE*>(record) + offsetof(BackupRecord, flags));
}

// Everything a row's cells need to know about where and how they are drawn.
struct RowContext {
    HDC dc = nullptr;
    HWND list = nullptr;
    BackupRecord* record = nullptr;
    RECT row = {};           // in dc's coordinates
    int fallbackHeight = 0;  // text height when a measurement fails
    bool namesOnly = false;
    const PrintCells* print = nullptr;
    HIMAGELIST rowIcons = nullptr;  // the list's small image list (column 0)
    HIMAGELIST appIcons = nullptr;  // the application's image list (column 5)
    int iconIndex = -1;
    // A list with check images (the Restore Wizard's): the list's state images and the row's.
    HIMAGELIST stateIcons = nullptr;
    int stateImage = 0;
};

int TextTop(const RowContext& row, int height)
{
    return row.row.top + ((row.row.bottom - row.row.top) - height) / 2;
}

// A left-aligned text cell; trimLeft keeps the text's end ("..." before it).
bool DrawLeftText(const RowContext& row, int x, int width, const std::wstring& text, bool trimLeft)
{
    FittedText fitted;
    fitted.textHeight = row.fallbackHeight;
    const int count = FitTextWithEllipsis(row.dc, width, text.c_str(), static_cast<int>(text.size()), trimLeft, fitted);
    const int y = TextTop(row, fitted.textHeight);
    if (!fitted.shortened || fitted.ellipsisWidth == 0) {
        TextOutW(row.dc, x, y, text.c_str(), count);
    } else if (trimLeft) {
        TextOutW(row.dc, x, y, kEllipsis, kEllipsisLength);
        TextOutW(row.dc, x + fitted.ellipsisWidth, y, text.c_str() + text.size() - count, count);
    } else {
        TextOutW(row.dc, x, y, text.c_str(), count);
        TextOutW(row.dc, x + fitted.shownWidth, y, kEllipsis, kEllipsisLength);
    }
    return fitted.shortened;
}

// A right-aligned text cell: the shown part ends at the right edge, or before "..." there.
void DrawRightText(const RowContext& row, int x, int width, const std::wstring& text)
{
    FittedText fitted;
    fitted.textHeight = row.fallbackHeight;
    const int count = FitTextWithEllipsis(row.dc, width, text.c_str(), static_cast<int>(text.size()), false, fitted);
    const int y = TextTop(row, fitted.textHeight);
    const int right = x + width - fitted.ellipsisWidth;
    TextOutW(row.dc, right - fitted.shownWidth, y, text.c_str(), count);
    if (fitted.ellipsisWidth != 0)
        TextOutW(row.dc, right, y, kEllipsis, kEllipsisLength);
}

void DrawIcon(const RowContext& row, int x, int width, HIMAGELIST images, int index)
{
    if (!images || index < 0)
        return;
    const int height = row.row.bottom - row.row.top;
    if (row.print) {
        CDibImage picture;
        if (!picture.FromImageListIcon(images, index))
            return;  // left out; the rest of the row prints
        picture.Draw(row.dc, x + (width - row.print->iconWidth) / 2, row.row.top + (height - row.print->iconHeight) / 2,
                     row.print->iconWidth, row.print->iconHeight);
        return;
    }
    int iconWidth = 0, iconHeight = 0;
    ImageList_GetIconSize(images, &iconWidth, &iconHeight);
    ImageList_Draw(images, index, row.dc, x + (width - iconWidth) / 2, row.row.top + (height - iconHeight) / 2,
                   images == row.appIcons ? ILD_NORMAL : ILD_TRANSPARENT);
}

// Column 0 of a list with check images: the check image where the list's click test looks for
// it (ListCheckBoxRect), the row's icon right after it.
void DrawCheckAndIcon(const RowContext& row, int x, int width)
{
    int checkWidth = 0, checkHeight = 0, iconWidth = 0, iconHeight = 0;
    ImageList_GetIconSize(row.stateIcons, &checkWidth, &checkHeight);
    if (row.rowIcons)
        ImageList_GetIconSize(row.rowIcons, &iconWidth, &iconHeight);
    const RECT cell = {x, row.row.top, x + width, row.row.bottom};
    const RECT box = ListCheckBoxRect(cell, width, SIZE{iconWidth, iconHeight}, SIZE{checkWidth, checkHeight});
    ImageList_Draw(row.stateIcons, row.stateImage, row.dc, box.left, box.top, ILD_TRANSPARENT);
    if (row.rowIcons && row.iconIndex >= 0)
        ImageList_Draw(row.rowIcons, row.iconIndex, row.dc, box.right,
                       row.row.top + (row.row.bottom - row.row.top - iconHeight) / 2, ILD_TRANSPARENT);
}

std::wstring Widen(const std::string& text)
{
    return AnsiToWide(text);
}

std::wstring NumberText(const char* format, uint32_t value)
{
    char text[32];
    snprintf(text, sizeof text, format, static_cast<unsigned long>(value));
    return Widen(text);
}

// On screen a text keeps a few pixels from the cell's edges, as the list's own cells do; on paper
// the measured column widths carry their own margin.
constexpr int kScreenTextInset = 3;

void DrawCell(const RowContext& row, int cell, int x, int width)
{
    BackupRecord* record = row.record;
    const bool textCell = cell != CELL_ICON && cell != CELL_COMPRESSED;
    if (textCell && !row.print) {
        x += kScreenTextInset;
        width -= 2 * kScreenTextInset;
    }
    switch (cell) {
    case CELL_ICON:
        if (row.stateIcons && row.stateImage > 0 && !row.print) {
            DrawCheckAndIcon(row, x, width);
            break;
        }
        DrawIcon(row, x, width, row.rowIcons, row.iconIndex);
        break;
    case CELL_NAME: {
        int length = record->length;
        const WCHAR* text = row.namesOnly ? FileNameOfPath(record, &length) : record->path;
        MarkShortened(record, RF_NAME_TRUNCATED,
                      DrawLeftText(row, x, width, std::wstring(text, length), !row.namesOnly));
        break;
    }
    case CELL_DATE:
        MarkShortened(record, RF_DATE_TRUNCATED,
                      DrawLeftText(row, x, width, Widen(FormatBackupTime(record->lastBackup)), false));
        break;
    case CELL_VERSIONS:
        DrawRightText(row, x, width, NumberText(LoadText(IDS_FMT_VERSION_COUNT).c_str(), record->versionCount));
        break;
    case CELL_SIZE:
        DrawRightText(row, x, width, NumberText("%luK", record->sizeKB));
        break;
    case CELL_COMPRESSED:
        DrawIcon(row, x, width, row.appIcons, (record->flags & RF_COMPRESSED) ? 1 : 0);
        break;
    case CELL_STATE:
        MarkShortened(record, RF_STATE_TRUNCATED, DrawLeftText(row, x, width, Widen(StateText(record)), false));
        break;
    default:
        break;
    }
}

int ColumnWidth(const RowContext& row, int cell)
{
    if (row.print)
        return row.print->columnWidths[cell];
    return static_cast<int>(::SendMessageW(row.list, LVM_GETCOLUMNWIDTH, cell, 0));
}

int RowStateImage(HWND list, int row)
{
    const auto state = static_cast<UINT>(::SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
    return static_cast<int>((state & LVIS_STATEIMAGEMASK) >> 12);
}

int RowIconIndex(HWND list, int row)
{
    LVITEMW item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    if (!list || !::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        return -1;
    return item.iImage;
}

void DrawCells(RowContext& row)
{
    int x = row.row.left;
    for (int cell = 0; cell < REPORT_CELL_COUNT; ++cell) {
        const int width = ColumnWidth(row, cell);
        if (width > 0) {
            HRGN clip = CreateRectRgn(0, 0, 0, 0);
            const int hadClip = GetClipRgn(row.dc, clip);
            IntersectClipRect(row.dc, x, row.row.top, x + width, row.row.bottom);
            DrawCell(row, cell, x, width);
            SelectClipRgn(row.dc, hadClip == 1 ? clip : nullptr);
            DeleteObject(clip);
        }
        x += width > 0 ? width : 0;
    }
}

// The screen path's colours and the row image to draw into; false when there is none.
bool PrepareScreenRow(const DRAWITEMSTRUCT& request, HWND list, RowImage* image, RowContext& row, RECT* target,
                      bool* bright)
{
    RECT bounds = {};
    bounds.left = LVIR_BOUNDS;
    if (!::SendMessageW(list, LVM_GETITEMRECT, request.itemID, reinterpret_cast<LPARAM>(&bounds)))
        bounds = request.rcItem;
    *target = bounds;
    const int height = bounds.bottom - bounds.top;
    if (!image->dc) {
        HDC screen = ::GetDC(nullptr);
        image->dc = CreateCompatibleDC(screen);
        image->bitmap = CreateCompatibleBitmap(screen, 2 * GetSystemMetrics(SM_CXSCREEN), height);
        ::ReleaseDC(nullptr, screen);
        if (!image->dc || !image->bitmap) {
            image->Release();
            return false;
        }
        image->replaced = SelectObject(image->dc, image->bitmap);
    }
    row.dc = image->dc;
    row.row = {0, 0, bounds.right - bounds.left, height};

    const bool listFocused = ::GetFocus() == list;
    const bool disabled = !::IsWindowEnabled(list);
    const bool selected = (request.itemState & ODS_SELECTED) != 0;
    const int background = selected ? (listFocused || disabled ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                                    : (disabled ? COLOR_BTNFACE : COLOR_WINDOW);
    SetBkColor(row.dc, GetSysColor(background));
    FillRect(row.dc, &row.row, GetSysColorBrush(background));
    if ((request.itemState & ODS_FOCUS) && listFocused && !disabled) {
        SetTextColor(row.dc, RGB(0, 0, 0));
        SetBkColor(row.dc, RGB(255, 255, 255));
        DrawFocusRect(row.dc, &row.row);
        SetBkColor(row.dc, GetSysColor(background));
    }
    int textColour = COLOR_WINDOWTEXT;
    if (selected)
        textColour = listFocused || disabled ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT;
    else if (disabled)
        textColour = COLOR_BTNTEXT;
    SetTextColor(row.dc, GetSysColor(textColour));
    *bright = selected && (listFocused || disabled);
    return true;
}

}  // namespace

uint16_t FitTextWithEllipsis(HDC dc, int width, const WCHAR* text, int count, bool trimLeft, FittedText& fitted)
{
    fitted.ellipsisWidth = 0;
    fitted.shortened = false;
    SIZE size = {};
    if (!GetTextExtentPoint32W(dc, text, count, &size)) {
        // Drawn whole, and counted as shortened so that a title tip can show it.
        size.cx = width;
        size.cy = fitted.textHeight;
        fitted.shortened = true;
    }
    fitted.textHeight = size.cy;
    if (size.cx <= width) {
        fitted.shownWidth = size.cx;
        return static_cast<uint16_t>(count);
    }
    fitted.shortened = true;
    SIZE dots = {};
    GetTextExtentPoint32W(dc, kEllipsis, kEllipsisLength, &dots);
    fitted.ellipsisWidth = dots.cx;
    if (dots.cx >= width) {
        fitted.shownWidth = 0;
        return 0;
    }
    const WCHAR* start = text;
    while (--count > 0) {
        if (trimLeft)
            ++start;
        SIZE part = {};
        if (GetTextExtentPoint32W(dc, start, count, &part) && part.cx <= width - dots.cx) {
            fitted.shownWidth = part.cx;
            return static_cast<uint16_t>(count);
        }
    }
    fitted.shownWidth = 0;
    return 0;
}

void RowImage::Release()
{
    if (dc && replaced)
        SelectObject(dc, replaced);
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    dc = nullptr;
    bitmap = nullptr;
    replaced = nullptr;
}

void MarkShortened(BackupRecord* record, uint16_t mark, bool shortened)
{
    uint16_t* word = FlagsWord(record);
    const bool isSet = (__atomic_load_n(word, __ATOMIC_RELAXED) & mark) != 0;
    if (isSet == shortened)
        return;
    if (shortened)
        __atomic_fetch_or(word, mark, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(word, static_cast<uint16_t>(~mark), __ATOMIC_SEQ_CST);
}

bool ExceptionColour(uint16_t flags, bool bright, COLORREF* colour)
{
    const BYTE c = bright ? 255 : 128;
    if (flags & RF_CORRUPTED)
        *colour = RGB(c, 0, 0);
    else if (flags & RF_ORIGINAL_DELETED)
        *colour = RGB(c, 0, c);
    else if (flags & RF_NOT_MATCHING)
        *colour = RGB(0, c, c);
    else
        return false;
    return true;
}

void DrawItemRow(const DRAWITEMSTRUCT& request, HWND list, HFONT normalFont, HFONT boldFont, RowImage* image,
                 bool namesOnly, const PrintCells* print)
{
    RowContext row;
    row.list = list;
    row.namesOnly = namesOnly;
    row.print = print;
    row.record = reinterpret_cast<BackupRecord*>(request.itemData);
    RECT target = {};
    bool bright = false;
    if (print) {
        row.dc = request.hDC;
        row.row = request.rcItem;
        SetTextColor(row.dc, GetSysColor(COLOR_WINDOWTEXT));
    } else if (!image || !PrepareScreenRow(request, list, image, row, &target, &bright)) {
        return;
    }
    if (!row.record)
        return;  // nothing reaches the screen

    // The row's image first: a row drawn for the first time has its icon looked up then, which
    // may give the list the shell's image list.
    row.iconIndex = RowIconIndex(list, static_cast<int>(request.itemID));
    row.rowIcons = reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    row.appIcons = SmallIconImages();
    row.stateIcons = reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
    if (row.stateIcons)
        row.stateImage = RowStateImage(list, static_cast<int>(request.itemID));
    if (row.appIcons)
        ImageList_SetBkColor(row.appIcons, GetBkColor(row.dc));
    const int oldMode = SetBkMode(row.dc, TRANSPARENT);
    COLORREF exception = 0;
    if (ExceptionColour(row.record->flags, bright, &exception))
        SetTextColor(row.dc, exception);
    HGDIOBJ oldFont = SelectObject(row.dc, DrawnBold(row.record) ? boldFont : normalFont);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(row.dc, &metrics);
    row.fallbackHeight = metrics.tmHeight;

    DrawCells(row);

    SelectObject(row.dc, oldFont);
    SetBkMode(row.dc, oldMode);
    if (!print)
        BitBlt(request.hDC, target.left, target.top, row.row.right, row.row.bottom, row.dc, 0, 0, SRCCOPY);
}
