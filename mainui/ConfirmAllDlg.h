// CConfirmAllDlg: the restore question with five answers: Yes, Yes to all, No, No to all and
// Cancel. One instance per question lives for the whole program and remembers a "to all" answer
// from one question of the engine to the next, until it is armed again for the next restore.
#pragma once

#include <string>

#include "AppDialogsBase.h"

class CConfirmAllDlg : public CAppDialog {
public:
    CConfirmAllDlg();
    ~CConfirmAllDlg() override;

    // Prepares the next restore: the owner becomes the application's main window, the question
    // text is string textId, the icon the named icon resource (or the application icon when none
    // is named or it does not load); a remembered "to all" answer is forgotten.
    void Arm(UINT textId, bool toAllAllowed, const char* iconName = nullptr);
    // IDYES or IDNO (also for the "to all" buttons) or IDCANCEL. While a "to all" answer holds it
    // is given without asking. When the dialog cannot be shown the answer is IDNO: that file is
    // skipped and the restore goes on.
    int Ask(const WCHAR* path);
    // Sets the remembered answer and whether it holds for all further questions.
    void Preset(int answer, bool chosen);

    int RememberedAnswer() const { return m_answer; }
    bool ToAllChosen() const { return m_toAllChosen; }
    bool ToAllAllowed() const { return m_toAllAllowed; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Answer(int answer, bool toAll);
    void ReleaseIcon();

    std::string m_question;
    std::string m_path;
    HICON m_icon = nullptr;
    CWnd* m_owner = nullptr;
    bool m_toAllAllowed = false;
    bool m_toAllChosen = false;
    int m_answer = IDNO;
};
