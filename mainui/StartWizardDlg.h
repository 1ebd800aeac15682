// CStartWizardDlg: the start wizard that greets the user who opens the main window, offering the
// Backup Wizard, the Restore Wizard, the setup wizard and the Current activity report. Dressed
// in the bitmap skin when "Panel" is there: its controls are then hidden and four painted items
// stand in for the buttons, whose enabled states still decide what may be chosen.
#pragma once

#include <windows.h>

#include "AppDialogsBase.h"

// The painted items (rows of the skinned content area, window coordinates).
constexpr int START_ITEM_COUNT = 4;
constexpr int START_ITEM_LEFT = 56;
constexpr int START_ITEM_RIGHT = 512;
constexpr int START_ITEM_HEIGHT = 48;
// The row at a window point, or -1.
[[nodiscard]] int StartWizardItemAt(POINT windowPoint);

class CStartWizardDlg : public CAppDialog {
public:
    explicit CStartWizardDlg(CWnd* parent);

    // Runs the dialog: the chosen item's command (32833, 32810, 32772, 32808), or 2 when it was
    // closed without a choice. Before a command it stores the check box in the ShowStartWizard
    // flag. -1 when the dialog cannot be made.
    INT_PTR DoModal() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool Skinned() const { return m_skinResult == 0; }

private:
    enum ItemState : int { ITEM_NORMAL = 0, ITEM_HOVERED = 1, ITEM_PRESSED = 2 };

    void RefreshButtons();
    void Choose(int buttonId);
    void PaintItems();
    // Sets every row's state (the given row to state, the others normal); repaints on a change.
    void SetItemStates(int row, int state);
    void OnItemMouse(UINT message, LPARAM lParam);

    int m_showAtStart = 1;  // the check box
    int m_skinResult = 1;   // 1 plain, 0 skinned
    UINT_PTR m_timerId = 0;
    int m_itemStates[START_ITEM_COUNT] = {};
};
