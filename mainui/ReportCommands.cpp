// The report view's commands (the report windows' menu, their context menus and keys): when each
// is enabled or checked, given the selection, the window's list and whether the engine is busy,
// and what it does. Each handler tests its rule again, because a command can also arrive by key.
#include "ActiveView.h"

#include "ActiveDoc.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ItemDialogs.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

// What the rules ask about the selected rows.
struct SelectionFacts {
    int selected = 0;
    bool allRecords = false;       // at least one row selected, each with a record
    bool allFiles = false;         // at least one row selected, each with a record not a folder
    bool oldVersionsLeft = false;  // all records, none corrupted, each a folder or with 2+ versions
    const BackupRecord* single = nullptr;
};

SelectionFacts FactsOf(const CActiveView& view)
{
    SelectionFacts facts;
    facts.selected = view.SelectedCount();
    facts.single = view.GetSingleSelection();
    if (facts.selected == 0)
        return facts;
    facts.allRecords = facts.allFiles = facts.oldVersionsLeft = true;
    for (int row = static_cast<int>(::SendMessageA(view.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0; row = static_cast<int>(::SendMessageA(view.m_hWnd, LVM_GETNEXTITEM, row, LVNI_SELECTED))) {
        const BackupRecord* record = view.RecordAt(row);
        if (!record) {
            facts.allRecords = facts.allFiles = facts.oldVersionsLeft = false;
            break;
        }
        const bool folder = (record->flags & RF_DIRECTORY) != 0;
        if (folder)
            facts.allFiles = false;
        if ((record->flags & RF_CORRUPTED) || (!folder && record->versionCount < 2))
            facts.oldVersionsLeft = false;
    }
    return facts;
}

bool IsFolder(const BackupRecord* record)
{
    return record && (record->flags & RF_DIRECTORY);
}

bool IsFile(const BackupRecord* record)
{
    return record && !(record->flags & RF_DIRECTORY);
}

const UINT kViewCommands[] = {
    ID_EXPANDED_VIEW, ID_OPEN_FOLDER, ID_OPEN_ORIGINAL, ID_SIMILAR_NAME_SEARCH, ID_BACK,
    ID_COMPARE, ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS, ID_RESTORE_LATEST_REVISION,
    ID_BACKUP_SELECTED, ID_CLEAR_ALL_ACTIVITY, ID_CLEAR_SELECTED_ACTIVITY, ID_REFRESH,
    ID_SELECT_ALL, ID_CONTEXT_MENU,
};

// Whether the command's rule holds; checked receives its check mark.
bool CommandEnabled(const CActiveView& view, UINT id, int* checked)
{
    const bool busy = EngineBusyForRequests();
    const int kind = view.GetKind();
    *checked = 0;
    switch (id) {
    case ID_SELECT_ALL:
    case ID_CONTEXT_MENU:
        return true;
    case ID_EXPANDED_VIEW:
        *checked = view.NamesOnly() ? 0 : 1;
        return kind == LIST_BACKED_UP && !busy;
    case ID_REFRESH:
        return !busy && (kind == LIST_ACTIVITY || kind == LIST_BACKED_UP);
    case ID_CLEAR_ALL_ACTIVITY:
        return !busy && kind == LIST_ACTIVITY && view.RowCount() > 0;
    case ID_BACK: {
        CBackupEngine* engine = TheEngine();
        return kind == LIST_BACKED_UP && !busy && engine && engine->GetBrowseFolderRecord() != nullptr;
    }
    default:
        break;
    }
    const SelectionFacts facts = FactsOf(view);
    switch (id) {
    case ID_OPEN_FOLDER:
        return !busy && IsFolder(facts.single);
    case ID_OPEN_ORIGINAL:
        return IsFile(facts.single);
    case ID_SIMILAR_NAME_SEARCH:
        return !busy && facts.single;
    case ID_COMPARE:
    case ID_DELETE_SELECTED:
    case ID_RESTORE_LATEST_REVISION:
        return !busy && facts.allRecords;
    case ID_DELETE_OLD_REVISIONS:
        return !busy && facts.oldVersionsLeft;
    case ID_BACKUP_SELECTED:
        return !busy && facts.allFiles;
    case ID_CLEAR_SELECTED_ACTIVITY:
        return !busy && kind == LIST_ACTIVITY && facts.selected > 0;
    default:
        return false;
    }
}

}  // namespace

bool CActiveView::IsViewCommand(UINT id) const
{
    for (UINT command : kViewCommands)
        if (command == id)
            return true;
    return false;
}

void CActiveView::UpdateViewCommand(UINT id, CCmdUI* cmdUI)
{
    int checked = 0;
    cmdUI->Enable(CommandEnabled(*this, id, &checked) ? TRUE : FALSE);
    cmdUI->SetCheck(checked);
}

void CActiveView::RunViewCommand(UINT id)
{
    int checked = 0;
    if (!CommandEnabled(*this, id, &checked))
        return;
    CBackupEngine* engine = TheEngine();
    const uint32_t selected = static_cast<uint32_t>(SelectedCount());
    switch (id) {
    case ID_EXPANDED_VIEW:
        if (engine)
            ShowFolder(engine->GetBrowseFolderRecord(), !m_namesOnly, m_sortKey);
        break;
    case ID_OPEN_FOLDER:
        OpenBackedUpFilesView(GetSingleSelection(), m_namesOnly, m_sortKey);
        break;
    case ID_OPEN_ORIGINAL:
        OpenOriginalFile(GetSingleSelection());
        break;
    case ID_SIMILAR_NAME_SEARCH:
        OpenSimilarNamesView(GetSingleSelection());
        break;
    case ID_BACK:
        if (engine)
            ShowFolder(engine->GetParentFolderRecord(), m_namesOnly, m_sortKey);
        break;
    case ID_COMPARE:
        StartCompareListSequence(m_hWnd, selected, true);
        break;
    case ID_DELETE_SELECTED:
        StartDeleteListSequence(m_hWnd, selected);
        break;
    case ID_DELETE_OLD_REVISIONS:
        StartDeleteOldVersionsListSequence(m_hWnd, selected);
        break;
    case ID_RESTORE_LATEST_REVISION:
        // The latest versions go back to their original places, the checks offered first.
        StartRestoreListSequence(m_hWnd, selected, true, false, 0, nullptr);
        break;
    case ID_BACKUP_SELECTED:
        BackupSelected();
        break;
    case ID_CLEAR_ALL_ACTIVITY:
        StartClearActivitySequence(nullptr, 1);
        break;
    case ID_CLEAR_SELECTED_ACTIVITY:
        StartClearActivitySequence(m_hWnd, selected);
        break;
    case ID_REFRESH:
        if (GetKind() == LIST_ACTIVITY)
            (void)StartClearActivity(nullptr, false);  // drops the entries already backed up
        else if (engine)
            ShowFolder(engine->GetBrowseFolderRecord(), m_namesOnly, m_sortKey);
        break;
    case ID_SELECT_ALL:
        SelectAllRows();
        break;
    case ID_CONTEXT_MENU:
        ShowContextMenu();
        break;
    default:
        break;
    }
}

BOOL CActiveView::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    // A hidden store view is never the active view; its rows are not the user's selection.
    if (!m_storeView && RouteItemDialogCommand(this, id, code, cmdUI))
        return TRUE;
    if (!m_storeView && IsViewCommand(id)) {
        if (code == CN_UPDATE_COMMAND_UI && cmdUI) {
            UpdateViewCommand(id, cmdUI);
            return TRUE;
        }
        if (code == CN_COMMAND) {
            RunViewCommand(id);
            return TRUE;
        }
    }
    return CListView::OnCmdMsg(id, code, cmdUI);
}

void CActiveView::SelectAllRows()
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    ::SendMessageA(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

UINT CActiveView::ContextMenuId() const
{
    const BackupRecord* single = GetSingleSelection();
    if (IsFolder(single))
        return IDR_CONTEXT_FOLDER;
    if (single)
        return IDR_CONTEXT_FILE;
    return IDR_CONTEXT_SELECTION;
}

void CActiveView::ShowContextMenu()
{
    CMainFrame* frame = TheMainFrame();
    if (!frame)
        return;
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(ContextMenuId()));
    if (!menu)
        return;
    // Owned by the main window, so that the items are updated and their commands routed to the
    // active view through the frame.
    const DWORD position = ::GetMessagePos();
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN | TPM_RIGHTBUTTON, static_cast<short>(LOWORD(position)),
                     static_cast<short>(HIWORD(position)), 0, frame->m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CActiveView::OnOpenRow()
{
    const BackupRecord* single = GetSingleSelection();
    if (IsFolder(single)) {
        OpenBackedUpFilesView(single, m_namesOnly, m_sortKey);
        return;
    }
    // A file shows its properties (the item dialogs' command, routed through the frame).
    if (single) {
        if (CMainFrame* frame = TheMainFrame())
            frame->SendMessage(WM_COMMAND, ID_FILE_PROPERTIES, 0);
    }
}
