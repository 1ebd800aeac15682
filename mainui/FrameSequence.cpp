// The operation sequencer's entry point. The chains of engine operations (back up, validate,
// compare, then restore and the like) and their starters come with the report windows' commands;
// until then no starter makes a sequence active, and this only finishes one that is.
#include "ActiveView.h"
#include "EngineTypes.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

void FinishSequence()
{
    OperationSequenceRecord& sequence = OperationSequence;
    if (sequence.targetList && IsWindow(sequence.targetList))
        EnableWindow(sequence.targetList, TRUE);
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

}  // namespace

void RunSequence()
{
    OperationSequenceRecord& sequence = OperationSequence;
    // The user cannot change the selection while a sequence walks it.
    if (sequence.targetList && IsWindow(sequence.targetList) && IsWindowEnabled(sequence.targetList))
        EnableWindow(sequence.targetList, FALSE);
    if (!sequence.active || OperationRunning)
        return;
    FinishSequence();
}
