#include "Dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ModalState.h"
#include "Strings.h"
#include "WinApp.h"

namespace {

// The dialog manager's own procedure does nothing: the dialog's messages reach its object
// through the window's subclass, before the dialog manager sees them.
INT_PTR CALLBACK FrameworkDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A decimal number within [low, high], blanks around it allowed.
bool ParseInteger(const std::string& text, long long low, long long high, long long* value)
{
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t')
        ++start;
    if (*start == '\0' || (low >= 0 && *start == '-'))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (errno == ERANGE || end == start)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

template <typename Number>
void ExchangeNumber(CDataExchange* dx, int id, Number& value, long long low, long long high)
{
    HWND control = dx->m_bFailed ? nullptr : dx->PrepareCtrl(id);
    if (!control)
        return;
    if (!dx->m_bSaveAndValidate) {
        ::SetWindowTextA(control, std::to_string(value).c_str());
        return;
    }
    long long parsed = 0;
    if (ParseInteger(WindowTextOf(control), low, high, &parsed))
        value = static_cast<Number>(parsed);
    else
        dx->Fail(id);
}

// A value that the control gives with one message and takes with another (wParam).
void ExchangeByMessages(CDataExchange* dx, int id, int& value, UINT getMessage, UINT setMessage)
{
    HWND control = dx->m_bFailed ? nullptr : dx->PrepareCtrl(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(control, getMessage, 0, 0));
    else
        ::SendMessageA(control, setMessage, static_cast<WPARAM>(value), 0);
}

}  // namespace

// ---- data exchange ----

HWND CDataExchange::PrepareCtrl(int id)
{
    return m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
}

void CDataExchange::Fail(int id)
{
    if (m_bFailed)
        return;
    m_bFailed = TRUE;
    m_nFailedId = id;
    if (HWND control = PrepareCtrl(id)) {
        ::SendMessageA(m_pDlgWnd->m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
        ::SendMessageA(control, EM_SETSEL, 0, -1);
    }
    ::MessageBeep(MB_ICONEXCLAMATION);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
    HWND control = dx->m_bFailed ? nullptr : dx->PrepareCtrl(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        value = WindowTextOf(control);
    else
        ::SetWindowTextA(control, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    ExchangeNumber(dx, id, value, INT_MIN, INT_MAX);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeNumber(dx, id, value, 0, UINT_MAX);
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    ExchangeByMessages(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->m_bFailed ? nullptr : dx->PrepareCtrl(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    // The group runs from this button to the next control that starts a group.
    for (HWND button = control; button; button = ::GetWindow(button, GW_HWNDNEXT)) {
        if (button != control && (::GetWindowLongPtrA(button, GWL_STYLE) & WS_GROUP))
            break;
        if (!(::SendMessageA(button, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (!dx->m_bSaveAndValidate)
            ::SendMessageA(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        else if (::SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
            value = index;
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& value)
{
    ExchangeByMessages(dx, id, value, CB_GETCURSEL, CB_SETCURSEL);
}

// ---- dialogs ----

HWND CDialog::OwnerWindow() const
{
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent) {
        CWinApp* app = AfxGetApp();
        parent = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    }
    return parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
}

INT_PTR CDialog::DoModal()
{
    HINSTANCE resources = AfxGetResourceHandle();
    if (m_hWnd || !::FindResourceA(resources, MAKEINTRESOURCEA(m_nIDTemplate), reinterpret_cast<LPCSTR>(RT_DIALOG)))
        return -1;
    m_modal = true;
    INT_PTR result;
    {
        CModalScope modal;
        HookWindowCreation(this);
        result = ::DialogBoxParamA(resources, MAKEINTRESOURCEA(m_nIDTemplate), OwnerWindow(), FrameworkDialogProc, 0);
        UnhookWindowCreation(this);
    }
    m_modal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    HINSTANCE resources = AfxGetResourceHandle();
    if (m_hWnd || !::FindResourceA(resources, MAKEINTRESOURCEA(templateId), reinterpret_cast<LPCSTR>(RT_DIALOG)))
        return FALSE;
    m_modal = false;
    return CreateHooked([&] {
        return ::CreateDialogParamA(resources, MAKEINTRESOURCEA(templateId), OwnerWindow(), FrameworkDialogProc, 0);
    });
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result)
{
    if (!m_hWnd)
        return;
    if (m_modal)
        ::EndDialog(m_hWnd, result);
    else
        DestroyWindow();
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.m_bFailed;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (code == CN_COMMAND && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == CN_COMMAND && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return CWnd::OnCmdMsg(id, code, cmdUI);
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    return !m_modal && m_hWnd && ::IsDialogMessageA(m_hWnd, msg);
}
