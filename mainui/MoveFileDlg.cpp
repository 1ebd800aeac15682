#include "MoveFileDlg.h"

#include "BackupEngine.h"
#include "BackupRecord.h"
#include "FrameReports.h"
#include "ItemDialogIds.h"
#include "ItemDialogRules.h"
#include "ItemDialogs.h"
#include "ItemRoutines.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

constexpr UINT kHelpContext = 104;

// Whether the dialog that was open as `serial` is open still (a box it showed may have let its
// record leave and the dialog close).
bool StillOpen(uint32_t serial)
{
    return MoveFileDialog.dialog && MoveFileDialog.serial == serial;
}

}  // namespace

bool MoveAllowedFor(const BackupRecord* record)
{
    return !EngineBusyForRequests() && record && !(record->flags & RF_CORRUPTED);
}

CMoveFileDlg::CMoveFileDlg(CWnd* parent) : CAppDialog(IDD_MOVE_FILE, parent, kHelpContext, true)
{
}

void CMoveFileDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_MOVE_NEW_LOCATION, m_newLocation);
    DDX_Text(dx, IDC_ITEM_ORIGINAL, m_originalLocation);
}

BOOL CMoveFileDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    if (!Refresh())
        return FALSE;
    SetTimer(MOVE_DIALOG_TIMER, MOVE_DIALOG_TIMER_MS);
    PostMessage(WM_TIMER, MOVE_DIALOG_TIMER, 0);
    ::SetFocus(GetDlgItem(IDC_MOVE_NEW_LOCATION));
    return FALSE;
}

bool CMoveFileDlg::Refresh()
{
    const BackupRecord* record = MoveFileDialog.record;
    if (!record || (record->flags & RF_CORRUPTED)) {
        Close();
        return false;
    }
    // What the user typed stays.
    UpdateData(TRUE);
    m_originalLocation = DialogPath(record->path, record->length);
    if (m_newLocation.empty())
        m_newLocation = m_originalLocation;
    m_icon.ShowFor(m_hWnd, IDC_ITEM_ICON, record);
    UpdateData(FALSE);
    return true;
}

void CMoveFileDlg::UpdateButtons()
{
    if (!m_hWnd)
        return;
    const bool allowed = MoveAllowedFor(MoveFileDialog.record);
    const std::string typed = GetDlgItemText(IDC_MOVE_NEW_LOCATION);
    ::EnableWindow(GetDlgItem(IDC_MOVE_SIMILAR), allowed ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IDOK), allowed && MoveTextDiffers(typed, m_originalLocation) ? TRUE : FALSE);
}

void CMoveFileDlg::SetNewLocation(const BackupRecord* record)
{
    if (!record || !m_hWnd)
        return;
    m_newLocation = DialogPath(record->path, record->length);
    SetDlgItemText(IDC_MOVE_NEW_LOCATION, m_newLocation);
    UpdateButtons();
}

void CMoveFileDlg::OnOK()
{
    const BackupRecord* record = MoveFileDialog.record;
    if (!record || !MoveAllowedFor(record))
        return;
    UpdateData(TRUE);
    const bool folder = (record->flags & RF_DIRECTORY) != 0;
    const uint32_t serial = MoveFileDialog.serial;
    switch (CheckNewLocation(m_newLocation, m_originalLocation, folder)) {
    case NewLocationVerdict::Ignore:
        return;
    case NewLocationVerdict::Refuse:
        ShowErrorBox(LoadText(IDS_ERR_BAD_NEW_LOCATION));
        if (StillOpen(serial))
            ::SetFocus(GetDlgItem(IDC_MOVE_NEW_LOCATION));
        return;
    case NewLocationVerdict::Accept:
        break;
    }
    const std::string newPath = LocationForMove(m_newLocation);
    // The questions of the move run message loops: the dialog can close meanwhile.
    (void)StartMove(record, newPath, true);
    if (StillOpen(serial))
        MoveFileDialog.dialog->Close();
}

void CMoveFileDlg::OnCancel()
{
    Close();
}

void CMoveFileDlg::Close()
{
    if (!m_hWnd)
        return;
    KillTimer(MOVE_DIALOG_TIMER);
    DestroyWindow();
}

void CMoveFileDlg::OnSimilarNameSearch()
{
    const BackupRecord* record = MoveFileDialog.record;
    if (!MoveAllowedFor(record))
        return;
    // The new search closes the item dialogs of its window's records, this one among them
    // when it was opened from there: nothing touches the dialog after this call.
    OpenSimilarNamesView(record);
}

BOOL CMoveFileDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_MOVE_SIMILAR && code == BN_CLICKED) {
        OnSimilarNameSearch();
        return TRUE;
    }
    if (id == IDC_MOVE_NEW_LOCATION && code == EN_CHANGE) {
        UpdateButtons();
        return TRUE;
    }
    return CAppDialog::OnCommand(wParam, lParam);
}

LRESULT CMoveFileDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == MOVE_DIALOG_TIMER) {
        UpdateButtons();
        return 0;
    }
    return CAppDialog::WindowProc(message, wParam, lParam);
}

void CMoveFileDlg::PostNcDestroy()
{
    if (MoveFileDialog.dialog == this) {
        MoveFileDialog.dialog = nullptr;
        MoveFileDialog.record = nullptr;
        MoveFileDialog.view = nullptr;
    }
    delete this;
}
