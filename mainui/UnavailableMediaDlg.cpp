#include "UnavailableMediaDlg.h"

#include "AppDialogIds.h"
#include "BackupSettings.h"

namespace {
constexpr UINT kHelpContext = 107;
}

CUnavailableMediaDlg::CUnavailableMediaDlg(CWnd* parent, CBackupSettings& settings)
    : CAppDialog(IDD_UNAVAILABLE_MEDIA, parent, kHelpContext, true), m_settings(settings)
{
}

INT_PTR CUnavailableMediaDlg::DoModal()
{
    INT_PTR result = CAppDialog::DoModal();
    return result == -1 ? INT_PTR(MEDIA_LOG) : result;
}

BOOL CUnavailableMediaDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    SetDlgItemText(IDC_MEDIA_LOCATION, LocationWithBackslash(m_settings.BackupLocation));
    return TRUE;
}

BOOL CUnavailableMediaDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_MEDIA_RETRY:
            EndDialog(MEDIA_TRY_AGAIN);
            return TRUE;
        case IDC_MEDIA_NEW:
            // Not waited for, and a failed start is not reported: the engine logs until the
            // setup wizard announces the new location.
            m_settings.LaunchPelandraNewLocation();
            EndDialog(MEDIA_LOG);
            return TRUE;
        case IDC_MEDIA_LOG:
            EndDialog(MEDIA_LOG);
            return TRUE;
        case IDC_MEDIA_STOP:
            EndDialog(MEDIA_STOP);
            return TRUE;
        default:
            break;
        }
    }
    return CAppDialog::OnCommand(wParam, lParam);
}

void CUnavailableMediaDlg::OnCancel()
{
    MessageBeep(MB_OK);
}
