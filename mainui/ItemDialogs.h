// The report windows' two item dialogs, each tied to one engine record and to the report view it
// was opened from: the file-properties dialog (CFilePropertiesDlg) and the rename-or-move dialog
// (CMoveFileDlg). At most one of each exists; its object, record and view are process-wide and
// cleared when its window is finally gone. The frame refreshes a dialog when its record changes
// and closes it when the record leaves its list; a new listing in its view, the view's end and
// the program's end close it too.
#pragma once

#include <windows.h>

#include <cstdint>

class CActiveView;
class CCmdUI;
class CFilePropertiesDlg;
class CMoveFileDlg;
struct BackupRecord;

struct FilePropertiesDialogState {
    CFilePropertiesDlg* dialog = nullptr;
    const BackupRecord* record = nullptr;
    CActiveView* view = nullptr;
};
struct MoveFileDialogState {
    CMoveFileDlg* dialog = nullptr;
    const BackupRecord* record = nullptr;
    CActiveView* view = nullptr;
    // Counts the dialogs opened, so that code that ran a message box can tell whether the dialog
    // it started from is still the one open.
    uint32_t serial = 0;
};
extern FilePropertiesDialogState FilePropertiesDialog;
extern MoveFileDialogState MoveFileDialog;

// The shell icon of a record (its latest stored version, or its original), shown in a dialog's
// icon control and owned here: the icon shown before is released when another replaces it.
class CItemIcon {
public:
    CItemIcon() = default;
    ~CItemIcon();
    CItemIcon(const CItemIcon&) = delete;
    CItemIcon& operator=(const CItemIcon&) = delete;

    void ShowFor(HWND dialog, int controlId, const BackupRecord* record);

private:
    HICON m_icon = nullptr;
};

// Opens the file-properties dialog for a file record of a view, unless one is open; false when
// nothing was opened.
bool OpenFilePropertiesDialog(CActiveView* view, const BackupRecord* record);
// Opens the rename-or-move dialog for a record (not while busy, not for a corrupted record),
// closing an open one first; false when nothing was opened.
bool OpenMoveFileDialog(CActiveView* view, const BackupRecord* record);
// Destroys the file-properties dialog and closes the rename-or-move dialog (program end).
void CloseAllItemDialogs();
// A row of the Similar name search results window got the selected state: an open
// rename-or-move dialog takes the path of the view's single selected record.
void OnSimilarRowSelected(CActiveView* view);

// The view's part of the item-dialog commands: its openers (32788, 32811, 32781) and the
// commands of the file-properties dialog's Actions menu, which act on that dialog's record.
// TRUE when the id is one of them (handled or updated).
BOOL RouteItemDialogCommand(CActiveView* view, UINT id, int code, CCmdUI* cmdUI);
