#include "SplashWnd.h"

#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "ResourceIds.h"

namespace {

constexpr UINT kHelpContext = 101;  // F1 only
constexpr UINT_PTR TIMER_CLOSE = 1;
constexpr UINT_PTR TIMER_COUNTS = 2;
constexpr UINT kCountsMs = 300;
// A delay this short would only flash the window: no splash.
constexpr int32_t kShortestDelayMs = 100;

int g_instances = 0;

}  // namespace

CSplashWnd* CSplashWnd::Show(const CBackupSettings& settings, const CBackupEngine* engine)
{
    // Decided before an object exists, so no caller ever holds a pointer to a deleted splash.
    if (settings.SplashScreenDelay <= kShortestDelayMs)
        return nullptr;
    auto* splash = new CSplashWnd(engine, static_cast<UINT>(settings.SplashScreenDelay));
    // A window that could not be made leaves the object to us.
    if (!splash->Create(IDD_SPLASH, nullptr)) {
        delete splash;
        return nullptr;
    }
    splash->SetTimer(TIMER_CLOSE, splash->m_delayMs);
    splash->SetTimer(TIMER_COUNTS, kCountsMs);
    return splash;
}

int CSplashWnd::Instances()
{
    return g_instances;
}

CSplashWnd::CSplashWnd(const CBackupEngine* engine, UINT delayMs)
    : CAppDialog(IDD_SPLASH, nullptr, kHelpContext, false),
      m_engine(engine),
      m_delayMs(delayMs),
      m_picture(IDB_SPLASH)
{
    ++g_instances;
}

CSplashWnd::~CSplashWnd()
{
    --g_instances;
}

BOOL CSplashWnd::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    ShowCounts();
    m_picture.SubclassDlgItem(IDC_SPLASH_PICTURE, this);
    return TRUE;
}

void CSplashWnd::ShowCounts()
{
    const EngineCounters counters = m_engine ? m_engine->Counters() : EngineCounters{};
    unsigned long stored = static_cast<unsigned long>(counters.filesStored);
    int pending = static_cast<int>(counters.filesPending);
    m_backedUpText = FormatStringText(IDS_FMT_COUNT, stored);
    m_pendingText = FormatStringText(IDS_FMT_PENDING_COUNT, pending);
    SetDlgItemText(IDC_SPLASH_BACKED_UP, m_backedUpText);
    SetDlgItemText(IDC_SPLASH_PENDING, m_pendingText);
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == TIMER_CLOSE) {
            DestroyWindow();
            return 0;
        }
        if (wParam == TIMER_COUNTS) {
            ShowCounts();
            return 0;
        }
        break;
    case WM_KEYDOWN:
        // The splash has no control that takes the focus, so Escape reaches the window itself.
        if (wParam == VK_ESCAPE) {
            OnCancel();
            return 0;
        }
        break;
    case WM_DESTROY:
        KillTimer(TIMER_CLOSE);
        KillTimer(TIMER_COUNTS);
        break;
    default:
        break;
    }
    return CAppDialog::WindowProc(message, wParam, lParam);
}

void CSplashWnd::OnCancel()
{
    DestroyWindow();
}

void CSplashWnd::PostNcDestroy()
{
    CAppDialog::PostNcDestroy();
    delete this;
}
