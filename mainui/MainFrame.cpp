// The main frame: creation, showing and hiding, the end of the program, the tray icon and the
// dispatch of its messages. The timers, the engine messages and the commands have files of
// their own (FrameTimers.cpp, FrameEngineMessages.cpp, FrameCommands.cpp).
#include "MainFrame.h"

#include <algorithm>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UISettings.h"
#include "UIState.h"

namespace {

CMainFrame* g_mainFrame = nullptr;

}  // namespace

CMainFrame* TheMainFrame()
{
    return g_mainFrame;
}

CMainFrame::CMainFrame()
{
    g_mainFrame = this;
}

CMainFrame::~CMainFrame()
{
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    const RECT& placement = UISettings().MainWndPlacement;
    cs.x = placement.left;
    cs.y = placement.top;
    cs.cx = placement.right - placement.left;
    cs.cy = placement.bottom - placement.top;
    return CMDIFrameWnd::PreCreateWindow(cs);
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The two registered messages have numbers known only at run time.
    if (message != 0 && message == WM_INSTANCE_CHECK)
        return OnInstanceCheck(wParam, lParam);
    if (message != 0 && message == WM_CONFIG_CHANGED) {
        OnParametersChanged();
        return 0;
    }
    const int list = ItemMessageList(message);
    if (list >= 0) {
        BackupRecord* record = reinterpret_cast<BackupRecord*>(lParam);
        switch (ItemMessageBase(message)) {
        case WM_ENGINE_ITEM_ADDED:
            OnItemAdded(list, record);
            PaceItemBurst();
            break;
        case WM_ENGINE_ITEM_CHANGED:
            OnItemChanged(list, record);
            PaceItemBurst();
            break;
        default:
            OnItemRemoved(list, record);
            break;
        }
        return 0;
    }

    switch (message) {
    case WM_CREATE: {
        if (CMDIFrameWnd::WindowProc(message, wParam, lParam) == -1)
            return -1;
        return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
    }
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam, lParam))
            return 0;
        break;
    case WM_DESTROY:
        CMDIFrameWnd::WindowProc(message, wParam, lParam);
        OnDestroy();
        return 0;
    case WM_QUERYENDSESSION:
        return OnQueryEndSession(wParam, lParam);
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        break;
    case WM_TRAY_NOTIFY:
        OnTrayNotify(wParam, lParam);
        return 0;
    case WM_ENGINE_OP_STARTED:
        OnOperationStart(static_cast<int>(wParam), lParam);
        return 0;
    case WM_ENGINE_OP_PROGRESS:
        OnOperationProgress(static_cast<int>(wParam), lParam);
        return 0;
    case WM_ENGINE_OP_FINISHED:
        OnOperationEnd(static_cast<int>(wParam));
        return 0;
    case WM_ENGINE_STORAGE_FULL:
        OnStorageFull(wParam);
        return 0;
    case WM_ENGINE_NOTHING_TO_DELETE:
        OnNothingToDelete();
        return 0;
    case WM_ENGINE_ERROR:
        OnEngineError(static_cast<int>(wParam), lParam);
        return 0;
    case WM_ENGINE_QUESTION:
        return OnEngineQuestion(static_cast<int>(wParam), lParam);
    case WM_ENGINE_STATE:
        SetTrayState(static_cast<int>(wParam), static_cast<int>(lParam));
        // A state request that waited in the engine's slot kept deferred work back; it has run.
        if (lParam == STATE_REAL_CHANGE)
            StartDeferredWork();
        return 0;
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

// ---- creation ----

int CMainFrame::OnCreate(CREATESTRUCTA* /*cs*/)
{
    // The toolbar's tooltips must be asked for when it is made: its tooltip control comes then.
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !m_toolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    if (!m_statusBar.CreateBar(this))
        return -1;
    m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_toolBar);
    m_toolBar.SetWindowText(LoadText(IDS_TOOLBAR_TITLE));

    const HINSTANCE instance = AfxGetResourceHandle();
    for (int state = 0; state < TRAY_STATE_COUNT; ++state) {
        m_stateIcons[state] = static_cast<HICON>(
            LoadImageA(instance, MAKEINTRESOURCEA(IDI_STATE_FIRST + state), IMAGE_ICON,
                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        m_stateTips[state] = LoadText(IDS_TRAY_FIRST + state);
    }

    SetTimer(TIMER_STORAGE_PANES, TIMER_STORAGE_PANES_MS);
    ShowStoragePanes();
    SetAccessTimer();
    SetTimer(TIMER_SETUP_DETECTION, TIMER_SETUP_DETECTION_MS);
    m_timersSet = true;
    RecalcLayout();
    return 0;
}

void CMainFrame::SetAccessTimer()
{
    KillTimer(TIMER_STORAGE_TOUCH);
    const int32_t minutes = TheBackupSettings().AccessFrequency;
    if (minutes <= 0)
        return;
    // Minutes beyond the longest timer the system keeps are held at that longest timer.
    const uint64_t ms = static_cast<uint64_t>(minutes) * 60000;
    SetTimer(TIMER_STORAGE_TOUCH, static_cast<UINT>(std::min<uint64_t>(ms, USER_TIMER_MAXIMUM)));
}

// ---- showing, hiding and ending ----

void CMainFrame::OpenMainWindow(bool offerStartWizard)
{
    if (AfxGetApp() && AfxGetApp()->IsModalDialogUp())
        return;
    bool wizardRan = false;
    INT_PTR command = 0;
    if (offerStartWizard && UISettings().ShowStartWizard) {
        const INT_PTR result = RunStartWizard(this);
        if (result != START_WIZARD_ABSENT) {
            wizardRan = true;
            if (result == IDCANCEL)
                return;
            SaveShowStartWizard();  // its check box may have changed it
            command = result;
            if (command == ID_CURRENT_ACTIVITY && CurrentEngineState() == ENGINE_STOPPED)
                command = 0;
            if (command == ID_SETUP_WIZARD || command == ID_RESTORE_WIZARD || command == ID_BACKUP_WIZARD) {
                CloseAllReportWindows();
                PostMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            } else if (command == ID_CURRENT_ACTIVITY) {
                PostMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
            }
        }
    }
    if (command == ID_SETUP_WIZARD)
        return;  // the setup wizard runs without the main window

    if (::IsIconic(m_hWnd))
        ShowWindow(SW_RESTORE);
    else
        ShowWindow(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    if (m_firstShowPending) {
        m_firstShowPending = false;
        if (UISettings().MainWndMaximizedFlag)
            ShowWindow(SW_SHOWMAXIMIZED);
        if (!wizardRan)
            OpenActivityWindowFromStore();
    }
}

bool CMainFrame::OnSysCommand(WPARAM command, LPARAM lParam)
{
    const UINT kind = static_cast<UINT>(command & 0xFFF0);
    if (kind == SC_CLOSE) {
        // Minimised first, so the placement remembers whether it restores to maximized.
        ShowWindow(SW_MINIMIZE);
        ShowWindow(SW_HIDE);
        return true;
    }
    CMDIFrameWnd::WindowProc(WM_SYSCOMMAND, command, lParam);
    if (kind == SC_MINIMIZE)
        ShowWindow(SW_HIDE);
    return true;
}

void CMainFrame::OnDestroy()
{
    if (m_timersSet) {
        KillTimer(TIMER_STORAGE_PANES);
        KillTimer(TIMER_STORAGE_TOUCH);
        KillTimer(TIMER_SETUP_DETECTION);
        m_timersSet = false;
    }
    m_trayIcon.Remove();
    for (HICON& icon : m_stateIcons) {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
    if (!m_firstShowPending)
        NotePlacement();
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
}

void CMainFrame::NotePlacement()
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(m_hWnd, &placement))
        return;
    UISettingsRecord& settings = UISettings();
    settings.MainWndPlacement = placement.rcNormalPosition;
    settings.MainWndMaximizedFlag = MaximizedFlagOf(placement, settings.MainWndMaximizedFlag);
}

LRESULT CMainFrame::OnQueryEndSession(WPARAM wParam, LPARAM lParam)
{
    if (!CMDIFrameWnd::WindowProc(WM_QUERYENDSESSION, wParam, lParam))
        return FALSE;
    // The frame goes first (timers, tray icon, placement), then the engine stops. Nothing of
    // this object may be touched once it is destroyed.
    DestroyWindow();
    ShutdownEngine();
    return TRUE;
}

// ---- tray ----

int CMainFrame::SetTrayState(int state, int displayOnly)
{
    if (state < ENGINE_SUSPENDED || state > ENGINE_STOPPED)
        return 1;
    const bool accepted = m_trayIcon.Show(m_hWnd, TRAY_ICON_ID, WM_TRAY_NOTIFY, m_stateIcons[state],
                                          m_stateTips[state]);
    m_trayState = state;

    if (state == ENGINE_STOPPED)
        CloseReportWindow(FindReportView(LIST_ACTIVITY), StoreView(LIST_ACTIVITY));
    if (state == ENGINE_LOGGING || state == ENGINE_STOPPED) {
        CloseReportWindow(FindReportView(LIST_BACKED_UP), nullptr);
        CloseReportWindow(FindReportView(LIST_EXCEPTIONS), StoreView(LIST_EXCEPTIONS));
        CloseReportWindow(FindReportView(LIST_SIMILAR), nullptr);
    }
    if (state != ENGINE_STOPPED && displayOnly == 0 && !m_firstShowPending)
        OpenActivityWindowFromStore();
    return accepted ? 0 : 1;
}

void CMainFrame::OpenActivityWindowFromStore()
{
    CActiveView* store = StoreView(LIST_ACTIVITY);
    if (store && FindReportView(LIST_ACTIVITY) == store)
        TransferReportItems(store, false);
}

void CMainFrame::OnTrayNotify(WPARAM iconId, LPARAM mouseMessage)
{
    if (iconId != TRAY_ICON_ID)
        return;
    if (mouseMessage != WM_LBUTTONDBLCLK && mouseMessage != WM_RBUTTONUP)
        return;
    ::SetForegroundWindow(m_hWnd);
    if (AfxGetApp() && AfxGetApp()->IsModalDialogUp())
        return;
    if (mouseMessage == WM_LBUTTONDBLCLK)
        OpenMainWindow();
    else
        ShowTrayMenu();
}

void CMainFrame::ShowTrayMenu()
{
    HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_TRAY_MENU));
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    POINT at = {};
    GetCursorPos(&at);
    if (popup)
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
    // The shell's advice for menus of notification icons: a message after the menu makes it
    // close properly when the user clicks elsewhere.
    PostMessage(WM_NULL, 0, 0);
}

// ---- report windows ----

void CMainFrame::CloseReportWindow(CActiveView* view, CActiveView* storeView)
{
    if (!view || view == storeView || !view->m_hWnd)
        return;
    HWND frame = ::GetParent(view->m_hWnd);
    if (frame)
        ::SendMessageA(frame, WM_CLOSE, 0, 0);
}

void CMainFrame::CloseAllReportWindows()
{
    HWND previous = nullptr;
    while (HWND child = ActiveChildWindow()) {
        if (child == previous)
            break;  // it refused to close: do not ask it for ever
        previous = child;
        ::SendMessageA(child, WM_CLOSE, 0, 0);
    }
}

HWND CMainFrame::ActiveChildWindow()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->m_hWnd : nullptr;
}
