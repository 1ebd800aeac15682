// CDiskInfoProgressDlg: the modeless dialog shown while the configuration start-up surveys the
// drives; while it is up the survey steps its bar.
#pragma once

#include "winframe/WinFrame.h"

class CDiskInfoProgressDlg : public CDialog {
public:
    CDiskInfoProgressDlg() = default;
    ~CDiskInfoProgressDlg() override { Close(); }

    // Creates and shows the dialog and hands its bar to the drive survey; false when it could
    // not be made (the start-up goes on without it).
    bool Open();
    // Takes the bar back from the survey and destroys the dialog.
    void Close();
};

// The dialog while it is shown, else null.
CDiskInfoProgressDlg* TheDiskInfoProgressDlg();
