// A plain row: the icon in the first column, the path or file name in the second and the state
// text in the last, each cut at its column's edge.
#include "ReportRowDrawing.h"

#include <commctrl.h>

#include <string>

#include "ActiveView.h"
#include "BackupRecord.h"
#include "ItemRoutines.h"
#include "ResourceIds.h"
#include "winframe/Strings.h"

namespace {

constexpr int ICON_COLUMN = 0;
constexpr int NAME_COLUMN = 1;
constexpr int STATE_COLUMN = 6;

RECT CellRect(HWND list, int row, int column, const RECT& rowRect)
{
    RECT cell = {};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    if (!::SendMessageA(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell)))
        return rowRect;
    // The first column's sub-item rectangle spans the whole row; its width is the column's.
    if (column == 0)
        cell.right = cell.left + static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    cell.top = rowRect.top;
    cell.bottom = rowRect.bottom;
    return cell;
}

void DrawCellText(HDC dc, const std::wstring& text, RECT cell)
{
    cell.left += 3;
    cell.right -= 3;
    if (cell.right > cell.left)
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &cell,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

}  // namespace

UINT ReportStateTextId(const BackupRecord* record)
{
    const uint16_t flags = record->flags;
    if (flags & RF_DIRECTORY)
        return IDS_STATE_DIRECTORY;
    if (flags & RF_CORRUPTED)
        return IDS_STATE_CORRUPTED;
    if (flags & RF_ORIGINAL_DELETED)
        return IDS_STATE_ORIGINAL_DELETED;
    if (flags & RF_NOT_MATCHING)
        return IDS_STATE_NOT_MATCHING;
    if (flags & RF_DEFERRED)
        return IDS_STATE_DEFERRED;
    return (flags & RF_BACKED_UP) ? IDS_STATE_BACKED_UP : IDS_STATE_NOT_BACKED_UP;
}

void DrawReportRow(const CActiveView& view, const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    HWND list = view.m_hWnd;
    const int row = static_cast<int>(item.itemID);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const BackupRecord* record = reinterpret_cast<const BackupRecord*>(item.itemData);
    if (!record)
        return;

    LVITEMA image = {};
    image.mask = LVIF_IMAGE;
    image.iItem = row;
    ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&image));
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(::SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    const RECT iconCell = CellRect(list, row, ICON_COLUMN, item.rcItem);
    if (images && image.iImage >= 0)
        ImageList_Draw(images, image.iImage, dc, iconCell.left + (iconCell.right - iconCell.left - 16) / 2,
                       iconCell.top + (iconCell.bottom - iconCell.top - 16) / 2, ILD_TRANSPARENT);

    HGDIOBJ oldFont = ::SelectObject(dc, view.NormalFont() ? view.NormalFont() : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    uint32_t nameLength = record->length;
    const WCHAR* name = view.NamesOnly() ? GetItemFileName(record, &nameLength) : record->path;
    DrawCellText(dc, std::wstring(name, nameLength), CellRect(list, row, NAME_COLUMN, item.rcItem));
    const std::string state = LoadText(ReportStateTextId(record));
    DrawCellText(dc, std::wstring(state.begin(), state.end()), CellRect(list, row, STATE_COLUMN, item.rcItem));
    ::SelectObject(dc, oldFont);
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(dc, &item.rcItem);
}
