// The rules every dialog of the wizard's chain follows: Next (and Enter) does the dialog's
// work, Back ends it with WIZARD_BACK, Cancel (and Escape) ends it with WIZARD_CANCELLED after
// the installation-mode confirmation, Help (and F1) opens the help file at the dialog's context.
#pragma once

#include "winframe/WinFrame.h"

// Modal results of the chained dialogs.
enum : int {
    WIZARD_FINISHED = 0,
    WIZARD_BACK = 1,
    WIZARD_CANCELLED = 2,
};

class CWizardDialog : public CDialog {
public:
    CWizardDialog(UINT templateId, UINT helpContext, CWnd* parent = nullptr)
        : CDialog(templateId, parent), m_helpContext(helpContext)
    {
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    void OnOK() override { OnNext(); }
    void OnCancel() override;

    UINT HelpContext() const { return m_helpContext; }

protected:
    // The dialog's work on Next; the base does nothing.
    virtual void OnNext() {}
    // Hides this dialog and runs the following one modally: on WIZARD_BACK this dialog shows
    // itself again and stays open, on any other result it ends with that result.
    void RunFollowing(CDialog& following);

private:
    UINT m_helpContext;
};

// Cancel of any chained dialog: false when the user chose to stay (installation mode, answered
// No); in installation mode Yes writes [General] AbortInstallation "1" with the plain write and
// keeps the configuration on cancel.
bool ConfirmWizardCancel();
