// CFilePropertiesDlg: the details of one record and of its stored versions, one at a time, and
// the record's commands in its Actions menu. Modeless; refreshed in place when the record
// changes, keeping the chosen version while the record still has it.
#pragma once

#include <string>

#include "AppDialogsBase.h"
#include "ItemDialogs.h"

struct BackupRecord;

class CFilePropertiesDlg : public CAppDialog {
public:
    explicit CFilePropertiesDlg(CWnd* parent);

    // Reloads every field from the dialog's record (nothing without one).
    void Refresh();
    // Reloads the fields of the version chosen in the list.
    void ShowVersion();
    // The version chosen in the list (0 the latest), -1 for none.
    int SelectedVersion() const;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void ShowActionsMenu();

    CItemIcon m_icon;
    std::string m_versionLocation;
    std::string m_versionTime;
    std::string m_originalLocation;
    std::string m_fileState;
    std::string m_totalSize;
    std::string m_versionSize;
    std::string m_versionCount;
};
