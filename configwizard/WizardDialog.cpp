#include "WizardDialog.h"

#include "CommandWords.h"
#include "PelandraIds.h"
#include "ProfileFile.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

bool ConfirmWizardCancel()
{
    if (!InstallationMode())
        return true;
    if (ShowWizardMessage(IDS_CONFIRM_ABORT_INSTALL, IDS_CAPTION_WARNING, MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    WizardState& w = TheWizard();
    // The installation script reads this; a plain write, so the run does not count as a change.
    WriteProfileText("General", "AbortInstallation", "1", w.ConfigFilePath);
    w.KeepConfigOnCancel = true;
    return true;
}

void CWizardDialog::OnCancel()
{
    if (ConfirmWizardCancel())
        EndDialog(WIZARD_CANCELLED);
}

void CWizardDialog::RunFollowing(CDialog& following)
{
    ShowWindow(SW_HIDE);
    const INT_PTR result = following.DoModal();
    if (result == WIZARD_BACK) {
        ShowWindow(SW_SHOW);
        RedrawWindow();
        return;
    }
    EndDialog(static_cast<int>(result));
}

BOOL CWizardDialog::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (code == CN_COMMAND) {
        switch (id) {
        case IDC_WIZARD_NEXT:
            OnNext();
            return TRUE;
        case IDC_WIZARD_BACK:
            EndDialog(WIZARD_BACK);
            return TRUE;
        case IDC_WIZARD_CANCEL:
            OnCancel();
            return TRUE;
        case IDC_WIZARD_HELP:
            OpenHelpContext(m_hWnd, m_helpContext);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCmdMsg(id, code, cmdUI);
}

LRESULT CWizardDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP) {
        OpenHelpContext(m_hWnd, m_helpContext);
        return TRUE;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
