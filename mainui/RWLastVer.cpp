#include "RWLastVer.h"

#include "AppDialogsBase.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "FileWrappers.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "RestoreWizard.h"
#include "RestoreWizardIds.h"
#include "TessaromApp.h"

namespace {

constexpr COLORREF MASK_RED = RGB(255, 0, 0);

// The controls that show one file; disabled while files with one version are passed.
constexpr int kFileControls[] = {IDC_RW_VERSIONS,     IDC_RW_CURRENT_FILE, IDC_RW_RESTORE_VERSION,
                                 IDC_RW_VERSION_HINT, IDC_RW_FILE_LABEL,   IDC_RW_FILE_FRAME};

std::string CountText(DWORD count)
{
    return FormatStringText(IDS_FMT_COUNT, static_cast<unsigned long>(count));
}

std::string PercentText(DWORD percent)
{
    return FormatStringText(IDS_FMT_PERCENT, static_cast<unsigned long>(percent));
}

// The question with OK and Cancel (question icon, top-most, in front); IDOK or IDCANCEL.
int AskOkCancel(UINT textId)
{
    CModalScope modal;
    return ::MessageBoxA(MessageBoxOwner(), LoadText(textId).c_str(), MessageBoxCaption().c_str(),
                         MB_OKCANCEL | MB_ICONQUESTION | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

CRWLastVer::CRWLastVer(CRestoreWizard* wizard)
    : CRestoreWizardPage(IDD_RW_LAST_VERSION, HELP_RW_LAST_VERSION, wizard, true)
{
}

void CRWLastVer::DoDataExchange(CDataExchange* dx)
{
    DDX_Text(dx, IDC_RW_CURRENT_FILE, m_currentFile);
    DDX_Text(dx, IDC_RW_LEFT, m_leftText);
    DDX_Text(dx, IDC_RW_PERCENT, m_percentText);
    DDX_Text(dx, IDC_RW_TOTAL, m_totalText);
}

BOOL CRWLastVer::OnInitDialog()
{
    m_versions.Attach(GetDlgItem(IDC_RW_VERSIONS));
    m_progress.Attach(GetDlgItem(IDC_RW_PROGRESS));
    CRestoreWizardPage::OnInitDialog();
    RECT client = {};
    m_versions.GetClientRect(&client);
    const int w = client.right - client.left;
    m_versions.InsertColumn(0, LoadText(IDS_VERSION_COLUMN).c_str(), LVCFMT_LEFT, w - w * 40 / 100 - w * 45 / 100, 0);
    m_versions.InsertColumn(1, LoadText(IDS_TIME_COLUMN).c_str(), LVCFMT_LEFT, w * 45 / 100, 1);
    m_versions.InsertColumn(2, LoadText(IDS_SIZE_COLUMN).c_str(), LVCFMT_RIGHT, w * 40 / 100, 2);
    m_versions.SetExtendedStyle(m_versions.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    if (m_versionImages.CreateFromBitmap(AfxGetResourceHandle(), IDB_VERSION_IMAGES, 16, MASK_RED))
        m_versions.SetImageList(m_versionImages, LVSIL_SMALL);
    return TRUE;
}

BOOL CRWLastVer::OnSetActive()
{
    SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_total = m_left = m_wizard->SelectedCount;
    m_totalText = CountText(m_total);
    m_leftText = CountText(m_left);
    m_percentText = PercentText(0);
    // The whole count: a 16-bit range would stop short above 65,535 files.
    m_progress.SetRange32(0, static_cast<int>(m_total));
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    if (CBackupEngine* engine = TheEngine())
        engine->SetChosenVersion(nullptr, 0);
    m_current = nullptr;
    ShowNextFile();
    const BOOL result = CRestoreWizardPage::OnSetActive();
    PostMessage(DM_SETDEFID, IDC_RW_RESTORE_VERSION);
    ::PostMessageA(GetDlgItem(IDC_RW_CURRENT_FILE), WM_KEYDOWN, VK_TAB, 1);
    return result;
}

LRESULT CRWLastVer::OnWizardBack()
{
    return RestoreWizardBackTarget(IDD_RW_LAST_VERSION, *m_wizard);
}

LRESULT CRWLastVer::OnWizardNext()
{
    const bool mayEnd = m_left == 0 || AskOkCancel(IDS_ASK_LATEST_FOR_REMAINING) == IDOK;
    return RestoreWizardNextTarget(IDD_RW_LAST_VERSION, *m_wizard, mayEnd ? 1 : 0);
}

void CRWLastVer::EnableFileControls(bool enable)
{
    for (int id : kFileControls)
        ::EnableWindow(GetDlgItem(id), enable);
}

void CRWLastVer::ShowNextFile()
{
    CBackupEngine* engine = TheEngine();
    bool passedOne = false;
    for (;;) {
        const BackupRecord* record = m_current;
        if (!engine || engine->FindNextSelected(&record) != 0)
            ShowErrorBox(LoadText(IDS_ERR_START_FIND_NEXT));
        m_current = record;
        if (!record) {
            // Past the last selected file: on to the summary. While this page is still being
            // made active the sheet would send Next to the page before it, so it waits.
            CPropertySheet* sheet = GetSheet();
            if (sheet && sheet->GetCurrentPageWindow() == m_hWnd)
                sheet->PressButton(PSBTN_NEXT);
            else
                ::PostMessageA(::GetParent(m_hWnd), PSM_PRESSBUTTON, PSBTN_NEXT, 0);
            return;
        }
        m_progress.StepIt();
        if (m_left > 0)
            --m_left;
        m_leftText = CountText(m_left);
        m_percentText = PercentText(VersionWalkPercent(m_total, m_left));
        if (record->versionCount > 1)
            break;
        // This file keeps its latest version.
        if (!passedOne) {
            passedOne = true;
            EnableFileControls(false);
        }
        UpdateData(FALSE);
    }
    EnableFileControls(true);
    AddVersionRows(m_current);
    m_versions.SetFocus();
    m_versions.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    UpdateData(FALSE);
    SetDefID(IDC_RW_RESTORE_VERSION);
}

void CRWLastVer::AddVersionRows(const BackupRecord* record)
{
    m_versions.DeleteAllItems();
    char path[MAX_PATH] = {};
    const int written = WideCharToMultiByte(CP_ACP, 0, record->path, record->length, path, MAX_PATH - 1, nullptr, nullptr);
    path[written > 0 ? written : 0] = '\0';
    path[MAX_PATH - 1] = '\0';
    m_currentFile = path;
    CBackupEngine* engine = TheEngine();
    for (DWORD k = 0; k < record->versionCount; ++k) {
        std::string number = FormatStringText(IDS_FMT_VERSION_COUNT, static_cast<unsigned long>(k));
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = static_cast<int>(k);
        item.pszText = number.data();
        item.iImage = k == 0 ? 1 : 0;
        const int row = m_versions.InsertItem(&item);
        const VersionTexts texts = GetVersionTexts(engine ? engine->GetVersionPath(record, k) : nullptr);
        m_versions.SetItemText(row, 1, texts.time.c_str());
        m_versions.SetItemText(row, 2, texts.size.c_str());
    }
}

CRWLastVer::VersionTexts CRWLastVer::GetVersionTexts(const WCHAR* path)
{
    VersionTexts texts;
    WIN32_FIND_DATAW found = {};
    HANDLE search = path ? FindFirstFileX(path, &found) : INVALID_HANDLE_VALUE;
    if (search == INVALID_HANDLE_VALUE) {
        texts.time = texts.size = LoadText(IDS_UNAVAILABLE);
        return texts;
    }
    FindClose(search);
    texts.time = FormatBackupTime(found.ftLastWriteTime);
    const unsigned long low = found.nFileSizeLow;
    const unsigned long kilobytes = static_cast<unsigned long>((static_cast<uint64_t>(low) + 512) >> 10);
    texts.size = FormatStringText(IDS_FMT_KB_AND_BYTES, kilobytes, low);
    return texts;
}

void CRWLastVer::RestoreSelectedVersion()
{
    const int row = m_versions.GetNextItem(-1, LVNI_FOCUSED);
    if (row < 0 || !m_current)
        return;
    if (CBackupEngine* engine = TheEngine())
        engine->SetChosenVersion(m_current, static_cast<DWORD>(row));
    ShowNextFile();
}

LRESULT CRWLastVer::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // The list would destroy the image list that this page owns.
        m_versions.SetImageList(nullptr, LVSIL_SMALL);
        m_versions.Detach();
        m_progress.Detach();
    }
    return CRestoreWizardPage::WindowProc(message, wParam, lParam);
}

BOOL CRWLastVer::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_RW_RESTORE_VERSION && HIWORD(wParam) == BN_CLICKED) {
        RestoreSelectedVersion();
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_RW_CURRENT_FILE && HIWORD(wParam) == EN_SETFOCUS)
        SetDefID(IDC_RW_RESTORE_VERSION);
    return CRestoreWizardPage::OnCommand(wParam, lParam);
}

BOOL CRWLastVer::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && m_versions.m_hWnd && header->hwndFrom == m_versions.m_hWnd) {
        if (header->code == NM_DBLCLK) {
            RestoreSelectedVersion();
            *result = 0;
            return TRUE;
        }
        if (header->code == NM_SETFOCUS)
            SetDefID(IDC_RW_RESTORE_VERSION);
        return FALSE;
    }
    return CRestoreWizardPage::OnNotify(wParam, lParam, result);
}
