// OP_MOVE: the backup of a file, or of every file below a folder, follows a new path. Versions
// move to the same slots under the new path; onto an existing backup the two histories merge,
// newest first, into the target's ring.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

#include "FileWrappers.h"
#include "ownership/OwnedHandle.h"

namespace {

// Takes the entry out of its chain of the index.
void UnlinkFromIndex(CBackupEngine& engine, IndexEntry* entry)
{
    for (IndexEntry** link = &engine.Index[entry->identifier & INDEX_CHAIN_MASK]; *link; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            return;
        }
    }
}

// Takes the record of this entry out of lists 0 to 3, each removal sent before its node goes.
void RemoveEntryFromLists(CBackupEngine& engine, IndexEntry* entry)
{
    for (int list = LIST_ACTIVITY; list < LIST_REPORT_COUNT; ++list) {
        if (ListNode* node = entry->nodes[list]) {
            engine.NotifySync(engine.NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, list), 0, ItemOf(node));
            engine.UnlinkNode(node, list);
        }
    }
}

// The slot one version older than slot in a ring of `ring` slots.
DWORD OlderSlot(DWORD slot, DWORD ring)
{
    return (slot + ring - 1) % ring;
}

// Writes the moved record at its offset as freed, then takes it out of the lists and the index.
// 0; 1 when it could not be written (nothing else changed).
int FreeMovedRecord(CBackupEngine& engine, const BackupRecord* record, DWORD offset, IndexEntry* entry)
{
    const void* copy = engine.CurrentRecord.data;
    if (copy != record && engine.CurrentRecord.Ensure(RecordSize(record))) {
        engine.PostOutOfMemory();
        return 1;
    }
    BackupRecord* freed = static_cast<BackupRecord*>(engine.CurrentRecord.data);
    if (freed != record)
        memcpy(freed, record, RecordSize(record));
    freed->flags |= RF_FREE;
    engine.StoreStep();
    const bool written = engine.WriteRecord(freed, offset, engine.DatabaseFile) != RECORD_APPEND;
    freed->flags &= static_cast<uint16_t>(~RF_FREE);
    if (!written)
        return 1;
    RemoveEntryFromLists(engine, entry);
    UnlinkFromIndex(engine, entry);
    engine.FreeIndexEntry(entry);
    return 0;
}

struct MoveContext {
    const WCHAR* newPath;
    DWORD prefixLength;  // of the folder entry; a file's whole path is replaced
};

}  // namespace

int CBackupEngine::MoveItems(const BackupRecord* record, const WCHAR* newPath)
{
    if (!record || !newPath || !*newPath)
        return 1;
    const bool folder = (record->flags & RF_DIRECTORY) != 0;
    MoveContext context{newPath, record->length};
    RecordStep step = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void* data) {
        const MoveContext* move = static_cast<MoveContext*>(data);
        if (current->flags & RF_CORRUPTED)
            return 0;
        return engine.MoveRecord(current, move->newPath, move->prefixLength, offset);
    };
    RecordStep fileStep = [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void* data) {
        // A file is acted on as its record now stands (read at its index entry by the walk):
        // its whole path is replaced.
        const MoveContext* move = static_cast<MoveContext*>(data);
        return engine.MoveRecord(current, move->newPath, current->length, offset);
    };
    WalkOutcome outcome;
    if (WalkDatabase(OP_MOVE, record, folder ? step : fileStep, &context, &outcome))
        return 1;
    if (!folder)
        return 0;
    // The walk's end message is out; the lists follow the folder now. A folder with records
    // left behind (a failed move, an Abort) stays listed where it was.
    if (outcome.complete && !outcome.stepFailed)
        RemoveFromLists(record);
    const BackupRecord* moved = RebaseRecord(record, newPath, record->length);
    if (moved)
        (void)AnnounceMovedFolder(moved);
    return 0;
}

int CBackupEngine::AnnounceMovedFolder(const BackupRecord* folder)
{
    if (BrowseActive && PathUnder(BrowseTopLevel ? nullptr : BrowseFolder.data, folder, 0, nullptr) &&
        !FindPathNode(LIST_BACKED_UP, folder->identifier, folder->path, folder->length)) {
        ListNode* node = CreateNode(LIST_BACKED_UP, folder);
        if (!node)
            return 1;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0, ItemOf(node));
    }
    if (SimilarActive && SimilarRecord && (SimilarRecord->flags & RF_DIRECTORY) && IsSimilarName(folder->path, 1)) {
        ListNode* existing = nullptr;
        ListNode* created = nullptr;
        if (AddFolderEntry(folder->path, folder->length, folder, LIST_SIMILAR, folder->identifier, 0, &existing,
                           &created))
            return 1;
        if (created)
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR), 0, ItemOf(created));
    }
    return 0;
}

BackupRecord* CBackupEngine::RebaseRecord(const BackupRecord* record, const WCHAR* newPrefix, DWORD prefixLength)
{
    const size_t prefix = wcslen(newPrefix);
    const size_t rest = record->length > prefixLength ? record->length - prefixLength : 0;
    const size_t length = prefix + rest;
    if (length > 0xFFFF || length < RECORD_MIN_PATH_LENGTH)
        return nullptr;
    if (RebasedRecord.Ensure(RecordSize(static_cast<uint32_t>(length)))) {
        PostOutOfMemory();
        return nullptr;
    }
    BackupRecord* rebased = reinterpret_cast<BackupRecord*>(RebasedRecord.data);
    memcpy(rebased, record, offsetof(BackupRecord, path));
    wmemcpy(rebased->path, newPrefix, prefix);
    wmemcpy(rebased->path + prefix, record->path + (record->length - rest), rest);
    rebased->path[length] = 0;
    rebased->length = static_cast<uint16_t>(length);
    if (PathId(rebased->path, &rebased->identifier))
        return nullptr;
    return rebased;
}

int CBackupEngine::MoveRecord(const BackupRecord* record, const WCHAR* newPrefix, DWORD prefixLength, DWORD offset)
{
    IndexEntry* source = *FindIndexEntry(record);
    if (!source || Settings.MaxVersions <= 0)
        return 1;
    BackupRecord* moved = RebaseRecord(record, newPrefix, prefixLength);
    // The new path must be one a record may hold: a move never makes a path that no later
    // lookup, restore or validation could handle.
    if (!moved || !IsValidRecordPath(moved->path, moved->length))
        return 1;
    IndexEntry* target = *FindIndexEntry(moved);
    // A case-only rename finds the record's own entry: nothing to merge into.
    if (target == source)
        return 1;
    if (target)
        return MergeRecord(record, source, target, offset);
    return MoveWithoutMerge(record, moved, source, offset);
}

int CBackupEngine::MoveWithoutMerge(const BackupRecord* record, BackupRecord* moved, IndexEntry* source,
                                    DWORD offset)
{
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    const DWORD versions = record->versionCount < ring ? record->versionCount : ring;
    DWORD slot = record->currentSlot % ring;
    DWORD done = 0;
    for (; done < versions; ++done, slot = OlderSlot(slot, ring)) {
        // A version file already missing has nothing to move.
        if (MoveVersionFile(record->path, slot, moved->path, slot, true))
            break;
    }
    if (done < versions) {
        // Put back what was moved, from the failed slot's successor upwards.
        for (DWORD back = 0, at = (slot + 1) % ring; back < done; ++back, at = (at + 1) % ring) {
            DWORD sizeKB = 0;
            FILETIME time{};
            if (VersionFileInfo(moved->path, at, &sizeKB, &time) == 0 &&
                (time.dwLowDateTime || time.dwHighDateTime))
                (void)MoveVersionFile(moved->path, at, record->path, at);
        }
        return 1;
    }

    // The new record first: should the program end in between, both records are there and the
    // old one's missing versions are what a validation reports, rather than neither.
    StoreStep();
    moved->flags &= static_cast<uint16_t>(~RF_FREE);
    const DWORD newOffset = WriteRecord(moved, RECORD_APPEND, DatabaseFile);
    if (newOffset == RECORD_APPEND)
        return 1;
    IndexEntry* entry = NewIndexEntry();
    if (!entry) {
        PostOutOfMemory();
        moved->flags |= RF_FREE;
        WriteRecord(moved, newOffset, DatabaseFile);
        return 1;
    }
    entry->identifier = moved->identifier;
    entry->recordOffset = newOffset;
    entry->lastBackup = moved->lastBackup;
    entry->versionCount = moved->versionCount;

    // The old record goes (its lists, its entry).
    if (FreeMovedRecord(*this, record, offset, source)) {
        FreeIndexEntry(entry);
        return 1;
    }
    *FindIndexEntry(moved) = entry;  // the empty link at the end of its chain
    return AnnounceMovedRecord(moved);
}

int CBackupEngine::AnnounceMovedRecord(const BackupRecord* moved)
{
    // A record whose latest change waits always gets its activity entry, so the change is
    // stored; that entry puts it into the other lists it belongs to.
    int list = LIST_NONE;
    if (!(moved->flags & RF_BACKED_UP))
        list = LIST_ACTIVITY;
    else if (moved->flags & RF_EXCEPTION_MASK)
        list = LIST_EXCEPTIONS;
    else if (BrowseActive && PathUnder(BrowseTopLevel ? nullptr : BrowseFolder.data, moved, BrowseAllDepths, nullptr))
        list = LIST_BACKED_UP;
    if (list == LIST_NONE)
        return AddIfSimilar(moved, 0);
    ListNode* node = CreateNode(list, moved);
    if (!node)
        return 1;
    Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, list), 0, ItemOf(node));
    return 0;
}

int CBackupEngine::MergeRecord(const BackupRecord* record, IndexEntry* source, IndexEntry* target, DWORD offset)
{
    DWORD length = 0;
    const BackupRecord* read = ReadRecord(target->recordOffset, &length);
    if (!read || (read->flags & (RF_FREE | RF_CORRUPTED)) || MergeTarget.Ensure(length)) {
        if (read && !(read->flags & (RF_FREE | RF_CORRUPTED)))
            PostOutOfMemory();
        return 1;
    }
    memcpy(MergeTarget.data, read, length);
    BackupRecord* merged = reinterpret_cast<BackupRecord*>(MergeTarget.data);
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    if (MergeSlots.Ensure(ring * sizeof(DWORD)) || MergeFromTarget.Ensure(ring)) {
        PostOutOfMemory();
        return 1;
    }

    // Both histories newest first; each position takes the later of the two next versions
    // (equal times the target's). A missing version file ends its side's history.
    struct Side {
        const WCHAR* path;
        DWORD slot;
        DWORD left;
        DWORD taken = 0;
        bool fetched = false;
        DWORD sizeKB = 0;
        FILETIME time{};
    };
    const DWORD sourceVersions = record->versionCount < ring ? record->versionCount : ring;
    const DWORD targetVersions = merged->versionCount < ring ? merged->versionCount : ring;
    Side sides[2] = {{record->path, record->currentSlot % ring, sourceVersions},
                     {merged->path, merged->currentSlot % ring, targetVersions}};
    const uint32_t oldTargetKB = merged->sizeKB;
    uint64_t mergedKB = 0;
    DWORD count = 0;
    while (count < ring) {
        for (Side& side : sides) {
            if (side.fetched || side.left == 0)
                continue;
            if (VersionFileInfo(side.path, side.slot, &side.sizeKB, &side.time))
                return 1;
            side.fetched = true;
            if (side.time.dwLowDateTime == 0 && side.time.dwHighDateTime == 0)
                side.left = 0;
        }
        const bool sourceHas = sides[0].left > 0;
        const bool targetHas = sides[1].left > 0;
        if (!sourceHas && !targetHas)
            break;
        const int from = sourceHas && (!targetHas || CompareFileTime(&sides[0].time, &sides[1].time) > 0) ? 0 : 1;
        Side& side = sides[from];
        MergeSlots[count] = side.slot;
        MergeFromTarget[count] = static_cast<BYTE>(from);
        mergedKB += side.sizeKB;
        if (from == 0 && count == 0) {
            merged->lastBackup = record->lastBackup;
            merged->versionStart = record->versionStart;
            merged->contentChecksum = record->contentChecksum;
            merged->attributes = record->attributes;
        }
        side.slot = OlderSlot(side.slot, ring);
        --side.left;
        ++side.taken;
        side.fetched = false;
        ++count;
    }
    merged->versionCount = count;
    merged->sizeKB = mergedKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mergedKB);

    // Into the target's ring, oldest first: the newest lands in the target's current slot. A
    // target version only ever moves to an older slot, which the versions placed before it
    // have already left.
    const DWORD current = merged->currentSlot % ring;
    for (DWORD position = count; position-- > 0;) {
        const DWORD slot = (current + ring - position) % ring;
        const bool own = MergeFromTarget[position] != 0;
        if (own && MergeSlots[position] == slot)
            continue;
        if (MoveVersionFile(own ? merged->path : record->path, MergeSlots[position], merged->path, slot))
            return 1;
    }
    // What was not kept leaves the storage: the source's older versions, and the target's
    // beyond the merged ring (a version before a missing one).
    for (int from = 0; from < 2; ++from) {
        const BackupRecord* owner = from == 0 ? record : merged;
        const DWORD versions = from == 0 ? sourceVersions : targetVersions;
        for (DWORD k = sides[from].taken; k < versions; ++k) {
            if (from == 1 && k < count)
                continue;  // that slot holds a merged version now
            const WCHAR* path = StoragePath(owner->path, (owner->currentSlot + ring - k) % ring, StoragePathBuffer::Engine);
            if (!path)
                return 1;
            if (GetFileAttributesX(path) == INVALID_FILE_ATTRIBUTES)
                continue;
            StoreStep();
            SetFileAttributesX(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileX(path);
            RemoveEmptyFolders(path);
        }
    }

    // The source's change that was never stored carries over: the target waits for it.
    if ((merged->flags & RF_BACKED_UP) && !(record->flags & RF_BACKED_UP)) {
        merged->flags &= static_cast<uint16_t>(~RF_BACKED_UP);
        merged->lastBackup = record->lastBackup;
    }

    AddToCounter(&FilesStored, -1);
    AddToCounter(&StorageUsedKB, static_cast<LONG>(static_cast<int64_t>(merged->sizeKB) - oldTargetKB));
    const LONG used = StorageUsedKB;
    AddToCounter(&StorageUsedKB, static_cast<LONG>(record->sizeKB) > used ? -used : -static_cast<LONG>(record->sizeKB));
    target->lastBackup = merged->lastBackup;
    target->versionCount = merged->versionCount;

    // The source record goes; the target is written with the merged history.
    if (FreeMovedRecord(*this, record, offset, source))
        return 1;
    StoreStep();
    if (WriteRecord(merged, target->recordOffset, DatabaseFile) == RECORD_APPEND)
        return 1;
    if (!(merged->flags & RF_BACKED_UP) && !target->nodes[LIST_ACTIVITY]) {
        ListNode* node = CreateNode(LIST_ACTIVITY, merged);
        if (!node)
            return 1;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, ItemOf(node));
    }
    return UpdateLists(target, LIST_NONE, merged);
}

int CBackupEngine::VersionFileInfo(const WCHAR* path, DWORD slot, DWORD* sizeKB, FILETIME* lastWrite)
{
    *sizeKB = 0;
    *lastWrite = FILETIME{};
    const WCHAR* stored = StoragePath(path, slot, StoragePathBuffer::Engine);
    if (!stored)
        return 1;
    WIN32_FIND_DATAW found;
    if (!OwnedFind(FindFirstFileX(stored, &found)))
        return 0;
    const uint64_t bytes = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    *sizeKB = static_cast<DWORD>((bytes + 512) / 1024);
    *lastWrite = found.ftLastWriteTime;
    return 0;
}

int CBackupEngine::MoveVersionFile(const WCHAR* sourcePath, DWORD sourceSlot, const WCHAR* targetPath,
                                   DWORD targetSlot, bool skipMissing)
{
    const WCHAR* from = StoragePath(sourcePath, sourceSlot, StoragePathBuffer::Engine);
    if (!from)
        return 1;
    const size_t fromLength = wcslen(from);
    if (MoveSource.Ensure(static_cast<DWORD>((fromLength + 1) * sizeof(WCHAR)))) {
        PostOutOfMemory();
        return 1;
    }
    wmemcpy(MoveSource.data, from, fromLength + 1);
    const WCHAR* to = StoragePath(targetPath, targetSlot, StoragePathBuffer::Engine);
    if (!to)
        return 1;
    StoreStep();
    // Most often nothing lies at the target and its folders are there: on the NT family one
    // rename moves the read-only copy as it is. Otherwise the target is cleared away, the
    // folders are made, and the move is tried again.
    if (!RunningOnWindows9x() && MoveFileExW(MoveSource.data, to, 0)) {
        RemoveEmptyFolders(MoveSource.data);
        return 0;
    }
    if (GetFileAttributesX(MoveSource.data) == INVALID_FILE_ATTRIBUTES && skipMissing)
        return 0;
    if (GetFileAttributesX(to) != INVALID_FILE_ATTRIBUTES) {
        StoreStep();
        SetFileAttributesX(to, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(to);
    }
    CreatePathFolders(to);
    StoreStep();
    if (!MoveFileX(MoveSource.data, to)) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(to));
        return 1;
    }
    RemoveEmptyFolders(MoveSource.data);
    return 0;
}
