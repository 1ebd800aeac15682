// Process-wide state of the user interface, shared by the main frame, the commands and the
// report windows: whether an engine operation runs, the progress it reports, the operation
// sequencer's state, and the frame's one-box-at-a-time guards and deferred work.
// Everything here is touched by the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct BackupRecord;
class CConfirmAllDlg;

// Set by WM_ENGINE_OP_STARTED, cleared by WM_ENGINE_OP_FINISHED: an engine operation has
// started and not finished yet.
extern bool OperationRunning;

// What the progress pane shows.
struct ProgressStateRecord {
    int kind = 0;                   // EngineOp; -1 when idle, 0 before the first operation
    uint32_t total = 1;             // never 0
    uint32_t position = 0;
    uint32_t repaintStep = 0;       // set by the painter: one pixel of bar growth
    uint32_t repaintThreshold = 0;  // set by the painter; wraps as unsigned 32-bit
    uint32_t item = 1;              // n of "n of m" (counted by the sequencer)
    uint32_t itemCount = 1;         // m of "n of m"
};
extern ProgressStateRecord ProgressState;

constexpr int SEQUENCE_MAX_STEPS = 16;

// The operation sequencer's chain of engine operations. The report list it walks is kept as a
// window handle because report windows can close while the chain runs.
struct OperationSequenceRecord {
    bool active = false;
    uint32_t stepIndex = 0;
    uint32_t stepCount = 0;
    const BackupRecord* targetItem = nullptr;  // cleared when its record leaves its list
    int32_t version = 0;
    std::string newPath;
    HWND targetList = nullptr;
    int32_t rowCursor = -1;
    int32_t keptPrefixLength = 0;
    bool hasDestination = false;
    std::wstring destination;
    int steps[SEQUENCE_MAX_STEPS] = {};
    bool cancel = false;
    bool compareContents = false;
    // Whether the chain began with an item or a list: a step whose item or list has gone skips
    // instead of turning into a whole-storage operation.
    bool startedWithItem = false;
    bool startedWithList = false;
};
extern OperationSequenceRecord OperationSequence;

// One flag per report list, set when a Backed up files or Similar name search results window
// asks the engine to refill its list and cleared by that refill's operation-started message (the
// engine posts it after emptying the list): until then the list's item-added and item-changed
// messages still queued name records the engine has freed, and the frame drops them.
constexpr int REFILL_LIST_COUNT = 4;
extern bool RefillPending[REFILL_LIST_COUNT];

// Keeps a second box of one kind from opening while the first is up.
struct FrameGuardFlags {
    bool setupDialogOpen = false;
    bool outOfMemoryShown = false;
    bool storageFullShown = false;
    bool nothingToDeleteShown = false;
};
extern FrameGuardFlags FrameGuards;

// Work that arrived while the engine was busy; the operation-finished handler requests it.
struct DeferredWorkRecord {
    bool deleteOldVersions = false;
    bool parameterChange = false;
    int encryptionChanged = 0;
    int recompress = 0;
    int move = 0;
};
extern DeferredWorkRecord DeferredWork;

// The engine state, or ENGINE_STOPPED while there is no engine.
int CurrentEngineState();
// Neither an operation runs nor a sequence is active.
bool UserInterfaceIdle();
// An operation runs, a sequence is active, the engine is Logging or Stopped, or a request waits
// in its slot: item commands and requests that need the storage wait.
bool EngineBusyForRequests();

// The two program-wide restore questions, "restore over a newer file" and "original missing".
// They keep a to-all answer between the engine's questions and are armed before each restore.
CConfirmAllDlg& RestoreOverNewerQuestion();
CConfirmAllDlg& OriginalMissingQuestion();

// The start wizard (StartWizardDlg.cpp) run modally. Its result is IDCANCEL or the command to
// run; START_WIZARD_ABSENT means no wizard could be shown (the window then opens as without one).
constexpr INT_PTR START_WIZARD_ABSENT = -1;
class CWnd;
INT_PTR RunStartWizard(CWnd* parent);

// The item dialogs (file properties, move or rename, ItemDialogs.h) told about a record that
// changed (refreshed) or left its list (closed; the pointer is only compared).
void RefreshItemDialogsFor(const BackupRecord* record);
void CloseItemDialogsFor(const BackupRecord* record);
// Closes an item dialog open for a record of the view (its rows are about to go).
class CActiveView;
void CloseItemDialogsOfView(const CActiveView* view);

// The operation sequencer: runs the next step of an active sequence (or finishes it).
void RunSequence();

// Single-step starters (0: the engine took the request; positive: failed or refused, the
// refusal shown; negative: skipped).
int StartBackupPending();
