#include "ReadErrorDlg.h"

#include "AppDialogIds.h"
#include "BackupSettings.h"
#include "ResourceIds.h"

namespace {
constexpr UINT kHelpContext = 101;
}

CReadErrorDlg::CReadErrorDlg(CWnd* parent, const char* path, CBackupSettings& settings)
    : CAppDialog(IDD_READ_ERROR, parent, kHelpContext, true),
      m_path(path ? path : ""),
      m_settings(settings)
{
}

BOOL CReadErrorDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    SetDlgItemText(IDC_READ_ERROR_PATH, m_path);
    CheckDlgButton(IDC_READ_ERROR_IGNORE, m_settings.ShowReadAccessErrors ? BST_UNCHECKED : BST_CHECKED);
    return TRUE;
}

void CReadErrorDlg::OnOK()
{
    int show = IsDlgButtonChecked(IDC_READ_ERROR_IGNORE) == BST_CHECKED ? 0 : 1;
    if (show != m_settings.ShowReadAccessErrors) {
        m_settings.ShowReadAccessErrors = show;
        WriteGeneralKey(m_settings, "ShowReadAccessErrors", FormatStringText(IDS_FMT_SHOW_READ_ERRORS, show));
    }
    EndDialog(IDOK);
}
