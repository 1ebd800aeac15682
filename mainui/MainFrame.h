// CMainFrame: the main program's one top-level window. An MDI frame that stays hidden until the
// user opens it from the tray, and the engine's notification window: it owns the tray icon, the
// three timers (storage touch, storage-used panes, setup-program detection), the status bar with
// its progress and Abort panes, and the handlers of the engine's messages. It also answers the
// registered messages "Tessarom instance check" and "Tessarom parameters".
//
// The application creates it with `new CMainFrame` and LoadFrame(IDR_MAINFRAME, ...), hides it,
// starts the engine with its window and asks the engine to announce its state (which puts up the
// tray icon).
#pragma once

#include <windows.h>

#include <string>

#include "winframe/WinFrame.h"

#include "ProgressStatusBar.h"
#include "TrayIcon.h"

class CActiveView;
class CCmdUI;
struct BackupRecord;

// The tray icon's id with the shell.
constexpr UINT TRAY_ICON_ID = 0x12345678;

// The frame's timers.
constexpr UINT_PTR TIMER_STORAGE_TOUCH = 1;     // every AccessFrequency minutes
constexpr UINT_PTR TIMER_STORAGE_PANES = 2;     // every second: the used and free panes
constexpr UINT_PTR TIMER_SETUP_DETECTION = 3;   // every 2 seconds: a newly started setup program
constexpr UINT TIMER_STORAGE_PANES_MS = 1000;
constexpr UINT TIMER_SETUP_DETECTION_MS = 2000;

// Number of engine states with an icon and a tooltip (ENGINE_SUSPENDED to ENGINE_STOPPED).
constexpr int TRAY_STATE_COUNT = 5;

class CMainFrame : public CMDIFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;

    // Shows the main window (command ID_OPEN_TESSAROM), offering the start wizard first when
    // [UISettings] ShowStartWizard is on and offerStartWizard is true. Nothing while a modal
    // dialog of the frame is up.
    void OpenMainWindow(bool offerStartWizard = true);

    // Shows the engine state in the tray (WM_ENGINE_STATE). 0 when the shell took the icon;
    // 1 otherwise, and for a state above ENGINE_STOPPED (which changes nothing).
    int SetTrayState(int state, int displayOnly);

    // Sends WM_CLOSE to the report window of a view, unless the view is absent or is the given
    // hidden store view.
    void CloseReportWindow(CActiveView* view, CActiveView* storeView);
    // Closes every report window (WM_CLOSE to the active MDI child until none is left).
    void CloseAllReportWindows();

    CProgressStatusBar& StatusBar() { return m_statusBar; }
    // Repaints the progress pane and, when asked, the Abort pane at once.
    void InvalidateProgress(bool withAbortPane) { m_statusBar.InvalidatePanes(withAbortPane); }

    // 1 until the window is first shown by OpenMainWindow.
    bool FirstShowPending() const { return m_firstShowPending; }
    // 1 until the first operation-finished message of the database read.
    bool FirstReadPending() const { return m_firstReadPending; }
    // The Restore Wizard command's offer of the checks before a restore: set at start, cleared
    // between the user's Yes and the wizard's start.
    bool m_restoreChecksOffer = true;

    // The tray icon is up (the first WM_ENGINE_STATE added it), and the state it shows.
    bool TrayIconAdded() const { return m_trayIcon.Added(); }
    int TrayState() const { return m_trayState; }
    const CTrayIcon& TrayIcon() const { return m_trayIcon; }

    // ---- the frame's commands (FrameCommands.cpp); each runs only while its rule holds ----
    void OnOpenTessarom();
    void OnSetupWizard();
    void OnSummary();
    void OnBackedUpFiles();
    void OnAllBackedUpFiles();
    void OnValidate();
    void OnCompact();
    void OnBackupAllPending();
    void OnExceptions();
    void OnCurrentActivity();
    void OnDeleteIfOriginalDeleted();
    void OnRestoreWizard();
    void OnCloseTessarom();
    void OnSuspend();
    void OnLoggingOnly();
    void OnStop();
    void OnResume();
    void OnBackupWizard();
    void OnWizardAtStart();
    void OnRebuildDatabase();

private:
    // ---- creation and life (MainFrame.cpp) ----
    int OnCreate(CREATESTRUCTA* cs);
    void OnDestroy();
    bool OnSysCommand(WPARAM command, LPARAM lParam);
    LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
    void NotePlacement();
    void SetAccessTimer();
    // Opens the Current activity window when its rows lie in the hidden store view.
    void OpenActivityWindowFromStore();
    HWND ActiveChildWindow();

    // ---- tray (TrayIcon.cpp keeps the shell side) ----
    void OnTrayNotify(WPARAM iconId, LPARAM mouseMessage);
    void ShowTrayMenu();

    // ---- timers (FrameTimers.cpp) ----
    void OnTimer(UINT_PTR id);
    void ShowStoragePanes();
    void DetectSetupProgram();

    // ---- engine messages (FrameEngineMessages.cpp) ----
    void OnItemAdded(int list, BackupRecord* record);
    void OnItemChanged(int list, BackupRecord* record);
    // Lets a burst of posted item messages gather for a moment after one was handled.
    void PaceItemBurst();
    void OnItemRemoved(int list, BackupRecord* record);
    void OnOperationStart(int kind, LPARAM total);
    void OnOperationProgress(int kind, LPARAM position);
    void OnOperationEnd(int kind);
    void OnStorageFull(WPARAM reason);
    void OnNothingToDelete();
    void OnEngineError(int code, LPARAM path);
    LRESULT OnEngineQuestion(int type, LPARAM path);
    LRESULT OnInstanceCheck(WPARAM wParam, LPARAM lParam);
    void OnParametersChanged();
    // One "Tessarom parameters" broadcast: re-read, driver settings, the engine's request.
    void ApplyParametersChange();
    // The deferred work of an operation end (deletion of old versions first, then the parameter
    // change at a later end so that the one-request slot does not drop it).
    void StartDeferredWork();
    // false when the engine refused (the box shown).
    bool RequestDeleteOldVersionsNow();
    void RequestParameterChangeNow(int encryptionChanged, int recompress, int move);
    // Keeps a parameter change for later; the flags of changes kept before add up.
    void DeferParameterChange(int encryptionChanged, int recompress, int move);
    // Requests the deferred parameter change with its collected flags and forgets it.
    void RequestDeferredParameterChange();
    // Re-sorts every report view that an update flagged (the list a sequence walks waits).
    void ResortReportViews();

    // ---- commands (FrameCommands.cpp) ----
    bool OnFrameCommand(UINT id);
    bool OnUpdateFrameCommand(UINT id, CCmdUI* cmdUI);
    void RequestEngineState(int state, bool reopenActivity);

    CProgressStatusBar m_statusBar;
    CToolBar m_toolBar;
    HICON m_stateIcons[TRAY_STATE_COUNT] = {};
    std::string m_stateTips[TRAY_STATE_COUNT];
    bool m_firstShowPending = true;
    bool m_firstReadPending = true;
    CTrayIcon m_trayIcon;
    int m_trayState = -1;
    bool m_timersSet = false;
    // A broadcast is being handled; another one came meanwhile.
    bool m_parametersBusy = false;
    bool m_parametersAgain = false;
};

// The main frame of the running program (the application's main window when it is one), or none.
CMainFrame* TheMainFrame();
