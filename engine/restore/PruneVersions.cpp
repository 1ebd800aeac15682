// OP_DELETE_OLD_VERSIONS: keep only the latest version of one file, of a folder or of every
// file; or, once the storage has reached MaxTotalSize, prune the oldest histories until it is
// below that size again.
#include "BackupEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool BackedUpEarlier(const IndexEntry* a, const IndexEntry* b)
{
    return CompareFileTime(&a->lastBackup, &b->lastBackup) < 0;
}

}  // namespace

int CBackupEngine::DeleteOldVersions(const BackupRecord* record)
{
    const LONG limit = Settings.MaxTotalSizeKB;
    if (!record && limit > 0 && StorageUsedKB >= limit) {
        const LONG excess = StorageUsedKB - limit;
        Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_DELETE_OLD_VERSIONS, excess);
        // The candidates in index order (chain 0 to 1023, each from its start), then by their
        // last backup, oldest first; equal times keep the index order.
        DWORD count = 0;
        for (IndexEntry* chain : Index)
            for (IndexEntry* entry = chain; entry; entry = entry->next)
                if (entry->versionCount > 1)
                    ++count;
        IndexEntry** candidates = count ? static_cast<IndexEntry**>(malloc(count * sizeof(IndexEntry*))) : nullptr;
        if (count && !candidates) {
            PostOutOfMemory();
        } else {
            DWORD filled = 0;
            for (IndexEntry* chain : Index)
                for (IndexEntry* entry = chain; entry; entry = entry->next)
                    if (entry->versionCount > 1)
                        candidates[filled++] = entry;
            std::stable_sort(candidates, candidates + count, BackedUpEarlier);
            LONG position = 0;
            DWORD next = 0;
            // Abort does not stop the prune: the storage must come below its limit.
            while (StorageUsedKB >= limit) {
                if (next == count) {
                    Notify(NotifyWindow, WM_ENGINE_NOTHING_TO_DELETE, 0, 0);
                    break;
                }
                IndexEntry* entry = candidates[next++];
                DWORD length = 0;
                const BackupRecord* read = ReadRecord(entry->recordOffset, &length);
                if (!read)
                    break;
                if ((read->flags & (RF_FREE | RF_CORRUPTED)) || read->identifier != entry->identifier)
                    continue;
                if (CurrentRecord.Ensure(length)) {
                    PostOutOfMemory();
                    break;
                }
                memcpy(CurrentRecord.data, read, length);
                position = static_cast<LONG>(std::min<LONGLONG>(static_cast<LONGLONG>(position) + length, excess));
                Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_DELETE_OLD_VERSIONS, position);
                DeleteVersions(static_cast<BackupRecord*>(CurrentRecord.data), 1, entry->recordOffset);
            }
        }
        free(candidates);
        Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_DELETE_OLD_VERSIONS, excess);
        return 0;
    }

    RecordStep step;
    if (record && !(record->flags & RF_DIRECTORY)) {
        step = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void*) {
            return current->versionCount > 1 ? engine.DeleteVersions(current, 1, offset) : 0;
        };
    } else {
        step = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void*) {
            if (current->versionCount <= 1 || (current->flags & (RF_FREE | RF_CORRUPTED)))
                return 0;
            return engine.DeleteVersions(current, 1, offset);
        };
    }
    return WalkDatabase(OP_DELETE_OLD_VERSIONS, record, step, nullptr);
}
