// CUnavailableMediaDlg: the question the engine asks when the backup location cannot be reached:
// try again (1), log changed files until the location is back (3; also after choosing a new
// location in the setup wizard) or stop backing up (4).
#pragma once

#include "AppDialogsBase.h"

class CBackupSettings;

// Results, which are the engine's reply to the question.
enum : int {
    MEDIA_TRY_AGAIN = 1,
    MEDIA_LOG = 3,
    MEDIA_STOP = 4,
};

class CUnavailableMediaDlg : public CAppDialog {
public:
    CUnavailableMediaDlg(CWnd* parent, CBackupSettings& settings);

    // Runs the dialog modally. When it cannot be shown the engine logs (3): answering "try
    // again" would only bring the same question back at once.
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Escape and closing only beep: one of the four choices must be made.
    void OnCancel() override;

private:
    CBackupSettings& m_settings;
};
