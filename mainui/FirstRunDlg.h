// CFirstRunDlg: the greeting after the first database read of an empty storage, offering the
// Backup Wizard for the files that already exist.
#pragma once

#include "AppDialogsBase.h"

// Results besides the Backup Wizard command (ID 32833), which the caller then posts.
enum : int {
    FIRST_RUN_CONTINUE = IDCANCEL,
};

class CFirstRunDlg : public CAppDialog {
public:
    explicit CFirstRunDlg(CWnd* parent);

    // Runs the dialog modally: 2 (Continue) or the Backup Wizard command. A dialog that cannot
    // be shown counts as Continue.
    INT_PTR DoModal() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
