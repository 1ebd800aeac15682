// The main frame's own commands with their update rules: the window, the setup wizard, the
// reports, the storage operations, the engine's state changes and the wizards. Each handler tests
// its enabling rule again, because a command can also arrive by key or by a posted message.
#include "MainFrame.h"

#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ItemRoutines.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "StoragePropertiesDlg.h"
#include "TessaromApp.h"
#include "UISettings.h"
#include "UIState.h"
#include "WizardRuns.h"

namespace {

constexpr unsigned In(int state) { return 1u << state; }

// When a frame command is enabled.
enum class Rule {
    Always,
    Idle,              // no operation runs and no sequence is active
    Ready,             // idle, and the engine is neither Logging nor Stopped
    NotLoggingOrStopped,
    NotStopped,
    IdleInStates,      // idle, and the engine in one of the command's states
};

struct FrameCommand {
    UINT id;
    Rule rule;
    void (CMainFrame::*handler)();
    unsigned states;  // IdleInStates: one bit per EngineState
    int checkedIn;    // the state in which the command shows a check; -1 never
};

bool StateIs(int state, unsigned states)
{
    return state >= 0 && state < 32 && (states & In(state));
}

bool RuleHolds(const FrameCommand& command)
{
    const int state = CurrentEngineState();
    const bool storageClosed = state == ENGINE_LOGGING || state == ENGINE_STOPPED;
    switch (command.rule) {
    case Rule::Always:
        return true;
    case Rule::Idle:
        return UserInterfaceIdle();
    case Rule::Ready:
        return UserInterfaceIdle() && !storageClosed;
    case Rule::NotLoggingOrStopped:
        return !storageClosed;
    case Rule::NotStopped:
        return state != ENGINE_STOPPED;
    case Rule::IdleInStates:
        return TheEngine() && UserInterfaceIdle() && StateIs(state, command.states);
    }
    return false;
}

constexpr unsigned kAnyButActive = In(ENGINE_SUSPENDED) | In(ENGINE_LOGGING) | In(ENGINE_STOPPED);

const FrameCommand kFrameCommands[] = {
    {ID_OPEN_TESSAROM, Rule::Always, &CMainFrame::OnOpenTessarom, 0, -1},
    {ID_SETUP_WIZARD, Rule::Idle, &CMainFrame::OnSetupWizard, 0, -1},
    {ID_SUMMARY, Rule::Ready, &CMainFrame::OnSummary, 0, -1},
    {ID_BACKED_UP_FILES, Rule::Ready, &CMainFrame::OnBackedUpFiles, 0, -1},
    {ID_VALIDATE, Rule::Ready, &CMainFrame::OnValidate, 0, -1},
    {ID_COMPACT, Rule::Ready, &CMainFrame::OnCompact, 0, -1},
    {ID_BACKUP_ALL_PENDING, Rule::Ready, &CMainFrame::OnBackupAllPending, 0, -1},
    {ID_REPORT_BACKED_UP_FILES, Rule::Ready, &CMainFrame::OnAllBackedUpFiles, 0, -1},
    {ID_REPORT_EXCEPTIONS, Rule::NotLoggingOrStopped, &CMainFrame::OnExceptions, 0, -1},
    {ID_CURRENT_ACTIVITY, Rule::NotStopped, &CMainFrame::OnCurrentActivity, 0, -1},
    {ID_DELETE_IF_ORIGINAL_DELETED, Rule::Ready, &CMainFrame::OnDeleteIfOriginalDeleted, 0, -1},
    {ID_RESTORE_WIZARD, Rule::Ready, &CMainFrame::OnRestoreWizard, 0, -1},
    {ID_CLOSE_TESSAROM, Rule::Always, &CMainFrame::OnCloseTessarom, 0, -1},
    {ID_STATE_SUSPEND, Rule::IdleInStates, &CMainFrame::OnSuspend, In(ENGINE_ACTIVE), ENGINE_SUSPENDED},
    {ID_STATE_LOGGING_ONLY, Rule::IdleInStates, &CMainFrame::OnLoggingOnly,
     In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_STOPPED), ENGINE_LOGGING},
    {ID_STATE_STOP, Rule::IdleInStates, &CMainFrame::OnStop,
     In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_LOGGING), ENGINE_STOPPED},
    {ID_STATE_RESUME, Rule::IdleInStates, &CMainFrame::OnResume, kAnyButActive, -1},
    {ID_BACKUP_WIZARD, Rule::Ready, &CMainFrame::OnBackupWizard, 0, -1},
    {ID_WIZARD_AT_START, Rule::Always, &CMainFrame::OnWizardAtStart, 0, -1},
    {ID_REBUILD_DATABASE, Rule::Ready, &CMainFrame::OnRebuildDatabase, 0, -1},
};

const FrameCommand* FindFrameCommand(UINT id)
{
    for (const FrameCommand& command : kFrameCommands) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

}  // namespace

BOOL CMainFrame::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (code == CN_COMMAND && OnFrameCommand(id))
        return TRUE;
    if (code == CN_UPDATE_COMMAND_UI && cmdUI && OnUpdateFrameCommand(id, cmdUI))
        return TRUE;
    return CMDIFrameWnd::OnCmdMsg(id, code, cmdUI);
}

bool CMainFrame::OnFrameCommand(UINT id)
{
    const FrameCommand* command = FindFrameCommand(id);
    if (!command)
        return false;
    if (RuleHolds(*command))
        (this->*command->handler)();
    return true;
}

bool CMainFrame::OnUpdateFrameCommand(UINT id, CCmdUI* cmdUI)
{
    const FrameCommand* command = FindFrameCommand(id);
    if (!command)
        return false;
    cmdUI->Enable(RuleHolds(*command));
    if (command->checkedIn >= 0)
        cmdUI->SetCheck(CurrentEngineState() == command->checkedIn ? 1 : 0);
    else if (id == ID_WIZARD_AT_START)
        cmdUI->SetCheck(UISettings().ShowStartWizard ? 1 : 0);
    return true;
}

// ---- the handlers (each entered only while its rule holds) ----

void CMainFrame::OnOpenTessarom()
{
    OpenMainWindow();
}

void CMainFrame::OnCloseTessarom()
{
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void CMainFrame::OnSetupWizard()
{
    const int state = CurrentEngineState();
    if (state == ENGINE_LOGGING || state == ENGINE_STOPPED)
        TheBackupSettings().LaunchPelandraNewLocation();  // a failed start is not reported here
    else
        StartPelandraChange();
}

void CMainFrame::OnSummary()
{
    CStoragePropertiesDlg dialog(this, TheEngine(), TheBackupSettings());
    dialog.DoModal();
}

void CMainFrame::OnBackedUpFiles()
{
    OpenBackedUpFilesView(nullptr, true, SORT_BY_NAME);
}

void CMainFrame::OnAllBackedUpFiles()
{
    OpenBackedUpFilesView(nullptr, false, -SORT_BY_LAST_BACKUP);
}

void CMainFrame::OnValidate()
{
    StartValidate();
}

void CMainFrame::OnCompact()
{
    StartCompact();
}

void CMainFrame::OnBackupAllPending()
{
    StartBackupPending();
}

void CMainFrame::OnExceptions()
{
    OpenStoredListWindow(LIST_EXCEPTIONS);
}

void CMainFrame::OnCurrentActivity()
{
    OpenStoredListWindow(LIST_ACTIVITY);
}

void CMainFrame::OnDeleteIfOriginalDeleted()
{
    if (!AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_DELETE_ORPHANS)) || EngineBusyForRequests())
        return;
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestDelete(nullptr, 1) != REQUEST_QUEUED)
        ShowErrorBox(LoadText(IDS_ERR_START_DELETE));
}

void CMainFrame::OnRestoreWizard()
{
    if (m_restoreChecksOffer) {
        const uint32_t startsBefore = OperationStartCount();
        const bool checks = ShowOfferBox(LoadText(IDS_OFFER_RESTORE_CHECKS)) == IDYES;
        // An operation that started while the box was up blocks the command: neither the
        // checks nor the wizard run now.
        if (OperationStartCount() != startsBefore || EngineBusyForRequests())
            return;
        if (checks) {
            m_restoreChecksOffer = false;
            StartRestoreChecksSequence();
            return;
        }
    }
    m_restoreChecksOffer = true;
    RunRestoreWizard(this);
}

void CMainFrame::OnBackupWizard()
{
    RunBackupWizard(this);
}

void CMainFrame::OnWizardAtStart()
{
    UISettingsRecord& settings = UISettings();
    settings.ShowStartWizard = settings.ShowStartWizard ? 0 : 1;
    SaveShowStartWizard();
}

void CMainFrame::OnRebuildDatabase()
{
    if (!AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_REBUILD)) || EngineBusyForRequests())
        return;
    CloseReportWindow(FindReportView(LIST_BACKED_UP), nullptr);
    CloseReportWindow(FindReportView(LIST_SIMILAR), nullptr);
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestRebuild() != REQUEST_QUEUED)
        ShowErrorBox(LoadText(IDS_ERR_START_REBUILD));
}

void CMainFrame::OnSuspend()
{
    RequestEngineState(ENGINE_SUSPENDED, false);
}

void CMainFrame::OnLoggingOnly()
{
    RequestEngineState(ENGINE_LOGGING, true);
}

void CMainFrame::OnStop()
{
    RequestEngineState(ENGINE_STOPPED, false);
}

void CMainFrame::OnResume()
{
    RequestEngineState(ENGINE_ACTIVE, true);
}

void CMainFrame::RequestEngineState(int state, bool reopenActivity)
{
    CBackupEngine* engine = TheEngine();
    if (!engine)
        return;
    engine->RequestState(state);
    if (reopenActivity)
        OpenActivityWindowFromStore();
}
