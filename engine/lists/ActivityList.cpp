// The life of merged activity entries: clearing the activity list (OP_CLEAR_ACTIVITY), settling
// an entry whose change was never stored, and deleting a record's oldest versions or the whole
// record.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"

#include <cstring>

#include "ActivityTimes.h"
#include "FileWrappers.h"

int CBackupEngine::ClearActivity(const BackupRecord* record, INT_PTR all)
{
    if (!LockDatabase())
        return 1;
    LPARAM total = 1;
    if (!record && all) {
        for (ListNode* node = ListHead[LIST_ACTIVITY]; node; node = node->next)
            if (!(node->record.flags & RF_FREE))
                ++total;
    }
    if (all)
        Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_CLEAR_ACTIVITY, total);

    if (record) {
        // Only a record the database still holds is settled.
        if (IndexEntry* entry = *FindIndexEntry(record))
            ResolveActivityEntry(entry, all ? 1 : 0);
    } else {
        LPARAM count = 0;
        ListNode* node = ListTail[LIST_ACTIVITY];
        while (node && AbortCounter == 0) {
            ListNode* previous = node->previous;
            const uint16_t flags = node->record.flags;
            if (flags & RF_FREE) {
                node = previous;  // new reports stay and are merged later
                continue;
            }
            if (!all && !(flags & RF_BACKED_UP)) {
                node = previous;
                continue;
            }
            if (all)
                Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_CLEAR_ACTIVITY, ++count);
            if (!node->index) {
                node = previous;
                continue;
            }
            ListNode* successor = node->next;
            if (ResolveActivityEntry(node->index, all ? 1 : 0))
                break;  // its stored copy is missing: the entry and those before it stay
            node = successor ? successor->previous : ListTail[LIST_ACTIVITY];
        }
    }

    if (all)
        Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_CLEAR_ACTIVITY, total);
    CountPending();
    UnlockDatabase();
    return 0;
}

int CBackupEngine::ResolveActivityEntry(IndexEntry* entry, bool revert, bool shown)
{
    ListNode* node = entry->nodes[LIST_ACTIVITY];
    if (!node)
        return 1;
    BackupRecord& record = node->record;
    if (revert && !(record.flags & RF_BACKED_UP)) {
        if (record.versionCount == 0) {
            // Never stored: the record leaves the database, the index and every list (this
            // entry's removal is sent there).
            const DWORD size = RecordSize(&record);
            if (MergeBuffer.Ensure(size)) {
                PostOutOfMemory();
                return 1;
            }
            memcpy(MergeBuffer, &record, size);
            return DeleteVersions(reinterpret_cast<BackupRecord*>(MergeBuffer.data), 0,
                                  entry->recordOffset);
        }
        // Back to the latest stored version, timed as that version's copy is.
        const WCHAR* stored = StoragePath(record.path, record.currentSlot, StoragePathBuffer::Engine);
        if (!stored)
            return 1;
        WIN32_FIND_DATAW found;
        if (!OwnedFind(FindFirstFileX(stored, &found)))
            return 1;  // the entry stays, still waiting for its change to be stored
        record.flags |= RF_BACKED_UP;
        record.lastBackup = found.ftLastWriteTime;
        entry->lastBackup = found.ftLastWriteTime;
        if (WriteRecord(&record, entry->recordOffset, DatabaseFile) != RECORD_APPEND)
            UpdateLists(entry, LIST_ACTIVITY, &record);
    }
    if (shown)
        NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, ItemOf(node));
    UnlinkNode(node, LIST_ACTIVITY);
    return 0;
}

namespace {

// Takes the entry out of its chain of the index (when it is there).
void UnlinkIndexEntry(IndexEntry** chains, IndexEntry* entry)
{
    for (IndexEntry** link = &chains[entry->identifier & INDEX_CHAIN_MASK]; *link;
         link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            return;
        }
    }
}

}  // namespace

int CBackupEngine::DeleteVersions(BackupRecord* record, DWORD keep, DWORD offset)
{
    const DWORD versions = record->versionCount;
    uint64_t freedKB = 0;
    for (DWORD k = versions; k > keep && Settings.MaxVersions > 0; --k) {
        // Version k - 1 counted from the latest (0), oldest first.
        const WCHAR* path = StoragePath(record->path, VersionSlot(record, k - 1), StoragePathBuffer::Engine);
        if (!path)
            return 1;
        WIN32_FIND_DATAW found;
        if (!OwnedFind(FindFirstFileX(path, &found)))
            continue;
        freedKB += SizeInKB((static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        SetFileAttributesX(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(path);
        RemoveEmptyFolders(path);
    }
    if (keep < versions)
        record->versionCount = keep;
    record->sizeKB = freedKB >= record->sizeKB ? 0 : record->sizeKB - static_cast<uint32_t>(freedKB);

    IndexEntry* entry = (record->flags & RF_DIRECTORY) ? nullptr : *FindIndexEntry(record);
    if (keep == 0) {
        record->flags |= RF_FREE;
        RemoveFromLists(record);
    } else if (entry) {
        UpdateLists(entry, LIST_NONE, record);
    }
    if (WriteRecord(record, offset, DatabaseFile) == RECORD_APPEND)
        return 1;
    if (entry) {
        if (keep == 0) {
            UnlinkIndexEntry(Index, entry);
            FreeIndexEntry(entry);
        } else {
            entry->versionCount = record->versionCount;
        }
    }
    const LONG freed = freedKB > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(freedKB);
    const LONG used = StorageUsedKB;
    AddToCounter(&StorageUsedKB, freed > used ? -used : -freed);
    if (keep == 0 && entry)
        AddToCounter(&FilesStored, -1);
    return 0;
}
