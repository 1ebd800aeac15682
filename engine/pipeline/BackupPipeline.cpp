// The backup of changed files into their rings of versions: the batch over the activity list
// (automatic, or OP_BACKUP_ALL), the backup of one file, and OP_BACKUP_FILES for the lists the
// user interface hands over. A stored version is replaced only by a complete new copy, and a
// failed step leaves the previous version and the record as they were.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "ActivityTimes.h"
#include "FileLookup.h"
#include "FileNameList.h"
#include "FileWrappers.h"
#include "OriginalPresence.h"
#include "copy/CopyStream.h"

namespace {

// The old version waits under this name in the storage folder (outside every slot folder, so it
// never meets a stored path) until the record names the new version.
constexpr WCHAR ASIDE_FILE_NAME[] = L"Backup$.tmp";
constexpr size_t TEMPORARY_NAME_LENGTH = 10;  // "Backup.tmp"

// A change this recent may still be going on; the automatic batch leaves it for later.
constexpr int64_t SETTLE_SECONDS = 5;
// A last-write time this far in the future is not waited for.
constexpr int64_t FUTURE_SECONDS = 300;
// A deleted original without versions is dropped after a day.
constexpr int64_t DELETED_KEEP_MINUTES = 1440;
// A backed-up entry stays shown for an hour after its change.
constexpr int64_t SHOWN_MINUTES = 60;

// Within a run the storage drive's free space is asked again after this long, and whenever a
// test lies within the margin of the last answer less what the run stored since: other
// programs may fill the drive meanwhile, but not by that much that fast.
constexpr DWORD FREE_SPACE_ANSWER_MS = 250;
constexpr int64_t FREE_SPACE_MARGIN_KB = 64 * 1024;
// What a stored file may take beyond its size: its last cluster, its share of the database
// and of the folders made for it.
constexpr uint64_t STORED_FILE_SLACK_KB = 64;

// The free-space gauge of the engine while a batch or OP_BACKUP_FILES runs.
class FreeSpaceRun {
public:
    explicit FreeSpaceRun(CBackupEngine::FreeSpaceGauge& gauge) : gauge_(gauge)
    {
        gauge_ = CBackupEngine::FreeSpaceGauge{};
        gauge_.running = true;
    }
    ~FreeSpaceRun() { gauge_ = CBackupEngine::FreeSpaceGauge{}; }
    FreeSpaceRun(const FreeSpaceRun&) = delete;
    FreeSpaceRun& operator=(const FreeSpaceRun&) = delete;

private:
    CBackupEngine::FreeSpaceGauge& gauge_;
};

ListNode* NodeOfRecord(BackupRecord* record)
{
    return reinterpret_cast<ListNode*>(reinterpret_cast<BYTE*>(record) - offsetof(ListNode, record));
}

void DeleteStorageFile(const WCHAR* path)
{
    SetFileAttributesX(path, FILE_ATTRIBUTE_NORMAL);
    DeleteFileX(path);
}

// What the batch knows of an original it cannot find.
enum class Original { Present, Gone, Unreachable };

// An original counts as deleted only when the lookup says "not found" while its drive or share
// answers; a disconnected share or an absent drive leaves the entry as it is.
Original LookUpOriginal(const WCHAR* path)
{
    if (GetFileAttributesX(path) != INVALID_FILE_ATTRIBUTES)
        return Original::Present;
    return LookupSaysGone(path, GetLastError()) ? Original::Gone : Original::Unreachable;
}

}  // namespace

bool CBackupEngine::StorageFreeKB(int64_t decisionKB, DWORD* freeKB)
{
    const DWORD now = GetTickCount();
    if (FreeSpace.running && FreeSpace.known && now - FreeSpace.tick < FREE_SPACE_ANSWER_MS) {
        const int64_t estimate = static_cast<int64_t>(FreeSpace.answerKB) - static_cast<int64_t>(FreeSpace.storedKB);
        if (estimate - FREE_SPACE_MARGIN_KB > decisionKB) {
            *freeKB = static_cast<DWORD>(estimate);
            return true;
        }
    }
    // A failed query is no answer: taken as 0 KB free it would count as a full storage, and
    // old versions would be deleted to make room on a drive that was only out of reach.
    if (!QueryFreeSpaceKB(1, freeKB)) {
        FreeSpace.unavailable = true;
        return false;
    }
    if (FreeSpace.running) {
        FreeSpace.known = true;
        FreeSpace.answerKB = *freeKB;
        FreeSpace.tick = now;
        FreeSpace.storedKB = 0;
    }
    return true;
}

int CBackupEngine::StorageLimitReached()
{
    if (Settings.MaxTotalSizeKB != 0 && StorageUsedKB >= Settings.MaxTotalSizeKB) {
        Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE, 0);
        return 1;
    }
    const int64_t limitKB = Settings.FreeSpaceLimitKB;
    DWORD freeKB = 0;
    if (!StorageFreeKB(limitKB, &freeKB))
        return 1;
    if (static_cast<int64_t>(freeKB) <= limitKB) {
        Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
        return 1;
    }
    return 0;
}

void CBackupEngine::ReportStorageUnavailable()
{
    if (!IsWindow(NotifyWindow))
        return;
    const LRESULT reply = NotifySync(NotifyWindow, WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE, 0);
    if (reply == REPLY_SWITCH_TO_LOGGING || reply == REPLY_SWITCH_TO_STOPPED)
        SwitchState(static_cast<int>(reply));
}

namespace {

// The activity entries of a batch that still wait for a copy: neither free nor stored.
LPARAM CountWaiting(ListNode* head, ListNode* tail)
{
    LPARAM waiting = 0;
    for (ListNode* node = tail ? head : nullptr; node; node = node == tail ? nullptr : node->next)
        if (!(node->record.flags & (RF_FREE | RF_BACKED_UP)))
            ++waiting;
    return waiting;
}

// An automatic batch takes an entry only once its file has settled, and a deleted original's
// entry only once it has been gone for a while and nothing of it is stored.
bool SettledForBatch(const BackupRecord& record, uint64_t batchStart)
{
    const uint64_t changed = FileTimeValue(record.lastBackup);
    const int64_t seconds = WholeSecondsBetween(CurrentFileTimeValue(), changed);
    if (seconds > -FUTURE_SECONDS && seconds < SETTLE_SECONDS)
        return false;
    if (record.flags & RF_ORIGINAL_DELETED) {
        const int64_t age = WholeMinutesBetween(batchStart, changed);
        if (age <= DELETED_KEEP_MINUTES || record.versionCount >= 1)
            return false;
    }
    return true;
}

}  // namespace

bool CBackupEngine::BackupActivityNode(ListNode* node)
{
    BackupRecord& record = node->record;
    IndexEntry* entry = node->index;
    const Original original = LookUpOriginal(record.path);
    if (original == Original::Unreachable)
        return false;
    if (original == Original::Gone) {
        record.flags = static_cast<uint16_t>((record.flags & 0xFFED) | RF_ORIGINAL_DELETED);
        WriteRecord(&record, entry->recordOffset, DatabaseFile);
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, ItemOf(node));
        UpdateLists(entry, LIST_ACTIVITY, &record);
        return false;
    }
    if (BackupFile(&record, entry->recordOffset) != 0)
        return false;
    Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, ItemOf(node));
    UpdateLists(entry, LIST_ACTIVITY, &record);
    return StorageLimitReached() != 0;
}

LPARAM CBackupEngine::TrimActivityList(bool manual, uint64_t batchStart)
{
    LPARAM removed = 0;
    if (AbortCounter != 0 || !LockDatabase())
        return removed;
    ListNode* node = ListTail[LIST_ACTIVITY];
    while (node && AbortCounter == 0) {
        ListNode* previous = node->previous;
        BackupRecord& record = node->record;
        if (record.flags & RF_FREE) {
            node = previous;
            continue;
        }
        const uint64_t changed = FileTimeValue(record.lastBackup);
        if (!manual && (record.flags & RF_ORIGINAL_DELETED) && record.versionCount == 0 &&
            WholeMinutesBetween(batchStart, changed) > DELETED_KEEP_MINUTES) {
            if (!node->index || ResolveActivityEntry(node->index, 1))
                break;
            ++removed;
        } else if ((record.flags & RF_BACKED_UP) &&
                   WholeMinutesBetween(CurrentFileTimeValue(), changed) >= SHOWN_MINUTES) {
            NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0,
                       ItemOf(node));
            UnlinkNode(node, LIST_ACTIVITY);
            ++removed;
        }
        node = previous;
    }
    UnlockDatabase();
    return removed;
}

int CBackupEngine::BackupPending(bool manual)
{
    if (!LockDatabase())
        return 1;
    BatchRunning.exchange(1);
    // Entries appended from now on wait for the next batch; without the mutex only this thread
    // removes entries, and the driver-report thread only appends behind the noted tail.
    ListNode* const head = ListHead[LIST_ACTIVITY];
    ListNode* const tail = ListTail[LIST_ACTIVITY];
    UnlockDatabase();

    const FreeSpaceRun freeSpace(FreeSpace);
    const int kind = manual ? OP_BACKUP_ALL : OP_AUTO_BACKUP;
    const LPARAM waiting = CountWaiting(head, tail);
    if (manual)
        Notify(NotifyWindow, WM_ENGINE_OP_STARTED, kind, waiting);
    const uint64_t batchStart = CurrentFileTimeValue();

    LPARAM taken = 0;
    for (ListNode* node = tail ? head : nullptr; node && AbortCounter == 0 && !FreeSpace.unavailable;
         node = node == tail ? nullptr : node->next) {
        const BackupRecord& record = node->record;
        if ((record.flags & (RF_FREE | RF_BACKED_UP)) || !node->index)
            continue;
        if (!manual && !SettledForBatch(record, batchStart))
            continue;
        if (taken++ == 0) {
            if (!manual)
                Notify(NotifyWindow, WM_ENGINE_OP_STARTED, kind, waiting);
            Notify(NotifyWindow, WM_ENGINE_STATE, ENGINE_WRITING, STATE_DISPLAY_ONLY);
        }
        Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, kind, taken);
        if (BackupActivityNode(node))
            break;
    }
    LateCloser.Drain();
    const LPARAM removed = TrimActivityList(manual, batchStart);

    if (manual || taken || removed)
        Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, kind, waiting);
    if (taken || removed)
        Notify(NotifyWindow, WM_ENGINE_STATE, static_cast<WPARAM>(State), STATE_DISPLAY_ONLY);
    BatchRunning.exchange(0);
    AbortCounter.exchange(0);
    CountPending();
    if (FreeSpace.unavailable)
        ReportStorageUnavailable();
    return 0;
}

namespace {

// Within one batch or OP_BACKUP_FILES run the version folder last found or made is taken as
// there for a second: most files of a run share their folders. A move that fails into it is
// tried again once its folders are made.
constexpr DWORD SLOT_FOLDER_MEMO_MS = 1000;

bool SlotFolderKnown(CBackupEngine& engine, const WCHAR* folder, size_t length)
{
    const CBackupEngine::SlotFolderMemo& memo = engine.SlotFolder;
    return engine.FreeSpace.running && memo.length == length && memo.length > 0 &&
           GetTickCount() - memo.tick < SLOT_FOLDER_MEMO_MS && wmemcmp(memo.folder, folder, length) == 0;
}

void RememberSlotFolder(CBackupEngine& engine, const WCHAR* folder, size_t length)
{
    CBackupEngine::SlotFolderMemo& memo = engine.SlotFolder;
    memo.length = 0;
    if (!engine.FreeSpace.running || memo.folder.Ensure(static_cast<DWORD>((length + 1) * sizeof(WCHAR))))
        return;  // out of memory for the memo only costs the look
    wmemcpy(memo.folder, folder, length);
    memo.folder[length] = 0;
    memo.length = length;
    memo.tick = GetTickCount();
}

// The folders of a version path, made unless its own folder is there already (most files of a
// backup share their folders, and each folder made is a call of its own). True when the folder
// was taken from the run's memo without a look.
bool CreateSlotFolders(CBackupEngine& engine, WCHAR* path)
{
    WCHAR* last = wcsrchr(path, L'\\');
    if (last) {
        const size_t length = static_cast<size_t>(last - path);
        if (SlotFolderKnown(engine, path, length))
            return true;
        *last = 0;
        const DWORD attributes = GetFileAttributesX(path);
        *last = L'\\';
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            engine.CreatePathFolders(path);
        RememberSlotFolder(engine, path, length);
        return false;
    }
    engine.CreatePathFolders(path);
    return false;
}

// Moves the finished copy into a slot that holds no version of the record. Missing folders are
// made first (a rename that fails costs as much as one that succeeds, the look at the folder a
// small part of that). Most often nothing lies in the slot then: the copy, read-only already,
// is renamed into place as it is (the NT family renames a read-only file, and never over
// another one). Otherwise a file lying in a fresh slot (left by an interrupted backup) is
// cleared away first. False after ERR_WRITE_FILE.
bool MoveIntoEmptySlot(CBackupEngine& engine, const WCHAR* temporary, OwnedFile& finished, WCHAR* slot,
                       bool fresh)
{
    const bool known = CreateSlotFolders(engine, slot);
    if (finished) {
        // The copy still open moves by its handle: one call in place of a rename by path, which
        // opens the file, asks for its facts, looks for the target and closes it again.
        if (RenameOpenCopy(finished, slot)) {
            engine.LateCloser.Close(finished.Release());
            return true;
        }
        finished.Reset();
        engine.LateCloser.Drain();  // what lies in the slot may be a copy still open
    } else if (known && !RunningOnWindows9x() && MoveFileExW(temporary, slot, 0)) {
        return true;
    }
    if (known) {
        engine.SlotFolder.length = 0;
        CreateSlotFolders(engine, slot);  // gone since: looked at and made again
    }
    if (!RunningOnWindows9x() && MoveFileExW(temporary, slot, 0))
        return true;
    if (fresh && GetFileAttributesX(slot) != INVALID_FILE_ATTRIBUTES)
        DeleteStorageFile(slot);
    if (MoveFileX(temporary, slot))
        return true;
    engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(slot));
    return false;
}

// The version a new one replaces in its slot, kept under the aside name until the record names
// the new one. Where the file system has hard links the aside name is a second link to the old
// version and the new one takes the slot in a single rename, so that the slot holds a complete
// version at every moment, also when the program ends in between; elsewhere the old version is
// moved aside and back.
class SlotReplacement {
public:
    SlotReplacement(CBackupEngine& engine, const WCHAR* slot) : engine_(engine), slot_(slot) {}

    // Keeps the slot's version (of these attributes) aside. False after ERR_WRITE_FILE, with
    // nothing changed.
    bool SetAside(const WCHAR* aside, DWORD attributes)
    {
        DeleteStorageFile(aside);  // left by an interrupted backup
        attributes_ = attributes;
        if (!RunningOnWindows9x() && CreateHardLinkW(aside, slot_, nullptr)) {
            linked_ = true;
        } else if (!MoveFileX(slot_, aside)) {
            Report(aside);
            return false;
        }
        aside_ = aside;
        return true;
    }

    // Moves the new version into the slot. False after ERR_WRITE_FILE, with the old version
    // back in its place.
    bool MoveIn(const WCHAR* temporary)
    {
        if (!linked_) {
            if (MoveFileX(temporary, slot_))
                return true;
            Report(slot_);
            if (aside_)
                MoveFileX(aside_, slot_);
            return false;
        }
        // Windows replaces only a file that is not read-only; the two links share attributes.
        const DWORD newAttributes = GetFileAttributesX(temporary);
        SetFileAttributesX(slot_, FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesX(temporary, FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(temporary, slot_, MOVEFILE_REPLACE_EXISTING)) {
            SetFileAttributesX(slot_, newAttributes);
            return true;
        }
        Report(slot_);
        DeleteFileX(aside_);
        SetFileAttributesX(slot_, attributes_);
        aside_ = nullptr;
        return false;
    }

    // The record could not be written: the previous version goes back into the slot.
    void PutBack()
    {
        if (linked_) {
            SetFileAttributesX(slot_, FILE_ATTRIBUTE_NORMAL);
            MoveFileExW(aside_, slot_, MOVEFILE_REPLACE_EXISTING);
            SetFileAttributesX(slot_, attributes_);
            return;
        }
        DeleteStorageFile(slot_);
        if (aside_)
            MoveFileX(aside_, slot_);
    }

    // The record names the new version: the old one goes.
    void Drop()
    {
        if (aside_)
            DeleteStorageFile(aside_);
    }

private:
    void Report(const WCHAR* path)
    {
        engine_.NotifySync(engine_.NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(path));
    }

    CBackupEngine& engine_;
    const WCHAR* slot_;
    const WCHAR* aside_ = nullptr;
    DWORD attributes_ = 0;
    bool linked_ = false;
};

// Puts a finished copy (the temporary file) into the record's ring and commits the record.
// 0 stored and written; 1 not stored, with the previous version and the record unchanged.
// Moves the version into its ring: a change within the time window replaces the current slot,
// any other takes the next one. True when that slot was never filled in this ring.
bool AdvanceRing(const EngineSettings& settings, BackupRecord& work)
{
    const DWORD ring = settings.MaxVersions > 0 ? static_cast<DWORD>(settings.MaxVersions) : 1;
    // Unsigned: a last-write time before the version start counts as far outside the window.
    const uint64_t minutes =
        (FileTimeValue(work.lastBackup) - FileTimeValue(work.versionStart)) / FILETIME_UNITS_PER_MINUTE;
    if (settings.TimeWindow <= 0 || minutes >= static_cast<uint64_t>(settings.TimeWindow)) {
        work.versionStart = work.lastBackup;
        work.currentSlot = (work.currentSlot + 1) % ring;
        if (work.versionCount < ring) {
            ++work.versionCount;
            return true;
        }
    } else if (work.versionCount == 0) {
        work.versionCount = 1;
    }
    return false;
}

// The flags and checksum of a version just stored, with the engine's current form.
void MarkStored(CBackupEngine& engine, BackupRecord& work)
{
    work.flags |= RF_BACKED_UP;
    work.contentChecksum = engine.Compressor.adler;
    if (engine.Compressor.Compresses())
        work.flags |= RF_COMPRESSED;
    else
        work.flags &= static_cast<uint16_t>(~RF_COMPRESSED);
    if (engine.Settings.Encryption != 0) {
        work.flags |= RF_ENCRYPTED;
    } else {
        work.flags &= static_cast<uint16_t>(~RF_ENCRYPTED);
        work.cipherWord1 = work.cipherWord2 = 0;
    }
    work.flags &= static_cast<uint16_t>(~(RF_DEFERRED | RF_NOT_MATCHING | RF_ORIGINAL_DELETED));
}

// Sets the version the slot holds aside as "Backup$.tmp" beside the temporary copy. 0; 1 when
// it cannot be (fatal set when out of memory).
int SetOldVersionAside(CBackupEngine& engine, SlotReplacement& replacement, DWORD attributes,
                       int* fatal)
{
    const WCHAR* temporary = engine.BackupTmpPath;
    const size_t folderLength = wcslen(temporary) - TEMPORARY_NAME_LENGTH;
    const DWORD bytesNeeded =
        static_cast<DWORD>((folderLength + sizeof ASIDE_FILE_NAME / sizeof(WCHAR)) * sizeof(WCHAR));
    if (engine.AsidePath.Ensure(bytesNeeded)) {
        engine.PostOutOfMemory();
        *fatal = 1;
        return 1;
    }
    WCHAR* asidePath = static_cast<WCHAR*>(engine.AsidePath.data);
    wmemcpy(asidePath, temporary, folderLength);
    wcscpy(asidePath + folderLength, ASIDE_FILE_NAME);
    return replacement.SetAside(asidePath, attributes) ? 0 : 1;
}

// Writes the stored version's record; a failed write puts the previous version back. 0; 1 (and
// fatal) when the database could not be written.
int CommitVersion(CBackupEngine& engine, BackupRecord* record, DWORD offset,
                  const BackupRecord& work, SlotReplacement& replacement, int* fatal)
{
    BackupRecord before;
    memcpy(&before, record, offsetof(BackupRecord, path));
    memcpy(record, &work, offsetof(BackupRecord, path));
    if (engine.Settings.Encryption != 0)
        engine.Cipher.StampRecord(record);
    if (engine.WriteRecord(record, offset, engine.DatabaseFile) == RECORD_APPEND) {
        // The database still names the previous version: put it back in its place.
        memcpy(record, &before, offsetof(BackupRecord, path));
        replacement.PutBack();
        *fatal = 1;
        return 1;
    }
    AddToCounter(&engine.StorageUsedKB, static_cast<LONG>(static_cast<int64_t>(record->sizeKB) -
                                                          static_cast<int64_t>(before.sizeKB)));
    replacement.Drop();
    if (IndexEntry* entry = NodeOfRecord(record)->index) {
        entry->lastBackup = record->lastBackup;
        entry->versionCount = record->versionCount;
    }
    return 0;
}

int PlaceVersion(CBackupEngine& engine, BackupRecord* record, DWORD offset, BackupRecord& work,
                 OwnedFile& finished, DWORD storedKB, int* fatal)
{
    const bool fresh = AdvanceRing(engine.Settings, work);
    WCHAR* slotPath = engine.StoragePath(record->path, work.currentSlot, StoragePathBuffer::Engine);
    if (!slotPath) {
        *fatal = 1;
        return 1;
    }
    int64_t sizeKB = work.sizeKB;
    SlotReplacement replacement(engine, slotPath);
    // The slot's name is the engine's own: the attribute query finds it without the directory
    // search, which reads the whole folder.
    WIN32_FILE_ATTRIBUTE_DATA found{};
    const bool empty = fresh || !LookUpFile(slotPath, &found);
    if (empty) {
        sizeKB += storedKB;
    } else {
        finished.Reset();  // the replacement renames by path
        engine.LateCloser.Drain();  // the slot's version may be a copy still open
        sizeKB += static_cast<int64_t>(storedKB) - SizeInKB(FileSizeOf(found));
        if (SetOldVersionAside(engine, replacement, found.dwFileAttributes, fatal))
            return 1;
    }
    work.sizeKB = sizeKB < 0 ? 0 : sizeKB > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(sizeKB);

    const WCHAR* temporary = engine.BackupTmpPath;
    if (empty ? !MoveIntoEmptySlot(engine, temporary, finished, slotPath, fresh) : !replacement.MoveIn(temporary))
        return 1;
    MarkStored(engine, work);
    return CommitVersion(engine, record, offset, work, replacement, fatal);
}

}  // namespace

int CBackupEngine::BackupFile(BackupRecord* record, DWORD offset, int* fatal)
{
    int ignored = 0;
    int* fatalFailure = fatal ? fatal : &ignored;
    *fatalFailure = 0;
    const WCHAR* path = record->path;
    if (Driver.BeginCopy(path) == DRIVER_OK) {
        const DWORD attributes = GetFileAttributesX(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            Driver.EndCopy();
            return 1;
        }
        BackupRecord work;
        memcpy(&work, record, offsetof(BackupRecord, path));
        work.attributes = StoredCopyAttributes(attributes);
        DWORD storedKB = 0;
        // The complete copy stays open until it is in its slot (or given up).
        OwnedFile finished;
        const int copied = BackupTmpPath ? CopyToStorageKeptOpen(path, BackupTmpPath, &work.lastBackup,
                                                                 work.attributes, &storedKB, 0, &finished)
                                         : 1;
        const int ended = Driver.EndCopy();
        if (copied == 0 && ended == DRIVER_OK &&
            PlaceVersion(*this, record, offset, work, finished, storedKB, fatalFailure) == 0) {
            FreeSpace.storedKB += storedKB + STORED_FILE_SLACK_KB;
            return 0;
        }
        finished.Reset();
        if (BackupTmpPath)
            DeleteStorageFile(BackupTmpPath);
    }
    // Refused by the driver or not stored: the entry waits for the next batch, announced once.
    if (record->flags & RF_DEFERRED)
        return 1;
    record->flags |= RF_DEFERRED;
    if (WriteRecord(record, offset, DatabaseFile) == RECORD_APPEND) {
        *fatalFailure = 1;
        return 1;
    }
    return 0;
}

namespace {

constexpr int MAX_NAME_CHARS = MAX_PATH - 1;

LPARAM CountNames(CFileNameList** lists, INT_PTR count)
{
    LPARAM names = 0;
    for (INT_PTR i = 0; i < count; ++i)
        if (lists[i])
            names += lists[i]->count;
    return names;
}

}  // namespace

bool CBackupEngine::MergeListedEntry(ListNode* node, ListNode** existing)
{
    bool merged = false;
    *existing = nullptr;
    if (LockDatabase()) {
        ListNode* at = node;
        merged = AddOrUpdateRecord(&at, existing, 0) == 0;
        // Every failed merge leaves the new report in place (a fold frees it only after its
        // write): it goes with the run.
        if (!merged)
            UnlinkNode(node, LIST_ACTIVITY);
        UnlockDatabase();
    }
    return merged;
}

bool CBackupEngine::StoreListedEntry(ListNode* work, bool found, bool* failed)
{
    IndexEntry* index = work->index;
    bool stop = false;
    // A file that vanished since it was chosen (its look-up a moment ago did not find it) is
    // only passed over: the run goes on.
    if (!found) {
        *failed = true;
    } else {
        int fatal = 0;
        if (BackupFile(&work->record, index->recordOffset, &fatal) == 0 && StorageLimitReached())
            stop = true;
        if (FreeSpace.unavailable)
            stop = true;
        // Only the database and memory end the run; a refused file waits.
        if (fatal)
            stop = true;
        if (!(work->record.flags & RF_BACKED_UP) || stop)
            *failed = true;
    }
    UpdateLists(index, LIST_ACTIVITY, &work->record);
    return stop;
}

bool CBackupEngine::BackupListedName(const char* name, bool* writing, bool* failed)
{
    if (ReportBuffer.Ensure((MAX_NAME_CHARS + 2) * sizeof(WORD))) {
        PostOutOfMemory();
        *failed = true;
        return true;
    }
    WORD* entry = static_cast<WORD*>(ReportBuffer.data);
    WCHAR* characters = reinterpret_cast<WCHAR*>(entry + 1);
    // A name longer than a path may be, or not convertible, would be cut into another file's
    // name: it is passed over.
    const int converted = MultiByteToWideChar(CP_ACP, 0, name, -1, characters, MAX_NAME_CHARS + 1);
    if (converted <= 1) {
        *failed = true;
        return false;
    }
    entry[0] = static_cast<WORD>(converted - 1);
    bool found = false;
    ListNode* node = NewPendingEntry(entry, EngineThread::Worker, &found);
    if (!node) {
        *failed = true;
        return false;
    }
    ListNode* existing = nullptr;
    if (!MergeListedEntry(node, &existing)) {
        *failed = true;
        return true;
    }
    if (!*writing) {
        *writing = true;
        Notify(NotifyWindow, WM_ENGINE_STATE, ENGINE_WRITING, STATE_DISPLAY_ONLY);
    }
    ListNode* work = existing ? existing : node;
    IndexEntry* index = work->index;
    const bool stop = StoreListedEntry(work, found, failed);
    if (existing) {
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, ItemOf(existing));
    } else if (LockDatabase()) {
        // Stored: the entry leaves the list; not stored: a record without versions leaves the
        // database again, one with versions goes back to its latest. The entry was made and
        // merged without a message naming it (the run announces only entries that were there
        // before), so it leaves without one too.
        ResolveActivityEntry(index, 1, false);
        UnlockDatabase();
    }
    return stop;
}

int CBackupEngine::BackupFileLists(CFileNameList** lists, INT_PTR count)
{
    const LPARAM names = CountNames(lists, count);
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_BACKUP_ALL, names);
    const FreeSpaceRun freeSpace(FreeSpace);
    // The names of a list come folder by folder: each folder is searched for once, and each
    // drive's type asked once.
    RememberLongFolders(EngineThread::Worker, true);
    RememberDriveTypes(EngineThread::Worker, true);

    bool failed = false;
    bool writing = false;
    bool stop = false;
    LPARAM done = 0;
    for (INT_PTR i = 0; i < count && !stop; ++i) {
        if (!lists[i])
            continue;
        for (const char* name = lists[i]->GetFirst(); name && !stop; name = lists[i]->GetNext()) {
            if (AbortCounter != 0) {
                stop = true;
                break;
            }
            Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_BACKUP_ALL, ++done);
            stop = BackupListedName(name, &writing, &failed);
        }
    }

    LateCloser.Drain();
    RememberLongFolders(EngineThread::Worker, false);
    RememberDriveTypes(EngineThread::Worker, false);
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL, names);
    if (writing)
        Notify(NotifyWindow, WM_ENGINE_STATE, static_cast<WPARAM>(State), STATE_DISPLAY_ONLY);
    FreeFileLists(lists, count);
    CountPending();
    if (FreeSpace.unavailable)
        ReportStorageUnavailable();
    return failed ? 1 : 0;
}
