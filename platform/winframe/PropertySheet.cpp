#include "PropertySheet.h"

#include "FrameworkIds.h"
#include "HelpEngine.h"
#include "ModalState.h"
#include "Strings.h"
#include "WinApp.h"

// ---- pages ----

CPropertyPage::CPropertyPage(UINT templateId, UINT helpContext)
    : CDialog(templateId), m_helpContext(helpContext)
{
}

INT_PTR CALLBACK CPropertyPage::PageDialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    // The sheet hands the page's own description over; its lParam is the page object, which
    // takes the window's messages from here on.
    const auto* description = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    auto* page = description ? reinterpret_cast<CPropertyPage*>(description->lParam) : nullptr;
    if (!page || CWnd::FromHandle(hWnd) || !page->SubclassWindow(hWnd))
        return TRUE;
    page->m_created = true;
    return page->OnInitDialog();
}

BOOL CPropertyPage::OnSetActive()
{
    // Controls show the members again on every activation but the first (OnInitDialog did it).
    if (!m_firstSetActive)
        UpdateData(FALSE);
    m_firstSetActive = false;
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}

LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}

BOOL CPropertyPage::OnWizardFinish()
{
    return TRUE;
}

void CPropertyPage::OnCancel()
{
}

void CPropertyPage::OnHelp()
{
    if (m_helpContext)
        OpenHelpContext(m_hWnd, m_helpContext);
}

void CPropertyPage::SetWizardButtons(DWORD flags) const
{
    if (m_hWnd)
        ::PostMessageA(::GetParent(m_hWnd), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

LRESULT CPropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_HELP:
        OnHelp();
        return TRUE;
    case WM_COMMAND:
        // The sheet's Help command, and OK and Cancel, which only the sheet acts on.
        if (LOWORD(wParam) == CMD_HELP && !lParam) {
            OnHelp();
            return 0;
        }
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            return 0;
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == ::GetParent(m_hWnd) && HandleSheetNotify(header, result)) {
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, *result);
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, result);
}

BOOL CPropertyPage::HandleSheetNotify(const NMHDR* header, LRESULT* result)
{
    switch (header->code) {
    case PSN_SETACTIVE:
        *result = OnSetActive() ? 0 : -1;
        return TRUE;
    case PSN_KILLACTIVE:
        *result = OnKillActive() ? FALSE : TRUE;
        return TRUE;
    case PSN_WIZBACK:
        *result = OnWizardBack();
        return TRUE;
    case PSN_WIZNEXT:
        *result = OnWizardNext();
        return TRUE;
    case PSN_WIZFINISH: {
        const BOOL finish = OnWizardFinish();
        if (finish && m_sheet)
            m_sheet->m_finished = true;
        *result = finish ? FALSE : TRUE;
        return TRUE;
    }
    case PSN_RESET:
        // A second cancel that reaches the sheet before its loop ends is not a second cancel.
        if (!m_cancelled)
            OnCancel();
        m_cancelled = true;
        *result = 0;
        return TRUE;
    case PSN_HELP:
        OnHelp();
        *result = 0;
        return TRUE;
    case PSN_QUERYCANCEL:
        *result = FALSE;
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- the sheet ----

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, DWORD flags)
    : m_captionId(captionId), m_pParentWnd(parent), m_flags(flags)
{
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    page->m_sheet = this;
    m_pages.push_back(page);
}

INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd || m_pages.empty())
        return -1;
    HINSTANCE resources = AfxGetResourceHandle();
    std::vector<PROPSHEETPAGEA> descriptions(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* page = m_pages[i];
        if (!::FindResourceA(resources, MAKEINTRESOURCEA(page->m_nIDTemplate), reinterpret_cast<LPCSTR>(RT_DIALOG)))
            return -1;
        page->m_created = false;
        page->m_firstSetActive = true;
        page->m_cancelled = false;
        PROPSHEETPAGEA& description = descriptions[i];
        description = {};
        description.dwSize = sizeof description;
        description.dwFlags = PSP_DEFAULT | (page->m_helpContext ? PSP_HASHELP : 0);
        description.hInstance = resources;
        description.pszTemplate = MAKEINTRESOURCEA(page->m_nIDTemplate);
        description.pfnDlgProc = &CPropertyPage::PageDialogProc;
        description.lParam = reinterpret_cast<LPARAM>(page);
    }
    const std::string caption = LoadText(m_captionId);
    HWND owner = m_pParentWnd && m_pParentWnd->m_hWnd ? ::GetAncestor(m_pParentWnd->m_hWnd, GA_ROOT) : nullptr;
    if (!owner) {
        CWinApp* app = AfxGetApp();
        owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    }
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = m_flags | PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.hInstance = resources;
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(descriptions.size());
    header.nStartPage = 0;
    header.ppsp = descriptions.data();

    m_finished = false;
    INT_PTR result;
    {
        CModalScope modal;
        // The first window the sheet makes is its own frame, which becomes this object.
        HookWindowCreation(this);
        result = ::PropertySheetA(&header);
        UnhookWindowCreation(this);
    }
    if (result < 0)
        return -1;
    return m_finished ? ID_WIZFINISH : IDCANCEL;
}

void CPropertySheet::CenterOnOwner()
{
    // Over the owner when it is shown, else in the middle of the work area; never off it.
    RECT work = {};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT around = work;
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
        ::GetWindowRect(owner, &around);
    RECT own = {};
    GetWindowRect(&own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    int x = (around.left + around.right - width) / 2;
    int y = (around.top + around.bottom - height) / 2;
    if (x + width > work.right)
        x = work.right - width;
    if (y + height > work.bottom)
        y = work.bottom - height;
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const LRESULT result = Default();
        ModifyStyle(0, WS_SYSMENU);
        return result;
    }
    case WM_INITDIALOG: {
        const LRESULT result = Default();
        CenterOnOwner();
        return result;
    }
    case DM_SETDEFID:
        if (!::GetDlgItem(m_hWnd, static_cast<int>(wParam)))
            return TRUE;
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
