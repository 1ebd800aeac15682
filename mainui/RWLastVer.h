// CRWLastVer: the version walk of the Restore Wizard. Each time the page becomes active it
// starts again from the first selected file with every file back at its latest version, and
// shows one file with two or more versions at a time; files with one version are passed
// without showing (the counters and the progress bar still advance). Picking a row chooses that
// version for the file and goes on; after the last selected file the page presses Next itself.
#pragma once

#include <string>

#include "RestoreWizardPage.h"

struct BackupRecord;

class CRWLastVer : public CRestoreWizardPage {
public:
    explicit CRWLastVer(CRestoreWizard* wizard);

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void ShowNextFile();
    void RestoreSelectedVersion();

    // The Time and Size texts of a stored version ("Unavailable" twice when it is missing).
    struct VersionTexts {
        std::string time;
        std::string size;
    };
    static VersionTexts GetVersionTexts(const WCHAR* path);

    const BackupRecord* CurrentRecord() const { return m_current; }
    DWORD FilesLeft() const { return m_left; }
    DWORD Total() const { return m_total; }

    // Data-exchange members.
    std::string m_currentFile;
    std::string m_leftText;
    std::string m_percentText;
    std::string m_totalText;

private:
    void EnableFileControls(bool enable);
    void AddVersionRows(const BackupRecord* record);

    CListCtrl m_versions;
    CProgressCtrl m_progress;
    CImageList m_versionImages;
    DWORD m_left = 0;
    DWORD m_total = 0;
    const BackupRecord* m_current = nullptr;
};
