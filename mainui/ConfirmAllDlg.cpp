#include "ConfirmAllDlg.h"

#include "AppDialogIds.h"
#include "ResourceIds.h"

namespace {
constexpr UINT kHelpContext = 106;
// The path as the question shows it: the ANSI code page in a 260-byte buffer.
constexpr size_t kPathBytes = MAX_PATH - 1;
}

CConfirmAllDlg::CConfirmAllDlg() : CAppDialog(IDD_CONFIRM_ALL, nullptr, kHelpContext, true)
{
}

CConfirmAllDlg::~CConfirmAllDlg()
{
    ReleaseIcon();
}

void CConfirmAllDlg::ReleaseIcon()
{
    if (m_icon)
        DestroyIcon(m_icon);
    m_icon = nullptr;
}

void CConfirmAllDlg::Arm(UINT textId, bool toAllAllowed, const char* iconName)
{
    m_owner = AppMainWindow();
    ReleaseIcon();
    HINSTANCE module = AfxGetResourceHandle();
    // Loaded as a private copy (not shared), so it can be released at the next arming.
    if (iconName)
        m_icon = static_cast<HICON>(LoadImageA(module, iconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    if (!m_icon)
        m_icon = static_cast<HICON>(
            LoadImageA(module, MAKEINTRESOURCEA(IDI_TESSAROM), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    m_question = LoadText(textId);
    m_toAllChosen = false;
    m_toAllAllowed = toAllAllowed;
}

int CConfirmAllDlg::Ask(const WCHAR* path)
{
    if (m_toAllAllowed && m_toAllChosen)
        return m_answer;
    m_path = path ? WideToAnsi(path) : std::string();
    if (m_path.size() > kPathBytes)
        m_path.resize(kPathBytes);
    m_pParentWnd = m_owner;
    INT_PTR result = DoModal();
    return result == -1 ? IDNO : static_cast<int>(result);
}

void CConfirmAllDlg::Preset(int answer, bool chosen)
{
    m_answer = answer;
    m_toAllChosen = chosen;
}

BOOL CConfirmAllDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    SendDlgItemMessage(IDC_CONFIRM_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_icon), 0);
    SetDlgItemText(IDC_CONFIRM_QUESTION, m_question);
    SetDlgItemText(IDC_CONFIRM_PATH, m_path);
    return TRUE;
}

void CConfirmAllDlg::Answer(int answer, bool toAll)
{
    m_answer = answer;
    m_toAllChosen = toAll;
    EndDialog(answer);
}

BOOL CConfirmAllDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_CONFIRM_YES: Answer(IDYES, false); return TRUE;
        case IDC_CONFIRM_YES_ALL: Answer(IDYES, true); return TRUE;
        case IDC_CONFIRM_NO: Answer(IDNO, false); return TRUE;
        case IDC_CONFIRM_NO_ALL: Answer(IDNO, true); return TRUE;
        default: break;
        }
    }
    return CAppDialog::OnCommand(wParam, lParam);
}
