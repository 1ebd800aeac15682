// CPropertySheet and CPropertyPage: a property sheet in wizard mode whose pages are dialogs of
// the program's resources. The sheet window and each page window become objects of ours, so
// their messages go through WindowProc like any window's; the sheet's notifications reach the
// page as virtual handlers:
//   OnSetActive     the page is shown (FALSE: skip it)
//   OnKillActive    the page is left (FALSE: keep it)
//   OnWizardBack,
//   OnWizardNext    0 the neighbouring page, -1 stay, or the dialog id of the page to go to
//   OnWizardFinish  FALSE keeps the sheet open
//   OnCancel        the sheet is cancelled (every page that was created hears it)
//   OnHelp          the Help button, and F1 inside the page
// The modal run gives ID_WIZFINISH after Finish and IDCANCEL otherwise.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <vector>

#include "Dialog.h"

// The modal result of a wizard that ended with Finish.
constexpr INT_PTR ID_WIZFINISH = 12325;

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    // helpContext 0: the page has no help (its Help button stays disabled).
    explicit CPropertyPage(UINT templateId, UINT helpContext = 0);

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    void OnCancel() override;
    virtual void OnHelp();
    // OK and Cancel belong to the sheet: Enter and Escape inside a page do nothing here.
    void OnOK() override {}

    UINT HelpContext() const { return m_helpContext; }
    // The sheet this page was added to (none before).
    CPropertySheet* GetSheet() const { return m_sheet; }
    // Posts PSM_SETWIZBUTTONS (PSWIZB_BACK, PSWIZB_NEXT, PSWIZB_FINISH) to the sheet.
    void SetWizardButtons(DWORD flags) const;
    // TRUE after the page's window was made in this run.
    bool WasCreated() const { return m_created; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    friend class CPropertySheet;
    static INT_PTR CALLBACK PageDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The answer to a notification of the sheet; FALSE for one it does not know.
    BOOL HandleSheetNotify(const NMHDR* header, LRESULT* result);

    UINT m_helpContext;
    CPropertySheet* m_sheet = nullptr;
    bool m_created = false;
    bool m_firstSetActive = true;
    bool m_cancelled = false;
};

class CPropertySheet : public CWnd {
public:
    // captionId: string-table text of the sheet's caption. flags: PSH_WIZARD, PSH_HASHELP, ...
    CPropertySheet(UINT captionId, CWnd* parent, DWORD flags);

    // Pages in the order they are shown; the sheet does not own them.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages[static_cast<size_t>(index)]; }

    // Runs the sheet modally; ID_WIZFINISH after Finish, IDCANCEL after Cancel or close, -1
    // when the sheet cannot be made.
    virtual INT_PTR DoModal();

    void SetWizardButtons(DWORD flags) const { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags)); }
    // Presses a button (PSBTN_NEXT, PSBTN_BACK, PSBTN_FINISH, PSBTN_CANCEL) now.
    void PressButton(int button) const { SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button)); }
    // The page window now shown.
    HWND GetCurrentPageWindow() const { return reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND)); }

    // WM_CREATE adds the system menu (closing is Cancel); the sheet comes up over its owner
    // (the middle of the screen while the owner is hidden); DM_SETDEFID for an id that is not
    // one of the sheet's own children is swallowed, so a page making its own button the
    // default does not change the sheet's buttons.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_captionId;
    CWnd* m_pParentWnd;
    DWORD m_flags;

private:
    friend class CPropertyPage;
    void CenterOnOwner();
    std::vector<CPropertyPage*> m_pages;
    bool m_finished = false;
};
