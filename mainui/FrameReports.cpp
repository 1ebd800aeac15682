// The Current activity and Exceptions lists always exist: while no window shows one of them its
// rows wait in a hidden store view, and they move into a window when it opens and back when it
// closes.
#include "FrameReports.h"

#include <windows.h>
#include <commctrl.h>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UISettings.h"
#include "UIState.h"

namespace {

// Moves every row with its image and record, in order, and the way the list is shown.
void MoveRows(CActiveView* source, CActiveView* target)
{
    // Rows that still wait for their insertion move as they are, so that moving reads no record
    // (the engine may be freeing records whose removals are still queued).
    const std::vector<BackupRecord*> waiting = source->TakeWaitingRows();
    target->SetNamesOnly(source->NamesOnly());
    target->SetSortKey(source->GetSortKey());
    HWND from = source->m_hWnd;
    HWND to = target->m_hWnd;
    ::SendMessageA(to, WM_SETREDRAW, FALSE, 0);
    // A row whose icon was never looked up keeps that for its first drawing in the target.
    source->HoldIconLookups(true);
    ListView_SetImageList(to, ListView_GetImageList(from, LVSIL_SMALL), LVSIL_SMALL);
    const int rows = ListView_GetItemCount(from);
    for (int row = 0; row < rows; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE | LVIF_PARAM;
        item.iItem = row;
        if (!::SendMessageA(from, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
            continue;
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = row;
        item.iSubItem = 0;
        item.pszText = LPSTR_TEXTCALLBACKA;  // every cell is drawn from the record
        ::SendMessageA(to, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    source->HoldIconLookups(false);
    ListView_DeleteAllItems(from);
    target->AdoptWaitingRows(waiting);
    ::SendMessageA(to, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(to, nullptr, TRUE);
    ::UpdateWindow(to);
}

}  // namespace

void TransferReportItems(CActiveView* view, bool activate)
{
    CMainFrame* frame = TheMainFrame();
    if (!view || !view->m_hWnd || !frame)
        return;
    const int kind = view->GetKind();
    if (view->IsStoreView()) {
        frame->SendMessage(WM_COMMAND, ID_NEW_REPORT_WINDOW, 0);
        CActiveDoc* document = FindNewReportDocument();
        if (!document)
            return;
        document->SetPathName(ReportTitle(kind).c_str(), FALSE);
        CActiveView* target = document->GetReportView();
        if (!target)
            return;
        MoveRows(view, target);
        return;
    }
    HWND child = ::GetParent(view->m_hWnd);
    if (activate) {
        if (child)
            ::SendMessageA(::GetParent(child), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
        return;
    }
    CActiveView* store = StoreView(kind == LIST_ACTIVITY ? LIST_ACTIVITY : LIST_EXCEPTIONS);
    if (store)
        MoveRows(view, store);
    if (child)
        ::SendMessageA(::GetParent(child), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

int CountExceptions(uint32_t mask)
{
    CActiveView* view = FindReportView(LIST_EXCEPTIONS);
    if (!view)
        return 0;
    const uint16_t bits = static_cast<uint16_t>(mask & 0xFF);
    int count = 0;
    const int rows = view->RowCount();
    for (int row = 0; row < rows; ++row) {
        const BackupRecord* record = view->RecordAt(row);
        if (record && (record->flags & bits))
            ++count;
    }
    if (count)
        TransferReportItems(view, true);
    return count;
}

namespace {

// The report window of kind 2 or 3, made and named for its list when there is none.
CActiveView* BrowseView(int kind)
{
    if (CActiveView* view = FindReportView(kind))
        return view;
    CMainFrame* frame = TheMainFrame();
    if (!frame)
        return nullptr;
    frame->SendMessage(WM_COMMAND, ID_NEW_REPORT_WINDOW, 0);
    CActiveDoc* document = FindNewReportDocument();
    if (!document)
        return nullptr;
    document->SetPathName(ReportTitle(kind).c_str(), FALSE);
    return FindReportView(kind);
}

}  // namespace

void OpenBackedUpFilesView(const BackupRecord* folder, bool namesOnly, int sortKey)
{
    if (EngineBusyForRequests())
        return;
    if (CActiveView* view = BrowseView(LIST_BACKED_UP))
        ShowFolderInView(view, folder, namesOnly, sortKey);
}

void OpenSimilarNamesView(const BackupRecord* record)
{
    if (EngineBusyForRequests())
        return;
    const bool existed = FindReportView(LIST_SIMILAR) != nullptr;
    CActiveView* view = BrowseView(LIST_SIMILAR);
    if (!view)
        return;
    if (!existed)
        view->SetNamesOnly(false);
    ShowSimilarFilesInView(view, record);
}

void OpenStoredListWindow(int kind)
{
    CMainFrame* frame = TheMainFrame();
    CActiveView* view = FindReportView(kind);
    if (!frame || !view)
        return;
    const bool noWindowBefore = frame->MDIGetActive() == nullptr;
    TransferReportItems(view, true);
    if (!noWindowBefore || !UISettings().MDIChildMaximized)
        return;
    CActiveView* shown = FindReportView(kind);
    if (shown && !shown->IsStoreView()) {
        if (CWnd* child = CWnd::FromHandle(::GetParent(shown->m_hWnd)))
            frame->MDIMaximize(child);
    }
}
