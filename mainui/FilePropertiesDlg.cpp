#include "FilePropertiesDlg.h"

#include "BackupEngine.h"
#include "BackupRecord.h"
#include "FileWrappers.h"
#include "ItemDialogIds.h"
#include "ItemDialogRules.h"
#include "ItemDialogs.h"
#include "ItemRoutines.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "TessaromApp.h"

namespace {

constexpr UINT kHelpContext = 103;

const BackupRecord* DialogRecord()
{
    return FilePropertiesDialog.record;
}

// The storage path of a record's version k, looked up anew each time: the engine reuses its
// buffer at the next call.
std::string VersionPathText(const BackupRecord* record, int version)
{
    CBackupEngine* engine = TheEngine();
    if (!engine || !record)
        return std::string();
    return DialogPath(engine->GetVersionPath(record, static_cast<DWORD>(version)));
}

}  // namespace

CFilePropertiesDlg::CFilePropertiesDlg(CWnd* parent) : CAppDialog(IDD_FILE_PROPERTIES, parent, kHelpContext, true)
{
}

void CFilePropertiesDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_PROPS_LOCATION, m_versionLocation);
    DDX_Text(dx, IDC_PROPS_TIME, m_versionTime);
    DDX_Text(dx, IDC_ITEM_ORIGINAL, m_originalLocation);
    DDX_Text(dx, IDC_PROPS_STATE, m_fileState);
    DDX_Text(dx, IDC_PROPS_TOTAL_SIZE, m_totalSize);
    DDX_Text(dx, IDC_PROPS_SIZE, m_versionSize);
    DDX_Text(dx, IDC_PROPS_VERSIONS, m_versionCount);
}

BOOL CFilePropertiesDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    Refresh();
    return TRUE;
}

void CFilePropertiesDlg::Refresh()
{
    const BackupRecord* record = DialogRecord();
    if (!record || !m_hWnd)
        return;
    m_originalLocation = DialogPath(record->path, record->length);
    m_versionCount = FormatStringText(IDS_FMT_VERSION_COUNT, static_cast<unsigned long>(record->versionCount));
    m_totalSize = KilobytesAndBytesText(record->sizeKB, static_cast<unsigned long>(record->sizeKB) * 1024ul);
    m_fileState = RecordStateText(record->flags);

    m_icon.ShowFor(m_hWnd, IDC_ITEM_ICON, record);

    HWND list = GetDlgItem(IDC_PROPS_VERSION_LIST);
    const int previous = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    for (uint32_t version = 0; version < record->versionCount; ++version) {
        const std::string entry = FormatStringText(IDS_FMT_VERSION_NUMBER, static_cast<unsigned long>(version));
        ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    ::SendMessageA(list, CB_SETCURSEL, KeptVersionSelection(previous, record->versionCount), 0);

    UpdateData(FALSE);
    ShowVersion();
}

int CFilePropertiesDlg::SelectedVersion() const
{
    if (!m_hWnd)
        return -1;
    const LRESULT selected = ::SendDlgItemMessageA(m_hWnd, IDC_PROPS_VERSION_LIST, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void CFilePropertiesDlg::ShowVersion()
{
    const BackupRecord* record = DialogRecord();
    const int version = SelectedVersion();
    if (!record || version < 0)
        return;
    m_versionLocation = VersionPathText(record, version);
    CBackupEngine* engine = TheEngine();
    const WCHAR* path = engine ? engine->GetVersionPath(record, static_cast<DWORD>(version)) : nullptr;
    WIN32_FIND_DATAW found = {};
    HANDLE search = path ? FindFirstFileX(path, &found) : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE) {
        m_versionTime = m_versionSize = LoadText(IDS_UNAVAILABLE);
    } else {
        FindClose(search);
        const uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        m_versionTime = FormatBackupTime(found.ftLastWriteTime);
        m_versionSize = KilobytesAndBytesText(static_cast<unsigned long>((size + 512) / 1024),
                                              static_cast<unsigned long>(found.nFileSizeLow));
    }
    UpdateData(FALSE);
}

BOOL CFilePropertiesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_PROPS_VERSION_LIST && code == CBN_SELCHANGE) {
        ShowVersion();
        return TRUE;
    }
    if (id == IDC_PROPS_ACTIONS && code == BN_CLICKED) {
        ShowActionsMenu();
        return TRUE;
    }
    return CAppDialog::OnCommand(wParam, lParam);
}

void CFilePropertiesDlg::ShowActionsMenu()
{
    // The dialog may be gone when the menu returns (its record left its list meanwhile), so
    // nothing here touches it after the menu is tracked. The commands reach the active report
    // view through the main window, which owns the menu.
    CWnd* main = AppMainWindow();
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_ACTIONS_MENU));
    if (!menu)
        return;
    const DWORD position = ::GetMessagePos();
    ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_LEFTALIGN, static_cast<short>(LOWORD(position)),
                     static_cast<short>(HIWORD(position)), 0, main ? main->m_hWnd : m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void CFilePropertiesDlg::OnCancel()
{
    DestroyWindow();
}

void CFilePropertiesDlg::PostNcDestroy()
{
    if (FilePropertiesDialog.dialog == this)
        FilePropertiesDialog = FilePropertiesDialogState{};
    delete this;
}
