// CStoragePropertiesDlg: the backup storage summary (command "Summary"): location, storage size,
// its limits, the number of files stored and the database size. Its Setup Wizard button ends it
// and posts the setup wizard command to the main window.
#pragma once

#include <string>

#include "AppDialogsBase.h"

class CBackupEngine;
class CBackupSettings;

// The six texts of the summary.
struct StorageSummaryTexts {
    std::string location;
    std::string storageSize;
    std::string maximumSize;
    std::string freeSpaceToLeave;
    std::string filesStored;
    std::string databaseSize;
};

// The summary of an engine's counters (none: all zero) and the configured limits.
StorageSummaryTexts MakeStorageSummary(const CBackupEngine* engine, const CBackupSettings& settings);

class CStoragePropertiesDlg : public CAppDialog {
public:
    CStoragePropertiesDlg(CWnd* parent, const CBackupEngine* engine, const CBackupSettings& settings);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CBackupEngine* m_engine;
    const CBackupSettings& m_settings;
};
