// The main frame's three timers: the storage touch that keeps the storage drive spinning, the
// used and free panes, and the detection of a newly started setup program.
#include "MainFrame.h"

#include <cstring>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "DriverDevice.h"
#include "EngineTypes.h"
#include "ResourceIds.h"
#include "SetupDetectedDlg.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

// A UTF-16 path as ANSI text of at most 259 bytes (the 260-byte buffers of the older system).
std::string AnsiPath(const wchar_t* path)
{
    std::string text = WideToAnsi(path);
    if (text.size() > MAX_PATH - 1)
        text.resize(MAX_PATH - 1);
    return text;
}

// The setup program that comes with the system itself, which is no installation of a product:
// the system folder, "\" and "setup.exe", each part added only while it fits the 260 bytes.
std::string SystemSetupProgram()
{
    char folder[MAX_PATH] = {};
    UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    std::string text(folder, length);
    if (text.back() != '\\' && text.size() + 1 < MAX_PATH)
        text += '\\';
    if (text.size() + 9 < MAX_PATH)
        text += "setup.exe";
    return text;
}

}  // namespace

void CMainFrame::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_STORAGE_TOUCH: {
        CBackupEngine* engine = TheEngine();
        const int state = CurrentEngineState();
        if (engine && (state == ENGINE_SUSPENDED || state == ENGINE_ACTIVE))
            engine->TouchSpinningFile();
        break;
    }
    case TIMER_STORAGE_PANES:
        ShowStoragePanes();
        break;
    case TIMER_SETUP_DETECTION:
        DetectSetupProgram();
        break;
    default:
        break;
    }
}

void CMainFrame::ShowStoragePanes()
{
    CBackupEngine* engine = TheEngine();
    const LONG usedKB = engine ? engine->Counters().storageUsedKB : 0;
    const uint64_t used = usedKB > 0 ? static_cast<uint64_t>(usedKB) : 0;
    m_statusBar.SetPaneText(PANE_USED, FormatMegabytes(used, IDS_FMT_USED));
    if (::IsWindowVisible(m_hWnd) && !::IsIconic(m_hWnd))
        m_statusBar.SetPaneText(PANE_FREE, FormatMegabytes(GetAvailableSpaceKB(), IDS_FMT_FREE));
}

void CMainFrame::DetectSetupProgram()
{
    if (!UserInterfaceIdle())
        return;
    CDriverDevice device;
    if (device.Open(FALSE) != DRIVER_OK)
        return;
    DWORD started = 0;
    wchar_t path[MAX_PATH] = {};
    CBackupSettings& settings = TheBackupSettings();
    const int state = CurrentEngineState();
    if (device.GetSetupProgram(&started, path) == DRIVER_OK && settings.SetupDetection &&
        !FrameGuards.setupDialogOpen && state != ENGINE_STOPPED && state != ENGINE_SUSPENDED &&
        started) {
        FrameGuards.setupDialogOpen = true;
        path[MAX_PATH - 1] = 0;
        const std::string program = AnsiPath(path);
        if (_stricmp(program.c_str(), SystemSetupProgram().c_str()) != 0) {
            CSetupDetectedDlg dialog(this, settings);
            dialog.SetPath(program);
            if (dialog.DoModal() == IDOK) {
                // The state may have changed while the dialog was up.
                CBackupEngine* engine = TheEngine();
                const int now = CurrentEngineState();
                if (engine && now == ENGINE_ACTIVE)
                    engine->RequestState(ENGINE_SUSPENDED);
                else if (engine && now == ENGINE_LOGGING)
                    engine->RequestState(ENGINE_STOPPED);
            }
        }
        FrameGuards.setupDialogOpen = false;
    }
    device.Close();
}
