// CAboutDlg: the About box (command "About Tessarom").
#pragma once

#include "AppDialogsBase.h"

class CAboutDlg : public CAppDialog {
public:
    // Parent: the application's main window.
    CAboutDlg();
};
