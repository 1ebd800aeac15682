#include "TreeCtrl.h"

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    TVITEMA data = {};
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    return item && GetItem(&data) ? static_cast<DWORD_PTR>(data.lParam) : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask)
{
    TVITEMA data = {};
    data.mask = TVIF_STATE | TVIF_HANDLE;
    data.hItem = item;
    data.state = state;
    data.stateMask = mask;
    return SetItem(&data);
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const
{
    char text[260] = {};
    TVITEMA data = {};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = sizeof text;
    return GetItem(&data) ? std::string(text) : std::string();
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const
{
    // The message takes the item in the rectangle it fills.
    *reinterpret_cast<HTREEITEM*>(rect) = item;
    return static_cast<BOOL>(Send(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
}
