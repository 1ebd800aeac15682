// CAppDialog: the base of the main program's small dialogs. Each answers F1 (WM_HELP) with a
// fixed context of the help file, and most also their Help button.
#pragma once

#include <windows.h>

#include <string>

#include "winframe/WinFrame.h"

class CAppDialog : public CDialog {
public:
    // helpButton: the dialog's own Help button (ID_HELP_CONTENTS) opens the context too; without
    // it the owner's help command applies.
    CAppDialog(UINT templateId, CWnd* parent, UINT helpContext, bool helpButton);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT HelpContext() const { return m_helpContext; }

private:
    UINT m_helpContext;
    bool m_helpButton;
};

class CBackupSettings;

// A backup location as the dialogs show it: with "\" at the end.
std::string LocationWithBackslash(const char* location);

// Writes one key of [General] into the configuration file at once (the main program writes only
// the keys its dialogs change).
void WriteGeneralKey(const CBackupSettings& settings, const char* key, const std::string& value);

// The string-table text formatId (a printf format of our own string table) filled in.
std::string FormatStringText(UINT formatId, ...);

// The application's main window, or none (a test process, or before the frame exists).
CWnd* AppMainWindow();
