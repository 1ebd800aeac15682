// The item dialogs' process-wide state, their openers, the frame's refresh and close of them,
// and the report view's commands that open them or act on the file-properties dialog's record.
#include "ItemDialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <new>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FileNameList.h"
#include "FilePropertiesDlg.h"
#include "FrameReports.h"
#include "ItemDialogIds.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "MoveFileDlg.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "UIState.h"

FilePropertiesDialogState FilePropertiesDialog;
MoveFileDialogState MoveFileDialog;

namespace {

bool IsFile(const BackupRecord* record)
{
    return record && !(record->flags & RF_DIRECTORY);
}

bool IsCorrupted(const BackupRecord* record)
{
    return record && (record->flags & RF_CORRUPTED);
}

// The record of the view's only selected row; none when no row or several rows are selected.
const BackupRecord* SingleSelection(const CActiveView* view)
{
    return view && view->m_hWnd ? view->GetSingleSelection() : nullptr;
}

void DestroyFilePropertiesDialog()
{
    if (CFilePropertiesDlg* dialog = FilePropertiesDialog.dialog)
        dialog->DestroyWindow();
}

void CloseMoveFileDialog()
{
    if (CMoveFileDlg* dialog = MoveFileDialog.dialog)
        dialog->Close();
}

// The record the Actions menu's commands act on: the open file-properties dialog's, or none
// when the dialog has lost it (the record can leave its list while the menu is open).
const BackupRecord* ActionsRecord()
{
    return FilePropertiesDialog.dialog ? FilePropertiesDialog.record : nullptr;
}

void PostOutOfMemory()
{
    if (CWnd* main = AppMainWindow())
        ::PostMessageA(main->m_hWnd, WM_ENGINE_ERROR, ERR_OUT_OF_MEMORY, 0);
}

// Backs one record's original up now, as "Backup selected file(s)" does for the selection.
void BackupRecordNow(const BackupRecord* record)
{
    CBackupEngine* engine = TheEngine();
    if (!engine || !IsFile(record))
        return;
    auto* names = new (std::nothrow) CFileNameList(nullptr, 0, 0, 1024);
    auto** lists = new (std::nothrow) CFileNameList*[1];
    if (!names || !lists) {
        delete names;
        delete[] lists;
        PostOutOfMemory();
        return;
    }
    // The list reports its own shortage.
    if (names->Append(ItemPathForBox(record).c_str(), 0) < 0) {
        delete names;
        delete[] lists;
        return;
    }
    lists[0] = names;
    if (engine->RequestBackupFiles(lists, 1) == REQUEST_QUEUED)
        return;  // the engine frees them
    delete names;
    delete[] lists;
    ShowErrorBox(LoadText(IDS_ERR_START_BACKUP_FILES));
}

void DeleteDialogRecord(const BackupRecord* record)
{
    if (AskAboutItem(record, IDS_ASK_DELETE_FILE) != IDYES)
        return;
    // The record may have left its list while the question was up.
    if (ActionsRecord() != record)
        return;
    StartDeleteItemSequence(record);
}

void DeleteOldVersionsOfDialogRecord(const BackupRecord* record)
{
    if (IsCorrupted(record))
        return;
    if (AskAboutItem(record, IDS_ASK_DELETE_OLD_VERSIONS_FILE) != IDYES || ActionsRecord() != record)
        return;
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestDeleteOldVersions(record) != REQUEST_QUEUED)
        ShowErrorBox(LoadText(IDS_ERR_START_DELETE_OLD_VERSIONS));
}

// ---- the commands' rules ----

bool IsItemDialogCommand(UINT id)
{
    switch (id) {
    case ID_FILE_PROPERTIES:
    case ID_RESTORE_OLD_REVISION:
    case ID_MOVE_OR_RENAME:
    case ID_ITEM_BACKUP_THIS_FILE:
    case ID_ITEM_OPEN_ORIGINAL:
    case ID_ITEM_COMPARE:
    case ID_ITEM_SIMILAR_NAME_SEARCH:
    case ID_ITEM_RESTORE_LATEST:
    case ID_ITEM_RESTORE_SELECTED_VERSION:
    case ID_ITEM_MOVE_OR_RENAME:
    case ID_ITEM_DELETE:
    case ID_ITEM_DELETE_OLD_REVISIONS:
        return true;
    default:
        return false;
    }
}

bool CommandEnabled(const CActiveView* view, UINT id)
{
    const bool busy = EngineBusyForRequests();
    const BackupRecord* record = ActionsRecord();
    switch (id) {
    case ID_FILE_PROPERTIES:
    case ID_RESTORE_OLD_REVISION:
        return !FilePropertiesDialog.dialog && IsFile(SingleSelection(view));
    case ID_MOVE_OR_RENAME: {
        const BackupRecord* single = SingleSelection(view);
        return !busy && single && !IsCorrupted(single);
    }
    case ID_ITEM_OPEN_ORIGINAL:
        return record != nullptr;
    case ID_ITEM_BACKUP_THIS_FILE:
    case ID_ITEM_COMPARE:
    case ID_ITEM_SIMILAR_NAME_SEARCH:
    case ID_ITEM_RESTORE_LATEST:
    case ID_ITEM_RESTORE_SELECTED_VERSION:
    case ID_ITEM_DELETE:
        return !busy && record;
    case ID_ITEM_MOVE_OR_RENAME:
        return !busy && record && !IsCorrupted(record);
    case ID_ITEM_DELETE_OLD_REVISIONS:
        return !busy && record && !IsCorrupted(record) &&
               ((record->flags & RF_DIRECTORY) || record->versionCount >= 2);
    default:
        return false;
    }
}

void RunCommand(CActiveView* view, UINT id)
{
    // Each command tests its rule again: it can also arrive by key, or after the dialog lost
    // its record while the menu was open.
    if (!CommandEnabled(view, id))
        return;
    const BackupRecord* record = ActionsRecord();
    switch (id) {
    case ID_FILE_PROPERTIES:
    case ID_RESTORE_OLD_REVISION:
        OpenFilePropertiesDialog(view, SingleSelection(view));
        break;
    case ID_MOVE_OR_RENAME:
        OpenMoveFileDialog(view, SingleSelection(view));
        break;
    case ID_ITEM_BACKUP_THIS_FILE:
        BackupRecordNow(record);
        break;
    case ID_ITEM_OPEN_ORIGINAL:
        OpenOriginalFile(record);
        break;
    case ID_ITEM_COMPARE:
        (void)StartCheckLocationsItem(record, true);
        break;
    case ID_ITEM_SIMILAR_NAME_SEARCH:
        OpenSimilarNamesView(record);
        break;
    case ID_ITEM_RESTORE_LATEST:
        (void)ConfirmAndRestoreItem(record, 0, true, 0, nullptr);
        break;
    case ID_ITEM_RESTORE_SELECTED_VERSION: {
        const int version = FilePropertiesDialog.dialog->SelectedVersion();
        (void)ConfirmAndRestoreItem(record, version < 0 ? 0 : version, true, 0, nullptr);
        break;
    }
    case ID_ITEM_MOVE_OR_RENAME:
        OpenMoveFileDialog(FilePropertiesDialog.view, record);
        break;
    case ID_ITEM_DELETE:
        DeleteDialogRecord(record);
        break;
    case ID_ITEM_DELETE_OLD_REVISIONS:
        DeleteOldVersionsOfDialogRecord(record);
        break;
    default:
        break;
    }
}

}  // namespace

// ---- the dialogs' icon ----

CItemIcon::~CItemIcon()
{
    if (m_icon)
        DestroyIcon(m_icon);
}

void CItemIcon::ShowFor(HWND dialog, int controlId, const BackupRecord* record)
{
    std::wstring latest;
    if (CBackupEngine* engine = TheEngine()) {
        const WCHAR* path = engine->GetVersionPath(record, 0);
        latest = path ? path : L"";
    }
    HICON icon = GetItemIcon(latest.c_str(), record, false, false).icon;
    ::SendDlgItemMessageA(dialog, controlId, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = icon;
}

// ---- openers ----

bool OpenFilePropertiesDialog(CActiveView* view, const BackupRecord* record)
{
    if (FilePropertiesDialog.dialog || !IsFile(record))
        return false;
    auto* dialog = new (std::nothrow) CFilePropertiesDlg(AppMainWindow());
    if (!dialog)
        return false;
    FilePropertiesDialog = {dialog, record, view};
    if (dialog->Create(IDD_FILE_PROPERTIES, AppMainWindow()))
        return true;
    FilePropertiesDialog = FilePropertiesDialogState{};
    delete dialog;
    return false;
}

bool OpenMoveFileDialog(CActiveView* view, const BackupRecord* record)
{
    if (EngineBusyForRequests() || !record || IsCorrupted(record))
        return false;
    CloseMoveFileDialog();
    auto* dialog = new (std::nothrow) CMoveFileDlg(AppMainWindow());
    if (!dialog)
        return false;
    MoveFileDialog.dialog = dialog;
    MoveFileDialog.record = record;
    MoveFileDialog.view = view;
    ++MoveFileDialog.serial;
    if (dialog->Create(IDD_MOVE_FILE, AppMainWindow()))
        return true;
    // A window that ended while it was made does not delete its object.
    if (MoveFileDialog.dialog == dialog) {
        MoveFileDialog.dialog = nullptr;
        MoveFileDialog.record = nullptr;
        MoveFileDialog.view = nullptr;
    }
    delete dialog;
    return false;
}

void CloseAllItemDialogs()
{
    DestroyFilePropertiesDialog();
    CloseMoveFileDialog();
}

// ---- the frame's and the views' call points ----

void RefreshItemDialogsFor(const BackupRecord* record)
{
    if (!record)
        return;
    if (FilePropertiesDialog.dialog && FilePropertiesDialog.record == record)
        FilePropertiesDialog.dialog->Refresh();
    if (MoveFileDialog.dialog && MoveFileDialog.record == record)
        (void)MoveFileDialog.dialog->Refresh();
}

void CloseItemDialogsFor(const BackupRecord* record)
{
    // The record is only compared: it may be freed already.
    if (!record)
        return;
    if (FilePropertiesDialog.dialog && FilePropertiesDialog.record == record)
        DestroyFilePropertiesDialog();
    if (MoveFileDialog.dialog && MoveFileDialog.record == record)
        CloseMoveFileDialog();
}

void CloseItemDialogsOfView(const CActiveView* view)
{
    if (!view)
        return;
    if (FilePropertiesDialog.dialog && FilePropertiesDialog.view == view)
        DestroyFilePropertiesDialog();
    if (MoveFileDialog.dialog && MoveFileDialog.view == view)
        CloseMoveFileDialog();
}

void OnSimilarRowSelected(CActiveView* view)
{
    if (!MoveFileDialog.dialog || !view || view->GetKind() != LIST_SIMILAR)
        return;
    if (const BackupRecord* single = SingleSelection(view))
        MoveFileDialog.dialog->SetNewLocation(single);
}

BOOL RouteItemDialogCommand(CActiveView* view, UINT id, int code, CCmdUI* cmdUI)
{
    if (!IsItemDialogCommand(id))
        return FALSE;
    if (code == CN_UPDATE_COMMAND_UI && cmdUI) {
        cmdUI->Enable(CommandEnabled(view, id) ? TRUE : FALSE);
        if (id == ID_FILE_PROPERTIES || id == ID_RESTORE_OLD_REVISION)
            cmdUI->SetCheck(FilePropertiesDialog.dialog ? 1 : 0);
        return TRUE;
    }
    if (code == CN_COMMAND) {
        RunCommand(view, id);
        return TRUE;
    }
    return FALSE;
}
