#include "RestoreWizard.h"

#include <shlobj.h>

#include "AppDialogsBase.h"
#include "BackupEngine.h"
#include "ResourceIds.h"
#include "RestoreWizardIds.h"
#include "TessaromApp.h"

// ---- the common part ----

CRestoreWizardPage::CRestoreWizardPage(UINT templateId, UINT helpContext, CRestoreWizard* wizard, bool sidePicture)
    : CPropertyPage(templateId, helpContext), m_wizard(wizard), m_sidePicture(sidePicture), m_picture(IDB_RESTORE_WIZARD)
{
}

BOOL CRestoreWizardPage::OnInitDialog()
{
    if (m_sidePicture)
        m_picture.SubclassDlgItem(IDC_RW_PICTURE, this);
    return CPropertyPage::OnInitDialog();
}

// ---- all files or chosen items ----

CRWGeneral::CRWGeneral(CRestoreWizard* wizard) : CRestoreWizardPage(IDD_RW_GENERAL, HELP_RW_GENERAL, wizard, true)
{
}

void CRWGeneral::DoDataExchange(CDataExchange* dx)
{
    DDX_Radio(dx, IDC_RW_ALL_FILES, m_radio);
}

BOOL CRWGeneral::OnInitDialog()
{
    m_radio = m_wizard->AllFiles ? 0 : 1;
    return CRestoreWizardPage::OnInitDialog();
}

BOOL CRWGeneral::OnSetActive()
{
    SetWizardButtons(PSWIZB_NEXT);
    return CRestoreWizardPage::OnSetActive();
}

LRESULT CRWGeneral::OnWizardNext()
{
    UpdateData(TRUE);
    return RestoreWizardNextTarget(IDD_RW_GENERAL, *m_wizard, m_radio);
}

// ---- the original places or another folder ----

CRWLocation::CRWLocation(CRestoreWizard* wizard)
    : CRestoreWizardPage(IDD_RW_LOCATION, HELP_RW_LOCATION, wizard, true)
{
}

void CRWLocation::DoDataExchange(CDataExchange* dx)
{
    DDX_Radio(dx, IDC_RW_ORIGINAL_PLACES, m_radio);
    DDX_Text(dx, IDC_RW_FOLDER, m_folder);
}

BOOL CRWLocation::OnInitDialog()
{
    m_radio = 0;
    CRestoreWizardPage::OnInitDialog();
    EnableFolder(false);
    return TRUE;
}

void CRWLocation::EnableFolder(bool enable)
{
    ::EnableWindow(GetDlgItem(IDC_RW_FOLDER), enable);
    ::EnableWindow(GetDlgItem(IDC_RW_BROWSE), enable);
}

BOOL CRWLocation::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CRestoreWizardPage::OnSetActive();
}

BOOL CRWLocation::OnKillActive()
{
    UpdateData(TRUE);
    if (ApplyLocationChoice(m_radio, m_folder, *m_wizard))
        return TRUE;
    MessageBeep(static_cast<UINT>(-1));
    GotoDlgCtrl(GetDlgItem(IDC_RW_FOLDER));
    return FALSE;
}

LRESULT CRWLocation::OnWizardBack()
{
    return RestoreWizardBackTarget(IDD_RW_LOCATION, *m_wizard);
}

LRESULT CRWLocation::OnWizardNext()
{
    return RestoreWizardNextTarget(IDD_RW_LOCATION, *m_wizard, 0);
}

BOOL CRWLocation::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_RW_ORIGINAL_PLACES:
            EnableFolder(false);
            return TRUE;
        case IDC_RW_OTHER_FOLDER:
            EnableFolder(true);
            GotoDlgCtrl(GetDlgItem(IDC_RW_FOLDER));
            return TRUE;
        case IDC_RW_BROWSE:
            OnBrowse();
            return TRUE;
        default:
            break;
        }
    }
    return CRestoreWizardPage::OnCommand(wParam, lParam);
}

void CRWLocation::OnBrowse()
{
    const FolderChoice choice = BrowseForFolder(m_hWnd, LoadText(IDS_BROWSE_RESTORE_FOLDER), BIF_RETURNONLYFSDIRS);
    if (!choice.picked)
        return;
    UpdateData(TRUE);
    // A pick without a file-system path is a computer of the network.
    m_folder = choice.hasPath ? choice.path : "\\\\" + choice.displayName;
    UpdateData(FALSE);
}

// ---- latest or picked versions ----

CRWVer::CRWVer(CRestoreWizard* wizard) : CRestoreWizardPage(IDD_RW_VERSION, HELP_RW_VERSION, wizard, true)
{
}

void CRWVer::DoDataExchange(CDataExchange* dx)
{
    DDX_Radio(dx, IDC_RW_LATEST, m_radio);
}

BOOL CRWVer::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CRestoreWizardPage::OnSetActive();
}

LRESULT CRWVer::OnWizardBack()
{
    return RestoreWizardBackTarget(IDD_RW_VERSION, *m_wizard);
}

LRESULT CRWVer::OnWizardNext()
{
    UpdateData(TRUE);
    const LRESULT target = RestoreWizardNextTarget(IDD_RW_VERSION, *m_wizard, m_radio);
    if (m_wizard->LatestVersion) {
        if (CBackupEngine* engine = TheEngine())
            engine->SetChosenVersion(nullptr, 0);
    }
    return target;
}

// ---- the summary ----

CRWFinish::CRWFinish(CRestoreWizard* wizard) : CRestoreWizardPage(IDD_RW_FINISH, HELP_RW_FINISH, wizard, true)
{
}

void CRWFinish::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_RW_COUNT, m_count);
    DDX_Text(dx, IDC_RW_TARGET, m_target);
    DDX_Text(dx, IDC_RW_VERSION_TEXT, m_version);
}

BOOL CRWFinish::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    m_target = m_wizard->OriginalLocation ? LoadText(IDS_ORIGINAL_DIRECTORY) : m_wizard->Destination;
    m_version = LoadText(m_wizard->LatestVersion ? IDS_LATEST_VERSION : IDS_USER_DEFINED_VERSION);
    m_count = m_wizard->AllFiles ? LoadText(IDS_ALL_FILES)
                                 : FormatStringText(IDS_FMT_COUNT, static_cast<unsigned long>(m_wizard->SelectedCount));
    UpdateData(FALSE);
    return CRestoreWizardPage::OnSetActive();
}

LRESULT CRWFinish::OnWizardBack()
{
    return RestoreWizardBackTarget(IDD_RW_FINISH, *m_wizard);
}

BOOL CRWFinish::OnWizardFinish()
{
    UpdateData(TRUE);
    return TRUE;
}

// ---- the sheet ----

CRestoreWizard::CRestoreWizard(CWnd* parent)
    : CPropertySheet(IDS_RESTORE_WIZARD_CAPTION, parent, PSH_WIZARD | PSH_HASHELP),
      m_general(this), m_selection(this), m_location(this), m_version(this), m_lastVersion(this), m_finish(this)
{
    AddPage(&m_general);
    AddPage(&m_selection);
    AddPage(&m_location);
    AddPage(&m_version);
    AddPage(&m_lastVersion);
    AddPage(&m_finish);
}
