// CSetupDetectedDlg: offers to suspend backups while a newly started setup program runs. OK (1)
// accepts; Cancel (2) declines. Its check box is [General] SetupDetection, written at once on OK.
#pragma once

#include <string>

#include "AppDialogsBase.h"

class CBackupSettings;

class CSetupDetectedDlg : public CAppDialog {
public:
    CSetupDetectedDlg(CWnd* parent, CBackupSettings& settings);

    // The setup program's path (ANSI), set before the dialog runs.
    void SetPath(const std::string& path) { m_path = path; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_path;
    CBackupSettings& m_settings;
};
