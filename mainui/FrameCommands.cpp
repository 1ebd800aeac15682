// The main frame's own commands: opening and hiding the window, the engine's state changes of
// the tray and File menus, and backing up the pending files now. Each handler tests its
// enabling rule again, because a command can also arrive by key or by a posted message.
#include "MainFrame.h"

#include "BackupEngine.h"
#include "EngineTypes.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

// The engine-state commands: the state they ask for, in which states they are enabled (one bit
// per EngineState), in which state they show a check, and whether the Current activity window
// comes back afterwards.
struct StateCommand {
    UINT id;
    int state;
    unsigned enabledIn;
    int checkedIn;  // -1: never checked
    bool reopensActivity;
};
constexpr unsigned In(int state) { return 1u << state; }
constexpr StateCommand kStateCommands[] = {
    {ID_STATE_SUSPEND, ENGINE_SUSPENDED, In(ENGINE_ACTIVE), ENGINE_SUSPENDED, false},
    {ID_STATE_LOGGING_ONLY, ENGINE_LOGGING, In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_STOPPED),
     ENGINE_LOGGING, true},
    {ID_STATE_STOP, ENGINE_STOPPED, In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_LOGGING), ENGINE_STOPPED,
     false},
    {ID_STATE_RESUME, ENGINE_ACTIVE, In(ENGINE_SUSPENDED) | In(ENGINE_LOGGING) | In(ENGINE_STOPPED), -1, true},
};

const StateCommand* FindStateCommand(UINT id)
{
    for (const StateCommand& command : kStateCommands) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

bool StateCommandEnabled(const StateCommand& command)
{
    const int state = CurrentEngineState();
    return TheEngine() && UserInterfaceIdle() && state >= 0 && state < 32 && (command.enabledIn & In(state));
}

}  // namespace

int StartBackupPending()
{
    CBackupEngine* engine = TheEngine();
    if (OperationRunning || !engine)
        return 1;
    if (engine->RequestBackupAll() != REQUEST_QUEUED) {
        ShowErrorBox(LoadText(IDS_ERR_START_BACKUP_ALL));
        return 1;
    }
    return 0;
}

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
    switch (id) {
    case ID_OPEN_TESSAROM:
        OpenMainWindow();
        return true;
    case ID_CLOSE_TESSAROM:
        PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    case ID_BACKUP_ALL_PENDING:
        if (!EngineBusyForRequests())
            StartBackupPending();
        return true;
    default:
        break;
    }
    if (const StateCommand* command = FindStateCommand(id)) {
        if (StateCommandEnabled(*command))
            RequestEngineState(command->state, command->reopensActivity);
        return true;
    }
    return false;
}

bool CMainFrame::OnUpdateFrameCommand(UINT id, CCmdUI* cmdUI)
{
    switch (id) {
    case ID_OPEN_TESSAROM:
    case ID_CLOSE_TESSAROM:
        cmdUI->Enable(TRUE);
        return true;
    case ID_BACKUP_ALL_PENDING:
        cmdUI->Enable(TheEngine() && !EngineBusyForRequests());
        return true;
    default:
        break;
    }
    if (const StateCommand* command = FindStateCommand(id)) {
        cmdUI->Enable(StateCommandEnabled(*command));
        cmdUI->SetCheck(command->checkedIn >= 0 && CurrentEngineState() == command->checkedIn ? 1 : 0);
        return true;
    }
    return false;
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
