// CReadErrorDlg: tells that a file could not be read for its backup; its check box stops all
// further such notices ([General] ShowReadAccessErrors, written at once).
#pragma once

#include <string>

#include "AppDialogsBase.h"

class CBackupSettings;

class CReadErrorDlg : public CAppDialog {
public:
    CReadErrorDlg(CWnd* parent, const char* path, CBackupSettings& settings);

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_path;
    CBackupSettings& m_settings;
};
