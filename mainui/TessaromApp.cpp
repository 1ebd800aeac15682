#include "TessaromApp.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AboutDlg.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "DriverDevice.h"
#include "FileNameList.h"
#include "ItemDialogs.h"
#include "ProgramMessages.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "UISettings.h"

UINT WM_INSTANCE_CHECK = 0;
UINT WM_CONFIG_CHANGED = 0;

namespace {

CTessaromApp theApp;

std::string g_programFolder = ".\\";
CBackupEngine* g_engine = nullptr;

// Error box of the start-up, with its text from the string table.
void StartupErrorBox(UINT textId)
{
    ShowErrorBox(LoadText(textId));
}

}  // namespace

CTessaromApp& TheApp()
{
    return theApp;
}

const std::string& ProgramFolder()
{
    return g_programFolder;
}

std::string ProgramFolderOf(const char* modulePath)
{
    const char* slash = strrchr(modulePath, '\\');
    if (!slash)
        return ".\\";
    return std::string(modulePath, static_cast<size_t>(slash - modulePath) + 1);
}

CBackupEngine* TheEngine()
{
    return g_engine;
}

void ShutdownEngine()
{
    theApp.ShutdownEngine();
}

void RegisterProgramMessages()
{
    WM_INSTANCE_CHECK = RegisterWindowMessageA(INSTANCE_CHECK_MESSAGE_NAME);
    WM_CONFIG_CHANGED = RegisterWindowMessageA(CONFIG_CHANGED_MESSAGE_NAME);
}

// ---------------------------------------------------------------------------------------------

CTessaromApp::CTessaromApp()
{
    // A command-line restore makes no control: the control library is loaded only by the
    // runs that show windows.
    m_commonControlsAtStart = false;
}

CTessaromApp::~CTessaromApp()
{
    FreeSharedImages();
}

void CTessaromApp::SetRestoreExitCode(DWORD code, bool overwrite)
{
    if (overwrite || m_restoreExitCode == RESTORE_EXIT_OK)
        m_restoreExitCode = code;
}

BOOL CTessaromApp::InitInstance()
{
    char modulePath[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
    if (length > 0 && length < sizeof modulePath)
        g_programFolder = ProgramFolderOf(modulePath);

    // Path identifiers and the engine's case-insensitive comparisons follow the user's locale.
    setlocale(LC_ALL, "");
    Enable3dControlsStatic();

    g_engine = new (std::nothrow) CBackupEngine;
    if (!g_engine)
        return FALSE;

    RegisterProgramMessages();

    // The command line first: a restore that finds a running program must not make it open its
    // window, and must not end as if it had restored everything.
    ReadCommandLine(__argc > 0 ? __argc - 1 : 0, __argc > 0 ? __argv + 1 : nullptr);
    if (m_commandLineRestore) {
        if (FindRunningInstance(INSTALLER_PROBE_MARKER)) {
            SetRestoreExitCode(RESTORE_EXIT_NOT_QUEUED, true);
            return FALSE;
        }
        return StartCommandLineRestore();
    }
    InitCommonControlClasses();
    if (FindRunningInstance(0))
        return FALSE;

    CDriverDevice device;
    return StartNormalRun(device);
}

BOOL CTessaromApp::StartNormalRun(CDriverDevice& device)
{
    if (device.Open(FALSE) != DRIVER_OK || device.NotifyClientStart() != DRIVER_OK) {
        StartupErrorBox(IDS_ERR_DRIVER);
        return FALSE;
    }
    m_clientStarted = true;

    CBackupSettings& settings = TheBackupSettings();
    if (settings.Read(g_programFolder.c_str()) != 0) {
        StartupErrorBox(IDS_ERR_SETUP_WIZARD);
        return FALSE;
    }
    LoadUISettings();
    device.SetBackupOnlyIfDateChange(static_cast<DWORD>(settings.BackupOnlyIfDateChange));
    device.SetPreventOpenFileBackup(static_cast<DWORD>(settings.PreventOpenFileBackup));

    if (settings.RunPelandraAndWait("/CheckNewExtensions") != PELANDRA_RAN_OK ||
        settings.ReadExtensionList(PATTERNS_INCLUDE) != READLIST_OK ||
        settings.ReadExtensionList(PATTERNS_EXCLUDE) != READLIST_OK) {
        StartupErrorBox(IDS_ERR_SETUP_WIZARD);
        return FALSE;
    }

    CMainFrame* frame = CreateMainFrame();
    if (!frame)
        return FALSE;

    if (g_engine->Start(&settings, frame->m_hWnd) != 0) {
        StartupErrorBox(IDS_ERR_INITIALIZE);
        return FALSE;
    }
    // The engine announces its state; the frame puts up the tray icon on it.
    g_engine->RequestState(g_engine->State);
    if (g_engine->RequestReadDatabase(1) != 0) {
        StartupErrorBox(IDS_ERR_READ_DATABASE_REQUEST);
        return FALSE;
    }
    return TRUE;
}

CMainFrame* CTessaromApp::CreateMainFrame()
{
    LoadSharedImagesAndTitles(m_hInstance);
    CreateReportTemplate(*this);

    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return nullptr;
    }
    m_pMainWnd = frame;
    CFileNameList::MessageWindow = frame->m_hWnd;
    frame->ShowWindow(SW_SHOWMINIMIZED);
    frame->ShowWindow(SW_HIDE);
    return CreateStoreViews(frame) ? frame : nullptr;
}

void CTessaromApp::AdoptEngine(CBackupEngine* engine, bool clientStarted)
{
    g_engine = engine;
    m_clientStarted = clientStarted;
}

BOOL CTessaromApp::StartCommandLineRestore()
{
    CDriverDevice device;
    if (device.Open(FALSE) != DRIVER_OK || device.NotifyClientStart() != DRIVER_OK) {
        SetRestoreExitCode(IDS_ERR_DRIVER, true);
        return FALSE;
    }
    m_clientStarted = true;
    CBackupSettings& settings = TheBackupSettings();
    if (settings.Read(g_programFolder.c_str()) != 0) {
        SetRestoreExitCode(IDS_ERR_SETUP_WIZARD, true);
        return FALSE;
    }
    if (!m_restoreWindow.CreateHidden()) {
        SetRestoreExitCode(IDS_ERR_COMMAND_LINE_WINDOW, true);
        return FALSE;
    }
    m_pMainWnd = &m_restoreWindow;
    CFileNameList::MessageWindow = m_restoreWindow.m_hWnd;
    if (g_engine->Start(&settings, m_restoreWindow.m_hWnd) != 0) {
        SetRestoreExitCode(IDS_ERR_INITIALIZE, true);
        return FALSE;
    }
    // The driver-report thread is never released: no change is taken during the restore.
    if (g_engine->RequestReadDatabase(1) != 0) {
        SetRestoreExitCode(IDS_ERR_READ_DATABASE_REQUEST, true);
        return FALSE;
    }
    return TRUE;
}

void CTessaromApp::ReadCommandLine(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        const char* text = argv[i];
        const bool isSwitch = text[0] == '-' || text[0] == '/';
        ReadCommandLineArgument(isSwitch ? text + 1 : text, isSwitch, i == argc - 1);
    }
}

void CTessaromApp::ReadCommandLineArgument(const char* text, bool isSwitch, bool last)
{
    if (isSwitch) {
        if (_stricmp(text, "Restore") == 0)
            m_commandLineRestore = true;
        else if (_strnicmp(text, "RestoreTo=", 10) == 0)
            m_restoreDestination = strchr(text, '=') + 1;
    }
    if (last && !m_restoreDestination.empty() && m_restoreDestination.back() != '\\')
        m_restoreDestination += '\\';
}

BOOL CALLBACK CTessaromApp::InstanceCheckEnumProc(HWND window, LPARAM probe)
{
    DWORD_PTR reply = 0;
    if (SendMessageTimeoutA(window, WM_INSTANCE_CHECK, 0, probe, SMTO_NORMAL, 2000, &reply) &&
        static_cast<LRESULT>(reply) == INSTANCE_CHECK_REPLY) {
        theApp.m_instanceFound = true;
        return FALSE;
    }
    return TRUE;
}

bool CTessaromApp::FindRunningInstance(LPARAM probe)
{
    m_instanceFound = false;
    if (WM_INSTANCE_CHECK != 0)
        EnumWindows(InstanceCheckEnumProc, probe);
    return m_instanceFound;
}

int CTessaromApp::ExitInstance()
{
    ShutdownEngine();
    const int code = CWinApp::ExitInstance();
    return m_commandLineRestore ? static_cast<int>(m_restoreExitCode) : code;
}

void CTessaromApp::ShutdownEngine()
{
    if (!g_engine)
        return;
    CloseAllItemDialogs();
    // The client's end also ends the engine's pending read of reports. Only a client that
    // announced itself says so: a second start that found the running program must not end
    // that program's session with the driver.
    CDriverDevice device;
    if (m_clientStarted && device.Open(FALSE) == DRIVER_OK)
        device.NotifyClientExit();
    m_clientStarted = false;
    if (!m_commandLineRestore)
        SaveUISettings();
    g_engine->Shutdown();
    delete g_engine;
    g_engine = nullptr;
}

BOOL CTessaromApp::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (code == CN_COMMAND) {
        switch (id) {
        case ID_ABOUT_TESSAROM: {
            CAboutDlg about;
            about.DoModal();
            return TRUE;
        }
        case ID_NEW_REPORT_WINDOW:
            OnFileNew();
            return TRUE;
        case ID_PRINT_SETUP:
            OnFilePrintSetup();
            return TRUE;
        default:
            break;
        }
    } else if (code == CN_UPDATE_COMMAND_UI && cmdUI &&
               (id == ID_ABOUT_TESSAROM || id == ID_NEW_REPORT_WINDOW || id == ID_PRINT_SETUP)) {
        cmdUI->Enable(TRUE);
        return TRUE;
    }
    return CWinApp::OnCmdMsg(id, code, cmdUI);
}
