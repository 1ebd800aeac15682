// The record walk that the storage operations share, and the current record of a file.
#include "BackupEngine.h"

#include <cstring>

BackupRecord* CBackupEngine::ReadCurrentRecord(const BackupRecord* record, DWORD* offset, IndexEntry** entry)
{
    IndexEntry* found = *FindIndexEntry(record);
    if (entry)
        *entry = found;
    if (!found)
        return nullptr;
    DWORD length = 0;
    const BackupRecord* read = ReadRecord(found->recordOffset, &length);
    // A request carries the record as the user interface last saw it; a batch or merge may
    // have stored a newer version since. Only the file's own live record is acted on.
    if (!read || (read->flags & RF_FREE) || read->identifier != found->identifier)
        return nullptr;
    if (CurrentRecord.Ensure(length)) {
        PostOutOfMemory();
        return nullptr;
    }
    memcpy(CurrentRecord.data, read, length);
    *offset = found->recordOffset;
    return static_cast<BackupRecord*>(CurrentRecord.data);
}

DWORD CBackupEngine::VersionSlot(const BackupRecord* record, DWORD version) const
{
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    return (record->currentSlot + ring - version % ring) % ring;
}

int CBackupEngine::DatabaseDataSize(DWORD* total)
{
    LARGE_INTEGER size;
    if (!DatabaseOpen() || !GetFileSizeEx(DatabaseFile, &size))
        return 1;
    *total = size.QuadPart > DATABASE_HEADER_SIZE ? static_cast<DWORD>(size.QuadPart - DATABASE_HEADER_SIZE)
                                                  : 0;
    return 0;
}

void CBackupEngine::WalkLiveRecords(int op, DWORD total, const BackupRecord* given, RecordStep step,
                                    void* context, bool stopOnFailure, WalkOutcome* outcome,
                                    HWND progressWindow)
{
    const HWND progressTo = progressWindow ? progressWindow : NotifyWindow;
    DWORD offset = 0;
    bool stopped = false;
    while (offset < total) {
        if (AbortCounter != 0) {
            stopped = true;
            break;
        }
        DWORD length = 0;
        const BackupRecord* read = ReadRecord(offset, &length);
        if (!read) {
            stopped = true;
            break;
        }
        const DWORD at = offset;
        offset += length;
        Notify(progressTo, WM_ENGINE_OP_PROGRESS, static_cast<WPARAM>(op), static_cast<LPARAM>(offset));
        if (read->flags & RF_FREE)
            continue;
        if (given && !PathUnder(given, read, 1, nullptr))
            continue;
        if (CurrentRecord.Ensure(length)) {
            PostOutOfMemory();
            stopped = true;
            break;
        }
        memcpy(CurrentRecord.data, read, length);
        if (step(*this, static_cast<BackupRecord*>(CurrentRecord.data), at, context)) {
            outcome->stepFailed = true;
            if (stopOnFailure) {
                stopped = true;
                break;
            }
        }
    }
    outcome->complete = !stopped && AbortCounter == 0;
}

void CBackupEngine::WalkLiveRecordsReadOnly(int op, DWORD total, int summingList, RecordStep step,
                                            WalkOutcome* outcome, HWND progressWindow)
{
    // Nothing writes Database.dat during such a walk, so it reads ahead in large pieces as the
    // index load does; the folder entries of summingList are summed with a memo of the last one.
    FillAsciiUpper(LoadAsciiUpper);
    ReadAheadActive = 1;
    ReadAheadLength = 0;
    SummingList = summingList;
    RecentFolderEntry = nullptr;
    WalkLiveRecords(op, total, nullptr, step, nullptr, true, outcome, progressWindow);
    SummingList = LIST_NONE;
    RecentFolderEntry = nullptr;
    ReadAheadActive = 0;
    ReadAheadLength = 0;
}

int CBackupEngine::WalkDatabase(int op, const BackupRecord* given, RecordStep step, void* context,
                                WalkOutcome* outcome)
{
    WalkOutcome result;
    // The walk ends where the file ended when it began: records appended by the walk's own
    // steps (a moved record) are not walked again.
    DWORD total = 0;
    if (DatabaseDataSize(&total))
        return 1;
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, static_cast<WPARAM>(op), static_cast<LPARAM>(total));

    if (given && !(given->flags & RF_DIRECTORY)) {
        DWORD offset = 0;
        if (BackupRecord* current = ReadCurrentRecord(given, &offset, nullptr))
            result.stepFailed = step(*this, current, offset, context) != 0;
        result.complete = true;
    } else {
        WalkLiveRecords(op, total, given, step, context, false, &result);
    }

    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(op), static_cast<LPARAM>(total));
    if (outcome)
        *outcome = result;
    return 0;
}
