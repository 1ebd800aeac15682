#include "SetupDetectedDlg.h"

#include "AppDialogIds.h"
#include "BackupSettings.h"
#include "ResourceIds.h"

namespace {
constexpr UINT kHelpContext = 121;
}

CSetupDetectedDlg::CSetupDetectedDlg(CWnd* parent, CBackupSettings& settings)
    : CAppDialog(IDD_SETUP_DETECTED, parent, kHelpContext, true), m_settings(settings)
{
}

BOOL CSetupDetectedDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    SetDlgItemText(IDC_SETUP_PATH, m_path);
    CheckDlgButton(IDC_SETUP_DETECTION, m_settings.SetupDetection ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CSetupDetectedDlg::OnOK()
{
    int detection = IsDlgButtonChecked(IDC_SETUP_DETECTION) == BST_CHECKED ? 1 : 0;
    EndDialog(IDOK);
    if (detection != m_settings.SetupDetection) {
        m_settings.SetupDetection = detection;
        WriteGeneralKey(m_settings, "SetupDetection", FormatStringText(IDS_FMT_SETUP_DETECTION, detection));
    }
}
