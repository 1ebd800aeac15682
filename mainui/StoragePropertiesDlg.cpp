#include "StoragePropertiesDlg.h"

#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "ResourceIds.h"

namespace {

constexpr UINT kHelpContext = 102;

// "<MB>M (<KB>K)" with the megabytes rounded half up.
std::string MegabytesAndKilobytes(unsigned long kb)
{
    return FormatStringText(IDS_FMT_MB_AND_KB, (kb + 512) / 1024, kb);
}

unsigned long Counter(LONG value)
{
    return static_cast<unsigned long>(value);
}

}  // namespace

StorageSummaryTexts MakeStorageSummary(const CBackupEngine* engine, const CBackupSettings& settings)
{
    StorageSummaryTexts texts;
    texts.location = LocationWithBackslash(settings.BackupLocation);
    const EngineCounters counters = engine ? engine->Counters() : EngineCounters{};
    unsigned long usedKB = Counter(counters.storageUsedKB);
    unsigned long filesStored = Counter(counters.filesStored);
    unsigned long databaseKB = Counter(counters.databaseSizeKB);
    texts.storageSize = MegabytesAndKilobytes(usedKB);
    texts.maximumSize = settings.MaxTotalSize == 0
                            ? LoadText(IDS_NOT_LIMITED)
                            : FormatStringText(IDS_FMT_MB, static_cast<unsigned long>(settings.MaxTotalSize));
    texts.freeSpaceToLeave = FormatStringText(IDS_FMT_MB, static_cast<unsigned long>(settings.FreeSpaceLimit));
    texts.filesStored = FormatStringText(IDS_FMT_COUNT, filesStored);
    texts.databaseSize = MegabytesAndKilobytes(databaseKB);
    return texts;
}

CStoragePropertiesDlg::CStoragePropertiesDlg(CWnd* parent, const CBackupEngine* engine,
                                             const CBackupSettings& settings)
    : CAppDialog(IDD_STORAGE_PROPERTIES, parent, kHelpContext, true),
      m_engine(engine),
      m_settings(settings)
{
}

BOOL CStoragePropertiesDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    StorageSummaryTexts texts = MakeStorageSummary(m_engine, m_settings);
    SetDlgItemText(IDC_STORAGE_LOCATION, texts.location);
    SetDlgItemText(IDC_STORAGE_SIZE, texts.storageSize);
    SetDlgItemText(IDC_STORAGE_MAX, texts.maximumSize);
    SetDlgItemText(IDC_STORAGE_FREE, texts.freeSpaceToLeave);
    SetDlgItemText(IDC_STORAGE_FILES, texts.filesStored);
    SetDlgItemText(IDC_STORAGE_DB_SIZE, texts.databaseSize);
    return TRUE;
}

BOOL CStoragePropertiesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_STORAGE_SETUP_WIZARD && HIWORD(wParam) == BN_CLICKED) {
        EndDialog(IDOK);
        if (CWnd* main = AppMainWindow())
            main->PostMessage(WM_COMMAND, ID_SETUP_WIZARD, 0);
        return TRUE;
    }
    return CAppDialog::OnCommand(wParam, lParam);
}
