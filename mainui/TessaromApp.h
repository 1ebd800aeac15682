// CTessaromApp: the main program's application object. Its start-up brings the system up in a
// fixed order (program folder, locale, engine object, registered messages, command line, probe
// for a running instance, driver, configuration with its repairs, window layout, driver settings,
// new-pattern check, shared images and titles, report template, hidden main frame with the two
// store views, engine, first database read). With the switch "Restore" it instead restores every
// backed-up file under a hidden window of its own and ends with an exit code. At exit it tells
// the driver that it stops, saves the window layout and stops the engine.
//
// This header also holds the process-wide values that the other parts of the user interface use.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "winframe/WinFrame.h"

#include "CmdLineRestoreWnd.h"
#include "ProgramMessages.h"
#include "ReportLookup.h"

class CActiveDoc;
class CActiveView;
class CBackupEngine;
class CDriverDevice;
class CMainFrame;

// Ids of the registered messages "Tessarom instance check" and "Tessarom parameters" (0 before
// start-up registered them).
extern UINT WM_INSTANCE_CHECK;
extern UINT WM_CONFIG_CHANGED;

// Exit codes of a command-line restore besides the message numbers.
constexpr DWORD RESTORE_EXIT_OK = 0;
constexpr DWORD RESTORE_EXIT_NOT_QUEUED = 1;

class CTessaromApp : public CWinApp {
public:
    CTessaromApp();
    ~CTessaromApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;

    // Stops what the start-up started: closes the item dialogs, tells the driver that the client
    // stops, saves the window layout (not after a command-line restore, and only when it was
    // read), stops and deletes the engine. Runs once; nothing when there is no engine.
    void ShutdownEngine();

    // ---- the command-line restore (read by its window) ----
    // Destination folder in the ANSI code page, ending with "\", or empty for the original places.
    const std::string& RestoreDestination() const { return m_restoreDestination; }
    bool CommandLineRestore() const { return m_commandLineRestore; }
    DWORD RestoreExitCode() const { return m_restoreExitCode; }
    // Sets the exit code; unless overwrite, only while none is set yet.
    void SetRestoreExitCode(DWORD code, bool overwrite);
    bool RestoreExitCodeSet() const { return m_restoreExitCode != RESTORE_EXIT_OK; }

    // Parses the program's arguments (without the program name) as the start-up does.
    void ReadCommandLine(int argc, char** argv);

    // The start-up's windows: the shared images and titles, the report template, the main frame
    // from resource 128 as the application's main window (minimized, then hidden) with the two
    // store views in it. None when a window cannot be made.
    CMainFrame* CreateMainFrame();

    // For a process that brings the user interface up without InitInstance (a test process):
    // takes over the engine that TheEngine() gives and ShutdownEngine() stops and deletes, and
    // whether the caller told the driver that its client starts (the shutdown then says it ends).
    void AdoptEngine(CBackupEngine* engine, bool clientStarted);

private:
    void ReadCommandLineArgument(const char* text, bool isSwitch, bool last);
    BOOL StartCommandLineRestore();
    // Asks every top-level window whether it is a running main program (probe lParam: 0 asks it
    // to open its window, INSTALLER_PROBE_MARKER does not). True when one answered.
    bool FindRunningInstance(LPARAM probe);
    static BOOL CALLBACK InstanceCheckEnumProc(HWND window, LPARAM probe);
    BOOL StartNormalRun(CDriverDevice& device);

    std::string m_restoreDestination;
    bool m_commandLineRestore = false;
    DWORD m_restoreExitCode = RESTORE_EXIT_OK;
    CCmdLineRestoreWnd m_restoreWindow;
    bool m_instanceFound = false;
    // This process told the driver that its client starts.
    bool m_clientStarted = false;
};

// The application object.
CTessaromApp& TheApp();

// The program folder: the folder of the program's own file, ending with "\" (".\" when the name
// holds no "\").
const std::string& ProgramFolder();
// Derives the program folder from a module path as the start-up does.
std::string ProgramFolderOf(const char* modulePath);

// Registers "Tessarom instance check" and "Tessarom parameters" (WM_INSTANCE_CHECK and
// WM_CONFIG_CHANGED).
void RegisterProgramMessages();

// The engine, or none before start-up and after shutdown.
CBackupEngine* TheEngine();

// Stops the engine (see CTessaromApp::ShutdownEngine); the main frame calls it at Windows
// shutdown or logoff.
void ShutdownEngine();

