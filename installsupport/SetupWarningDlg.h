// The warning that Tessarom is running, shown by LookForTessarom: OK ends it with IDOK (stop the
// setup), Cancel, Escape or a close with IDCANCEL (go on with the setup).
#pragma once

#include "MiskovarResourceIds.h"
#include "winframe/Dialog.h"

class CSetupWarningDlg : public CDialog {
public:
    CSetupWarningDlg() : CDialog(IDD_SETUP_WARNING) {}
};
