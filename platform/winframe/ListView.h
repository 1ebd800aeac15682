// CListCtrl: a list-view control ("SysListView32") with one-line wrappers of its messages, and
// CListView: a view that is such a control.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "DocView.h"

class CListCtrl : public CWnd {
public:
    // A new list-view control as a child of parent.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
    int InsertItem(const LVITEMA* item) { return static_cast<int>(Send(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item))); }
    int InsertItem(int index, const char* text, int image = -1);
    BOOL SetItem(const LVITEMA* item) { return static_cast<BOOL>(Send(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL GetItem(LVITEMA* item) const { return static_cast<BOOL>(Send(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItemText(int index, int subItem, const char* text);
    std::string GetItemText(int index, int subItem) const;
    BOOL DeleteItem(int index) { return static_cast<BOOL>(Send(LVM_DELETEITEM, index)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(Send(LVM_DELETEALLITEMS)); }
    DWORD_PTR GetItemData(int index) const;
    BOOL SetItemData(int index, DWORD_PTR data);
    UINT GetItemState(int index, UINT mask) const { return static_cast<UINT>(Send(LVM_GETITEMSTATE, index, mask)); }
    BOOL SetItemState(int index, UINT state, UINT mask);
    int GetNextItem(int start, UINT flags) const { return static_cast<int>(Send(LVM_GETNEXTITEM, start, MAKELPARAM(flags, 0))); }
    UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)); }
    BOOL GetItemRect(int index, RECT* rect, UINT code) const;
    int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(Send(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    int FindItem(const LVFINDINFOA* find, int start = -1) const
    {
        return static_cast<int>(Send(LVM_FINDITEMA, start, reinterpret_cast<LPARAM>(find)));
    }
    BOOL EnsureVisible(int index, BOOL partialOk) { return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, index, partialOk)); }
    BOOL RedrawItems(int first, int last) { return static_cast<BOOL>(Send(LVM_REDRAWITEMS, first, last)); }
    BOOL Update(int index) { return static_cast<BOOL>(Send(LVM_UPDATE, index)); }
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(Send(LVM_GETCOUNTPERPAGE)); }
    BOOL SortItems(PFNLVCOMPARE compare, LPARAM param)
    {
        return static_cast<BOOL>(Send(LVM_SORTITEMS, static_cast<WPARAM>(param), reinterpret_cast<LPARAM>(compare)));
    }
    int InsertColumn(int index, const LVCOLUMNA* column) { return static_cast<int>(Send(LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(column))); }
    int InsertColumn(int index, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int index) { return static_cast<BOOL>(Send(LVM_DELETECOLUMN, index)); }
    int GetColumnWidth(int index) const { return static_cast<int>(Send(LVM_GETCOLUMNWIDTH, index)); }
    BOOL SetColumnWidth(int index, int width) { return static_cast<BOOL>(Send(LVM_SETCOLUMNWIDTH, index, MAKELPARAM(width, 0))); }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(Send(LVM_GETHEADER)); }
    HIMAGELIST GetImageList(int which) const { return reinterpret_cast<HIMAGELIST>(Send(LVM_GETIMAGELIST, which)); }
    HIMAGELIST SetImageList(HIMAGELIST list, int which)
    {
        return reinterpret_cast<HIMAGELIST>(Send(LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
    }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
    COLORREF SetBkColor(COLORREF colour) { return static_cast<COLORREF>(Send(LVM_SETBKCOLOR, 0, colour)); }

private:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
};

class CListView : public CView {
public:
    // The view's own control (the same window).
    CListCtrl& GetListCtrl();

    // The window class becomes "SysListView32".
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    // The control paints itself.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Wraps the view's window without being its object (FromHandle still gives the view).
    CListCtrl m_control;
};
