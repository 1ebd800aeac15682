// The wizard's main dialog, the application's main window: typical or custom setup, the About
// box from its system menu, the notices of the repair switches, and the answer to the instance
// probe of a second Pelandra (it comes to the front and replies with the message's identifier).
#pragma once

#include "DibPicture.h"
#include "WizardDialog.h"

// The About box: product name and version, OK closes it.
class CWizardAboutDlg : public CDialog {
public:
    CWizardAboutDlg();
};

// The notice (string id) of the command word when it is one of the five "/Wrong" switches, else 0.
UINT WrongSwitchNotice();

class CWizardMainDlg : public CWizardDialog {
public:
    CWizardMainDlg();
    ~CWizardMainDlg() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The typical path and the custom sheet come with their own dialogs; until then Next stays.
    void OnNext() override {}

private:
    void AddAboutItem();

    CDibPicture m_picture;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
};
