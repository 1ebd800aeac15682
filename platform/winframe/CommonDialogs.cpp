#include "CommonDialogs.h"

#include <algorithm>

#include "MessageBoxes.h"
#include "Strings.h"
#include "ModalState.h"
#include "WinApp.h"
#include "Wnd.h"

namespace {

HWND DialogOwner(CWnd* parent)
{
    return parent && parent->m_hWnd ? parent->m_hWnd : MessageBoxOwner();
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_open(openFileDialog),
      m_filter(filter ? filter : ""),
      m_defaultExtension(defaultExtension ? defaultExtension : ""),
      m_file(4096, '\0')
{
    // The system wants each description and pattern ended by a zero, the list by two.
    std::replace(m_filter.begin(), m_filter.end(), '|', '\0');
    if (fileName)
        lstrcpynA(m_file.data(), fileName, static_cast<int>(m_file.size()));
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = DialogOwner(parent);
    m_ofn.hInstance = AfxGetInstanceHandle();
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_file.size());
    m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal()
{
    CModalScope modal;
    const BOOL chosen = m_open ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
    return chosen ? IDOK : IDCANCEL;
}

std::string CFileDialog::GetFileName() const
{
    const std::string path = GetPathName();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
{
    m_pd.lStructSize = sizeof(m_pd);
    m_pd.hwndOwner = DialogOwner(parent);
    m_pd.Flags = flags | (printSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
}

CPrintDialog::~CPrintDialog()
{
    if (m_pd.hDC)
        ::DeleteDC(m_pd.hDC);
    if (!AfxGetApp()) {
        if (m_pd.hDevMode)
            ::GlobalFree(m_pd.hDevMode);
        if (m_pd.hDevNames)
            ::GlobalFree(m_pd.hDevNames);
    }
}

INT_PTR CPrintDialog::DoModal()
{
    CWinApp* app = AfxGetApp();
    if (app) {
        m_pd.hDevMode = app->m_hDevMode;
        m_pd.hDevNames = app->m_hDevNames;
    }
    BOOL chosen;
    {
        CModalScope modal;
        chosen = ::PrintDlgA(&m_pd);
    }
    // The dialog may have replaced the printer's memory; the application keeps what it gave.
    if (app) {
        app->m_hDevMode = m_pd.hDevMode;
        app->m_hDevNames = m_pd.hDevNames;
    }
    return chosen ? IDOK : IDCANCEL;
}
