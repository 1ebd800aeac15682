// CMoveFileDlg: takes a new path for one record in the backup storage and starts the move. Its
// OK and Similar name search buttons follow, every 300 ms, whether the engine could take a
// request now; the Similar name search results window can fill in the new path.
#pragma once

#include <string>

#include "AppDialogsBase.h"
#include "ItemDialogs.h"

struct BackupRecord;

class CMoveFileDlg : public CAppDialog {
public:
    explicit CMoveFileDlg(CWnd* parent);

    // Reloads the record's fields keeping what the user typed, or closes the dialog when it has
    // no record or the record is corrupted. False when the dialog closed.
    bool Refresh();
    // Enables OK and Similar name search as the engine, the record and the text allow.
    void UpdateButtons();
    // Takes a record's path as the new location.
    void SetNewLocation(const BackupRecord* record);
    // Stops the timer and destroys the window (the object goes with it).
    void Close();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void OnSimilarNameSearch();

    CItemIcon m_icon;
    std::string m_newLocation;
    std::string m_originalLocation;
};

// The rename-or-move dialog's timer.
constexpr UINT_PTR MOVE_DIALOG_TIMER = 123;
constexpr UINT MOVE_DIALOG_TIMER_MS = 300;
// Whether the engine could take an item request now and the record may be moved.
bool MoveAllowedFor(const BackupRecord* record);
