// The operation sequencer: a chain of engine operations (for example back up the pending files,
// validate, compare, then restore) that runs one engine operation at a time and moves to the next
// step at every operation-finished message, with questions between the steps. Per-item steps
// walk the selected rows of a report list from the last one upwards, so that rows an operation
// removes do not move the rows still to come.
#include <windows.h>
#include <commctrl.h>

#include "ActiveView.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

// Exceptions masks of the checks after a step.
constexpr uint32_t kCorruptedMask = RF_CORRUPTED;
constexpr uint32_t kDeletedMask = RF_ORIGINAL_DELETED;
constexpr uint32_t kMismatchMask = RF_NOT_MATCHING | RF_ORIGINAL_DELETED;

bool IsPerItemStep(int step)
{
    return step == STEP_DELETE || step == STEP_RESTORE || step == STEP_DELETE_OLD_VERSIONS || step == STEP_COMPARE ||
           step == STEP_CLEAR_ACTIVITY;
}

const WCHAR* Destination(const OperationSequenceRecord& sequence)
{
    return sequence.hasDestination ? sequence.destination.c_str() : nullptr;
}

// Whether a sequence of this shape may start: not while another is active.
bool BeginSequence()
{
    if (OperationSequence.active)
        return false;
    OperationSequence.cancel = false;
    OperationSequence.stepIndex = 0;
    return true;
}

void SetSteps(std::initializer_list<int> steps)
{
    OperationSequenceRecord& sequence = OperationSequence;
    sequence.stepCount = 0;
    for (int step : steps) {
        if (sequence.stepCount < SEQUENCE_MAX_STEPS)
            sequence.steps[sequence.stepCount++] = step;
    }
}

void SetDestination(const WCHAR* destination)
{
    OperationSequence.hasDestination = destination != nullptr;
    OperationSequence.destination = destination ? destination : L"";
}

// The target of a chain over one item.
void TargetItem(const BackupRecord* item)
{
    OperationSequenceRecord& sequence = OperationSequence;
    sequence.targetItem = item;
    sequence.targetList = nullptr;
    sequence.startedWithItem = true;
    sequence.startedWithList = false;
    ProgressState.itemCount = 1;
    ProgressState.item = 1;
}

// The target of a chain over a list's selected rows (none: the whole-storage forms).
void TargetList(HWND list, uint32_t count)
{
    OperationSequenceRecord& sequence = OperationSequence;
    sequence.targetItem = nullptr;
    sequence.targetList = list;
    sequence.rowCursor = -1;
    sequence.startedWithItem = false;
    sequence.startedWithList = list != nullptr;
    ProgressState.itemCount = count;
    ProgressState.item = 0;
}

void Launch()
{
    OperationSequence.active = true;
    RunSequence();
}

void FinishSequence()
{
    OperationSequenceRecord& sequence = OperationSequence;
    if (sequence.targetList && IsWindow(sequence.targetList))
        EnableWindow(sequence.targetList, TRUE);
    if (sequence.active && sequence.stepCount == 1 && sequence.steps[0] == STEP_COMPARE)
        ShowNoticeBox(LoadText(CountExceptions(kMismatchMask) ? IDS_NOTE_COMPARE_MISMATCH : IDS_NOTE_COMPARE_NO_MISMATCH));
    // The Restore Wizard's checks ended before they gave the command again: the next Restore
    // Wizard command offers them again instead of opening the wizard without them.
    const bool lastStepIsWizard = sequence.stepCount > 0 && sequence.steps[sequence.stepCount - 1] == STEP_RESTORE_WIZARD;
    if (sequence.active && lastStepIsWizard && sequence.stepIndex < sequence.stepCount) {
        if (CMainFrame* frame = TheMainFrame())
            frame->m_restoreChecksOffer = true;
    }
    sequence.active = false;
    sequence.targetItem = nullptr;
    sequence.targetList = nullptr;
    sequence.cancel = false;
    sequence.startedWithItem = false;
    sequence.startedWithList = false;
    ProgressState.item = 1;
    ProgressState.itemCount = 1;
    for (int list = LIST_ACTIVITY; list < LIST_REPORT_COUNT; ++list) {
        if (CActiveView* view = FindReportView(list))
            view->ResortIfDirty();
    }
}

// After a finished validate or compare of a chain that goes on: the question whether to go on
// despite corrupted entries or deleted originals. False when the chain is to end.
bool GoOnAfterCheck(int finishedStep)
{
    UINT question = 0;
    if (finishedStep == STEP_VALIDATE && CountExceptions(kCorruptedMask))
        question = IDS_ASK_CONTINUE_CORRUPTED;
    else if (finishedStep == STEP_COMPARE && CountExceptions(kDeletedMask))
        question = IDS_ASK_CONTINUE_ORPHANS;
    if (question && !AskYesBeforeRequest(BoxKind::Question, LoadText(question)))
        OperationSequence.cancel = true;
    return !OperationSequence.cancel;
}

// The record that a step without a target list acts on; `gone` when the chain began with an
// item that has left its list since (the step then skips instead of acting on every record).
const BackupRecord* ItemOfChain(bool* gone)
{
    const OperationSequenceRecord& sequence = OperationSequence;
    *gone = sequence.startedWithItem && !sequence.targetItem;
    return sequence.targetItem;
}

// Runs one step; the result by the single-step starters' convention. `ended` is set for the
// steps after which the chain ends whatever happens.
int RunStep(int step, const BackupRecord* record, bool withList, bool firstRow, bool* ended)
{
    OperationSequenceRecord& sequence = OperationSequence;
    const int32_t version = sequence.version;
    const int32_t kept = sequence.keptPrefixLength;
    bool itemGone = false;
    switch (step) {
    case STEP_VALIDATE:
        return StartValidate();
    case STEP_MOVE:
        return StartMove(record, sequence.newPath, false);
    case STEP_DELETE:
        return StartDelete(record);
    case STEP_RESTORE:
        if (withList) {
            if (firstRow && sequence.stepCount > 1 &&
                !AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_RESTORE_SELECTED)))
                return 1;
            return StartRestoreItem(record, version, kept, Destination(sequence));
        }
        record = ItemOfChain(&itemGone);
        if (itemGone)
            return -1;
        if (record)
            return ConfirmAndRestoreItem(record, version, false, kept, Destination(sequence));
        return StartRestore(nullptr, version, kept, Destination(sequence));
    case STEP_COMPACT:
        return StartCompact();
    case STEP_DELETE_OLD_VERSIONS:
        return StartDeleteOldVersions(record);
    case STEP_SETUP_WIZARD:
        *ended = true;
        return StartPelandraChange();
    case STEP_BACKUP_PENDING:
        return StartBackupPending();
    case STEP_COMPARE:
        if (withList)
            return StartCheckLocationsItem(record, sequence.compareContents);
        record = ItemOfChain(&itemGone);
        if (itemGone)
            return -1;
        if (record)
            return StartCheckLocationsItem(record, sequence.compareContents);
        return StartCheckLocations(nullptr, sequence.compareContents);
    case STEP_CLEAR_ACTIVITY:
        if (!withList) {
            record = ItemOfChain(&itemGone);
            if (itemGone)
                return -1;
        }
        return StartClearActivity(record, true);
    case STEP_RESTORE_WIZARD:
        *ended = true;
        if (CMainFrame* frame = TheMainFrame())
            frame->PostMessage(WM_COMMAND, ID_RESTORE_WIZARD, 0);
        return 0;
    default:
        return -1;  // a code outside the step table starts nothing
    }
}

bool StepHasNoSkip(int step)
{
    return step == STEP_VALIDATE || step == STEP_COMPACT || step == STEP_BACKUP_PENDING;
}

}  // namespace

void RunSequence()
{
    OperationSequenceRecord& sequence = OperationSequence;
    // The user cannot change the selection while a sequence walks it.
    if (sequence.targetList && IsWindow(sequence.targetList) && IsWindowEnabled(sequence.targetList))
        EnableWindow(sequence.targetList, FALSE);
    if (!sequence.active || OperationRunning)
        return;
    // A question of a step pumps messages; a finish that arrives meanwhile must not run the
    // chain a second time from inside it.
    static bool running = false;
    if (running)
        return;
    running = true;
    for (;;) {
        if (sequence.cancel)
            break;
        if (sequence.stepIndex > 1 && sequence.rowCursor < 0 && ProgressState.item == 0 &&
            !GoOnAfterCheck(sequence.steps[sequence.stepIndex - 1]))
            break;
        if (sequence.stepIndex >= sequence.stepCount)
            break;
        const int step = sequence.steps[sequence.stepIndex];
        const bool firstRow = sequence.rowCursor < 0 && ProgressState.item == 0;
        // A chain that began with a list keeps to it: once its window is gone it has no rows.
        const bool withList = sequence.startedWithList || sequence.targetList != nullptr;
        const bool perItemWithList = withList && IsPerItemStep(step);
        const BackupRecord* record = nullptr;
        if (perItemWithList) {
            ++ProgressState.item;
            sequence.rowCursor = FindSelectedRowAbove(sequence.targetList, sequence.rowCursor, LVIS_SELECTED);
            if (sequence.rowCursor < 0) {
                ProgressState.item = 0;
                sequence.rowCursor = -1;
                ++sequence.stepIndex;
                continue;
            }
            LVITEMA item = {};
            item.mask = LVIF_PARAM;
            item.iItem = sequence.rowCursor;
            ::SendMessageA(sequence.targetList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            record = reinterpret_cast<const BackupRecord*>(item.lParam);
            if (!record)
                break;
        } else {
            record = sequence.targetItem;
        }
        // For a per-item step over a list the index stays, so the same step runs for the next
        // row once this row's operation has finished.
        if (!perItemWithList)
            ++sequence.stepIndex;
        bool ended = false;
        const int result = RunStep(step, record, withList, firstRow, &ended);
        if (ended)
            break;
        if (result == 0) {
            running = false;
            return;  // the next operation-finished message goes on
        }
        if (result > 0 || StepHasNoSkip(step))
            break;
    }
    FinishSequence();
    running = false;
}

// ---- sequence starters ----

void StartRestoreSequence(const BackupRecord* item, int32_t version, int32_t keptPrefixLength,
                          const WCHAR* destination)
{
    if (!BeginSequence())
        return;
    OperationSequence.version = version;
    OperationSequence.keptPrefixLength = keptPrefixLength;
    OperationSequence.compareContents = false;
    SetDestination(destination);
    SetSteps({STEP_BACKUP_PENDING, STEP_VALIDATE, STEP_COMPARE, STEP_RESTORE});
    TargetItem(item);
    Launch();
}

void StartMoveSequence(const BackupRecord* item, const std::string& newPath)
{
    if (!BeginSequence())
        return;
    OperationSequence.newPath = newPath;
    SetSteps({STEP_BACKUP_PENDING, STEP_VALIDATE, STEP_MOVE, STEP_COMPACT});
    TargetItem(item);
    Launch();
}

void StartDeleteItemSequence(const BackupRecord* item)
{
    if (!BeginSequence())
        return;
    SetSteps({STEP_DELETE, STEP_COMPACT});
    TargetItem(item);
    Launch();
}

void StartCompareListSequence(HWND list, uint32_t selectedCount, bool compareContents)
{
    if (!BeginSequence())
        return;
    OperationSequence.compareContents = compareContents;
    SetSteps({STEP_COMPARE});
    TargetList(list, selectedCount);
    Launch();
}

void StartDeleteListSequence(HWND list, uint32_t selectedCount)
{
    if (OperationSequence.active || !AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_DELETE_SELECTED)))
        return;
    if (!BeginSequence())
        return;
    SetSteps({STEP_DELETE, STEP_COMPACT});
    TargetList(list, selectedCount);
    Launch();
}

void StartDeleteOldVersionsListSequence(HWND list, uint32_t selectedCount)
{
    if (OperationSequence.active ||
        !AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_DELETE_OLD_VERSIONS_SELECTED)))
        return;
    if (!BeginSequence())
        return;
    SetSteps({STEP_DELETE_OLD_VERSIONS});
    TargetList(list, selectedCount);
    Launch();
}

void StartRestoreListSequence(HWND list, uint32_t count, bool offerChecks, bool forceChecks,
                              int32_t keptPrefixLength, const WCHAR* destination)
{
    if (OperationSequence.active)
        return;
    ArmRestoreQuestions();
    bool checks = forceChecks;
    if (!checks && offerChecks && AskYesBeforeRequest(BoxKind::Offer, LoadText(IDS_OFFER_RESTORE_CHECKS)))
        checks = true;
    if (!checks && !AskYesBeforeRequest(BoxKind::Question, LoadText(IDS_ASK_RESTORE_SELECTED)))
        return;
    if (!BeginSequence())
        return;
    OperationSequence.version = 0;
    OperationSequence.keptPrefixLength = keptPrefixLength;
    OperationSequence.compareContents = false;
    SetDestination(destination);
    if (checks)
        SetSteps({STEP_BACKUP_PENDING, STEP_VALIDATE, STEP_COMPARE, STEP_RESTORE});
    else
        SetSteps({STEP_RESTORE});
    TargetList(list, count);
    Launch();
}

void StartClearActivitySequence(HWND list, uint32_t count)
{
    if (!BeginSequence())
        return;
    SetSteps({STEP_CLEAR_ACTIVITY, STEP_COMPACT});
    TargetList(list, count);
    Launch();
}

void StartRestoreChecksSequence()
{
    if (!BeginSequence())
        return;
    OperationSequence.version = 0;
    OperationSequence.compareContents = false;
    SetDestination(nullptr);
    SetSteps({STEP_BACKUP_PENDING, STEP_VALIDATE, STEP_COMPARE, STEP_RESTORE_WIZARD});
    TargetList(nullptr, 1);
    Launch();
}
