// CAppDialog: the base of the main program's small dialogs. Each answers F1 (WM_HELP) with a
// fixed context of the help file, and most also their Help button.
#pragma once

#include <windows.h>

#include "winframe/WinFrame.h"

class CAppDialog : public CDialog {
public:
    // helpButton: the dialog's own Help button (IDC_HELP_BUTTON) opens the context too; without
    // it the owner's help command applies.
    CAppDialog(UINT templateId, CWnd* parent, UINT helpContext, bool helpButton);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT HelpContext() const { return m_helpContext; }

protected:
    // The window text of one of the dialog's controls.
    void SetItemText(int id, const std::string& text);

private:
    UINT m_helpContext;
    bool m_helpButton;
};

// The application's main window, or none (a test process, or before the frame exists).
CWnd* AppMainWindow();
