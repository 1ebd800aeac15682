// CRestoreWizard: the modal wizard that gathers what to restore: all files or chosen drives,
// folders and files; the original places or another folder; latest versions or versions picked
// file by file. It restores nothing itself: after Finish the frame reads AllFiles and Destination,
// and the selected files with their chosen versions lie in the engine's tree lists.
#pragma once

#include "winframe/WinFrame.h"

#include "RWLastVer.h"
#include "RWSelection.h"
#include "RestoreWizardPage.h"
#include "RestoreWizardRules.h"

// All files or chosen items.
class CRWGeneral : public CRestoreWizardPage {
public:
    explicit CRWGeneral(CRestoreWizard* wizard);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;

    int m_radio = 0;  // 0 all files, 1 chosen items
};

// The original places or another folder.
class CRWLocation : public CRestoreWizardPage {
public:
    explicit CRWLocation(CRestoreWizard* wizard);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnBrowse();

    int m_radio = -1;  // 0 original places, 1 another folder
    std::string m_folder;

private:
    void EnableFolder(bool enable);
};

// Latest versions or versions picked per file.
class CRWVer : public CRestoreWizardPage {
public:
    explicit CRWVer(CRestoreWizard* wizard);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;

    int m_radio = 0;  // 0 latest, 1 another version
};

// The summary.
class CRWFinish : public CRestoreWizardPage {
public:
    explicit CRWFinish(CRestoreWizard* wizard);
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;

    std::string m_count;
    std::string m_target;
    std::string m_version;
};

class CRestoreWizard : public CPropertySheet, public RestoreWizardFields {
public:
    explicit CRestoreWizard(CWnd* parent);

    CRWGeneral m_general;
    CRWSelection m_selection;
    CRWLocation m_location;
    CRWVer m_version;
    CRWLastVer m_lastVersion;
    CRWFinish m_finish;
};
