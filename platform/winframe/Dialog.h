// CDialog: a dialog from a template of the program's resources, modal (DoModal) or modeless
// (Create). Its messages go through WindowProc like any window's; WM_COMMAND is routed through
// OnCommand/OnCmdMsg, where IDOK and IDCANCEL call OnOK and OnCancel. Values move between
// members and controls through DoDataExchange with the DDX_ helpers.
#pragma once

#include <windows.h>

#include <string>

#include "Wnd.h"

class CDialog;

// One exchange of values between a dialog's members and its controls.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;   // TRUE: controls to members
    BOOL m_bFailed = FALSE;    // a control held a value that its member cannot take
    int m_nFailedId = 0;

    // The control of an id (the one a failure points at).
    HWND PrepareCtrl(int id);
    // Marks the exchange failed: the control gets the focus and its text is selected.
    void Fail(int id);
};

// Edit controls: texts, and numbers (decimal; a value that is not a number, or out of range,
// fails the exchange and leaves the member unchanged).
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
// Check boxes: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE.
void DDX_Check(CDataExchange* dx, int id, int& value);
// A group of radio buttons from the one with this id (WS_GROUP) to the next group: the index
// of the checked one, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Combo boxes: the index of the selection, -1 for none.
void DDX_CBIndex(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    // Runs the dialog modally: its owner (the parent's top-level window, or the main window) is
    // disabled meanwhile and the dialog counts as modal (CWinApp::IsModalDialogUp). The value
    // given to EndDialog, or -1 when the template cannot be made.
    virtual INT_PTR DoModal();
    // A modeless dialog; FALSE when the template cannot be made (the object is not deleted).
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL IsModal() const { return m_modal; }

    // WM_INITDIALOG: the base fills the controls (UpdateData(FALSE)). TRUE: the system sets the
    // focus.
    virtual BOOL OnInitDialog();
    // IDOK: the base takes the values (UpdateData(TRUE)) and ends with IDOK when they are valid.
    virtual void OnOK();
    // IDCANCEL: the base ends with IDCANCEL.
    virtual void OnCancel();
    // Ends a modal dialog with a result; destroys a modeless one.
    void EndDialog(int result);
    virtual void DoDataExchange(CDataExchange* dx);
    // save TRUE: controls to members. FALSE when a value failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void GotoDlgCtrl(HWND control) { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE); }
    void NextDlgCtrl() { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, FALSE); }
    void SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    // Dialog keys (Tab, Enter, Escape) of a modeless dialog.
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    // The window that owns the dialog: the parent's top-level window, else the main window.
    HWND OwnerWindow() const;

private:
    bool m_modal = false;
};
