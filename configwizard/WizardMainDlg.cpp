#include "WizardMainDlg.h"

#include "CommandWords.h"
#include "PelandraIds.h"
#include "PelandraMessages.h"
#include "MessageTexts.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

namespace {

constexpr UINT kMainHelpContext = 10;
// Opens the About box once the system command that asked for it has returned.
constexpr UINT kRunAboutMessage = WM_APP + 16;

struct WrongSwitch {
    const char* word;
    UINT notice;
};

constexpr WrongSwitch kWrongSwitches[] = {
    {"/WrongBackupLocation", IDS_WRONG_BACKUP_LOCATION}, {"/WrongExtensionList", IDS_WRONG_EXTENSION_LIST},
    {"/WrongTimeWindow", IDS_WRONG_TIME_WINDOW},         {"/WrongMaxVersions", IDS_WRONG_MAX_VERSIONS},
    {"/WrongCompression", IDS_WRONG_COMPRESSION},
};

}  // namespace

CWizardAboutDlg::CWizardAboutDlg() : CDialog(IDD_WIZARD_ABOUT) {}

UINT WrongSwitchNotice()
{
    for (const WrongSwitch& s : kWrongSwitches)
        if (CommandWordIs(s.word))
            return s.notice;
    return 0;
}

CWizardMainDlg::CWizardMainDlg() : CWizardDialog(IDD_WIZARD_MAIN, kMainHelpContext)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    m_icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_WIZARD), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(IDI_WIZARD), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
}

CWizardMainDlg::~CWizardMainDlg()
{
    if (m_icon)
        DestroyIcon(m_icon);
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
}

void CWizardMainDlg::AddAboutItem()
{
    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    if (systemMenu == nullptr)
        return;
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(systemMenu, MF_STRING, IDM_WIZARD_ABOUT, LoadWizardString(IDS_ABOUT_MENU_ITEM).c_str());
}

BOOL CWizardMainDlg::OnInitDialog()
{
    CWizardDialog::OnInitDialog();
    m_picture.Bind(IDC_WIZARD_PICTURE, this);
    AddAboutItem();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    WizardState& w = TheWizard();
    LoadGeneralSettings(w.ConfigFilePath);
    w.WizardChanged = false;
    ::EnableWindow(GetDlgItem(IDC_WIZARD_BACK), FALSE);
    CheckRadioButton(m_hWnd, IDC_WIZARD_RADIO_FIRST, IDC_WIZARD_RADIO_SECOND, IDC_WIZARD_RADIO_FIRST);
    LoadCaptionText(IDS_CAPTION_WIZARD);
    if (const UINT notice = WrongSwitchNotice()) {
        LoadMessageText(notice);
        ShowLoadedMessage(notice, IDS_CAPTION_WIZARD, MB_OK | MB_ICONWARNING);
    }
    return TRUE;
}

LRESULT CWizardMainDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WIZARD_INSTANCE && message != 0) {
        ::SetForegroundWindow(m_hWnd);
        return static_cast<LRESULT>(WM_WIZARD_INSTANCE);
    }
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_WIZARD_ABOUT) {
            PostMessage(kRunAboutMessage);
            return 0;
        }
        break;
    case kRunAboutMessage: {
        CWizardAboutDlg about;
        about.DoModal();
        return 0;
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<LRESULT>(m_icon);
    default:
        break;
    }
    return CWizardDialog::WindowProc(message, wParam, lParam);
}
