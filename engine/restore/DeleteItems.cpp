// OP_DELETE: files taken out of the storage whole, or only those whose original is gone.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"
#include "FileWrappers.h"
#include "OriginalPresence.h"

namespace {

// The original is gone for certain: no directory search finds it and its drive or share answers.
bool OriginalGone(const WCHAR* path)
{
    WIN32_FIND_DATAW found;
    if (OwnedFind(FindFirstFileX(path, &found)))
        return false;
    return LookupSaysGone(path, GetLastError());
}

struct DeleteChoice {
    bool onlyOrphans;
    bool kept = false;  // a record of the selection stays (its original exists)
};

}  // namespace

int CBackupEngine::DeleteItems(const BackupRecord* record, INT_PTR orphans)
{
    DeleteChoice choice{orphans != 0};
    WalkOutcome outcome;
    RecordStep step;
    if (record && !(record->flags & RF_DIRECTORY)) {
        // One file chosen by the user goes whatever the flag says.
        step = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void*) {
            return engine.DeleteVersions(current, 0, offset);
        };
    } else {
        step = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void* context) {
            DeleteChoice* chosen = static_cast<DeleteChoice*>(context);
            if (chosen->onlyOrphans && !OriginalGone(current->path)) {
                chosen->kept = true;
                return 0;
            }
            return engine.DeleteVersions(current, 0, offset);
        };
    }
    if (WalkDatabase(OP_DELETE, record, step, &choice, &outcome))
        return 1;
    // The folder leaves the lists only when all of it went: after an Abort, a failure or a
    // file kept for its original, part of it is still stored.
    if (record && (record->flags & RF_DIRECTORY) && outcome.complete && !outcome.stepFailed && !choice.kept)
        RemoveFromLists(record);
    return 0;
}
