// The user interface's process-wide state and the tests on it that commands and handlers share.
#include "UIState.h"

#include "BackupEngine.h"
#include "ConfirmAllDlg.h"
#include "EngineTypes.h"
#include "TessaromApp.h"

bool OperationRunning = false;
ProgressStateRecord ProgressState;
OperationSequenceRecord OperationSequence;
FrameGuardFlags FrameGuards;
DeferredWorkRecord DeferredWork;
bool RefillPending[REFILL_LIST_COUNT] = {};

int CurrentEngineState()
{
    CBackupEngine* engine = TheEngine();
    return engine ? static_cast<int>(engine->State) : static_cast<int>(ENGINE_STOPPED);
}

bool UserInterfaceIdle()
{
    return !OperationRunning && !OperationSequence.active;
}

bool EngineBusyForRequests()
{
    const int state = CurrentEngineState();
    if (!UserInterfaceIdle() || state == ENGINE_LOGGING || state == ENGINE_STOPPED)
        return true;
    // A request that waits in the engine's slot has not started yet, so no operation runs; a
    // second one made now would be dropped without a word.
    CBackupEngine* engine = TheEngine();
    return engine && engine->RequestWaiting();
}

CConfirmAllDlg& RestoreOverNewerQuestion()
{
    static CConfirmAllDlg question;
    return question;
}

CConfirmAllDlg& OriginalMissingQuestion()
{
    static CConfirmAllDlg question;
    return question;
}
