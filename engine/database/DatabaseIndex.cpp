// The in-memory index of "Database.dat": loading it, its pool of entries, look-ups that never
// take one file for another, and the folder test of records.
#include "BackupEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Entries are carved from blocks of whole pages taken from the system, so an entry costs its own
// 64 bytes and nothing more, and a freed block goes back at once.
constexpr SIZE_T INDEX_POOL_BLOCK_BYTES = 256 * 1024;

struct IndexPoolBlock {
    IndexPoolBlock* next;
};

// The header takes the room of one entry, so the entries stay aligned as the structure wants.
constexpr DWORD INDEX_POOL_BLOCK_ENTRIES = static_cast<DWORD>(INDEX_POOL_BLOCK_BYTES / sizeof(IndexEntry) - 1);
static_assert(sizeof(IndexPoolBlock) <= sizeof(IndexEntry));

IndexEntry* BlockEntries(IndexPoolBlock* block) { return reinterpret_cast<IndexEntry*>(block) + 1; }

IndexPoolBlock* NewPoolBlock()
{
    return static_cast<IndexPoolBlock*>(
        VirtualAlloc(nullptr, INDEX_POOL_BLOCK_BYTES, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreePoolBlocks(IndexPoolBlock* block)
{
    while (block) {
        IndexPoolBlock* next = block->next;
        VirtualFree(block, 0, MEM_RELEASE);
        block = next;
    }
}

// The pool's entries numbered as slots: block by block in address order. Built for one
// reordering of the pool; empty when its tables cannot be had.
class PoolSlots {
public:
    explicit PoolSlots(IndexPoolBlock* chain)
    {
        for (IndexPoolBlock* block = chain; block; block = block->next)
            ++count_;
        blocks_ = static_cast<IndexPoolBlock**>(malloc(count_ * sizeof *blocks_));
        if (!blocks_)
            return;
        DWORD i = 0;
        for (IndexPoolBlock* block = chain; block; block = block->next)
            blocks_[i++] = block;
        std::sort(blocks_, blocks_ + count_);
    }
    ~PoolSlots() { free(blocks_); }
    PoolSlots(const PoolSlots&) = delete;
    PoolSlots& operator=(const PoolSlots&) = delete;

    bool Valid() const { return blocks_ != nullptr; }
    DWORD Count() const { return count_ * INDEX_POOL_BLOCK_ENTRIES; }
    IndexEntry* At(DWORD slot) const
    {
        return BlockEntries(blocks_[slot / INDEX_POOL_BLOCK_ENTRIES]) + slot % INDEX_POOL_BLOCK_ENTRIES;
    }
    DWORD Of(const IndexEntry* entry) const
    {
        // The last block that starts at or before the entry holds it.
        IndexPoolBlock* const* after =
            std::upper_bound(blocks_, blocks_ + count_, entry, [](const IndexEntry* e, const IndexPoolBlock* b) {
                return reinterpret_cast<const BYTE*>(e) < reinterpret_cast<const BYTE*>(b);
            });
        const DWORD block = static_cast<DWORD>(after - blocks_) - 1;
        return block * INDEX_POOL_BLOCK_ENTRIES + static_cast<DWORD>(entry - BlockEntries(blocks_[block]));
    }

private:
    IndexPoolBlock** blocks_ = nullptr;
    DWORD count_ = 0;
};

}  // namespace

IndexEntry* CBackupEngine::NewIndexEntry()
{
    if (!IndexFreeEntries) {
        IndexPoolBlock* block = NewPoolBlock();
        if (!block)
            return nullptr;
        block->next = static_cast<IndexPoolBlock*>(IndexPoolBlocks);
        IndexPoolBlocks = block;
        IndexEntry* entries = BlockEntries(block);
        for (DWORD i = INDEX_POOL_BLOCK_ENTRIES; i-- > 0;) {
            entries[i].next = IndexFreeEntries;
            IndexFreeEntries = &entries[i];
        }
    }
    IndexEntry* entry = IndexFreeEntries;
    IndexFreeEntries = entry->next;
    memset(entry, 0, sizeof *entry);
    ++IndexLiveEntries;
    return entry;
}

void CBackupEngine::FreeIndexEntry(IndexEntry* entry)
{
    if (!entry)
        return;
    entry->next = IndexFreeEntries;
    IndexFreeEntries = entry;
    if (--IndexLiveEntries == 0) {
        // Nothing lives in the pool any more: give all of it back.
        FreePoolBlocks(static_cast<IndexPoolBlock*>(IndexPoolBlocks));
        IndexPoolBlocks = nullptr;
        IndexFreeEntries = nullptr;
    }
}

void CBackupEngine::ClusterIndexChains()
{
    const DWORD live = IndexLiveEntries;
    // Only when the chains hold every live entry: entries kept elsewhere (an index set aside)
    // would be left pointing at slots that now hold other entries.
    DWORD chained = 0;
    for (IndexEntry* head : Index)
        for (IndexEntry* entry = head; entry; entry = entry->next)
            ++chained;
    if (live == 0 || chained != live)
        return;
    // The entries are reordered in place, chain after chain, so that a chain walk reads
    // neighbouring memory; the only extra memory is one slot number per entry.
    PoolSlots slots(static_cast<IndexPoolBlock*>(IndexPoolBlocks));
    if (!slots.Valid())
        return;
    const DWORD total = slots.Count();
    DWORD* destination = static_cast<DWORD*>(malloc(SIZE_T(total) * sizeof(DWORD)));
    if (!destination)
        return;
    constexpr DWORD UNPLACED = 0xFFFFFFFFu;
    for (DWORD slot = 0; slot < total; ++slot)
        destination[slot] = UNPLACED;
    DWORD placed = 0;
    for (IndexEntry* head : Index)
        for (IndexEntry* entry = head; entry; entry = entry->next)
            destination[slots.Of(entry)] = placed++;
    for (DWORD slot = 0; slot < total; ++slot)
        if (destination[slot] == UNPLACED)
            destination[slot] = placed++;
    // Every link names the slot its entry moves to before anything moves.
    auto movedTo = [&](const IndexEntry* entry) { return slots.At(destination[slots.Of(entry)]); };
    for (IndexEntry*& head : Index) {
        IndexEntry* entry = head;
        if (entry)
            head = movedTo(entry);
        while (entry) {
            IndexEntry* next = entry->next;
            IndexEntry* target = movedTo(entry);
            for (ListNode* node : entry->nodes)
                if (node)
                    node->index = target;
            entry->next = next ? movedTo(next) : nullptr;
            entry = next;
        }
    }
    // Then each entry is swapped into its slot, cycle by cycle.
    for (DWORD slot = 0; slot < total; ++slot) {
        while (destination[slot] != slot) {
            const DWORD target = destination[slot];
            std::swap(*slots.At(slot), *slots.At(target));
            std::swap(destination[slot], destination[target]);
        }
    }
    free(destination);
    IndexFreeEntries = nullptr;
    for (DWORD slot = total; slot-- > live;) {
        slots.At(slot)->next = IndexFreeEntries;
        IndexFreeEntries = slots.At(slot);
    }
}

void CBackupEngine::FreeIndexChains(IndexEntry** chains)
{
    for (DWORD chain = 0; chain < INDEX_CHAINS; ++chain) {
        IndexEntry* entry = chains[chain];
        chains[chain] = nullptr;
        while (entry) {
            IndexEntry* next = entry->next;
            FreeIndexEntry(entry);
            entry = next;
        }
    }
}

void CBackupEngine::DropIndex()
{
    FreeIndexChains(Index);
    // The record operations' own scratch goes with the index (at shutdown too); it grows again
    // when needed.
    CompareBuffer.Free();
    WriteBuffer.Free();
    FolderScratch.Free();
}

bool CBackupEngine::EntryHasPath(const IndexEntry* entry, const WCHAR* path, uint32_t length, HANDLE recordFile)
{
    for (const ListNode* node : entry->nodes)
        if (node)
            return SamePath(node->record.path, node->record.length, path, length);
    // No list holds the record: read it at its offset. When that fails the identifier decides,
    // as before; the caller's own read of the record then reports the damage.
    HANDLE file = recordFile != INVALID_HANDLE_VALUE ? recordFile : DatabaseFile;
    if (file == INVALID_HANDLE_VALUE)
        return true;
    DWORD size = 0;
    if (ReadRecordInto(file, entry->recordOffset, &CompareBuffer, &size) != 0)
        return true;
    const BackupRecord* record = CompareBuffer.As<const BackupRecord>();
    return SamePath(record->path, record->length, path, length);
}

IndexEntry** CBackupEngine::FindIndexEntry(uint32_t identifier, const WCHAR* path, uint32_t length, HANDLE recordFile)
{
    IndexEntry** link = &Index[identifier & INDEX_CHAIN_MASK];
    while (IndexEntry* entry = *link) {
        if (entry->identifier == identifier && EntryHasPath(entry, path, length, recordFile))
            return link;
        link = &entry->next;
    }
    return link;
}

int CBackupEngine::LoadIndex(INT_PTR /*start*/)
{
    LARGE_INTEGER size;
    if (DatabaseFile == INVALID_HANDLE_VALUE || !GetFileSizeEx(DatabaseFile, &size))
        return 1;
    ForgetConvertedIndex();
    ULONGLONG records = size.QuadPart > DATABASE_HEADER_SIZE ? ULONGLONG(size.QuadPart) - DATABASE_HEADER_SIZE : 0;
    const DWORD total = records > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(records);
    if (!LockDatabase())
        return 1;
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_READ_DATABASE, total);

    FillAsciiUpper(LoadAsciiUpper);
    ReadAheadActive = 1;
    ReadAheadLength = 0;
    bool pendingFound = false;
    bool stoppedEarly = false;
    DWORD offset = 0;
    while (offset < total) {
        DWORD length = 0;
        const BackupRecord* record = ReadRecord(offset, &length);
        if (!record) {
            stoppedEarly = true;
            break;
        }
        const DWORD next = offset + length;
        Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_READ_DATABASE, next);
        if (!(record->flags & RF_FREE)) {
            IndexEntry* entry = NewIndexEntry();
            if (!entry) {
                PostOutOfMemory();
                stoppedEarly = true;
                break;
            }
            entry->identifier = record->identifier;
            entry->recordOffset = offset;
            entry->lastBackup = record->lastBackup;
            entry->versionCount = record->versionCount;
            IndexEntry** head = &Index[record->identifier & INDEX_CHAIN_MASK];
            entry->next = *head;
            *head = entry;
            if (record->flags & RF_EXCEPTION_MASK) {
                entry->nodes[LIST_EXCEPTIONS] = AddExceptionNode(record, length, entry);
                if (!entry->nodes[LIST_EXCEPTIONS]) {
                    stoppedEarly = true;
                    break;
                }
            }
            if (!(record->flags & RF_BACKED_UP)) {
                entry->nodes[LIST_ACTIVITY] = AddActivityNode(record, length, entry);
                if (!entry->nodes[LIST_ACTIVITY]) {
                    stoppedEarly = true;
                    break;
                }
                pendingFound = true;
            }
            AddToCounter(&FilesStored, 1);
            AddToCounter(&StorageUsedKB, static_cast<LONG>(record->sizeKB));
        }
        offset = next;
    }
    ReadAheadActive = 0;
    ReadAheadLength = 0;
    ReadAheadBuffer.Free();
    // A partial index must not be worked on: merges would append second records for files
    // whose records were not read. Every early stop leaves normal operation, like a damaged
    // record does.
    if (stoppedEarly)
        CorruptionFlag.exchange(1);
    else
        ClusterIndexChains();

    CountPending();
    UnlockDatabase();
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_READ_DATABASE, total);
    if (pendingFound)
        SetEvent(BackupNowEvent);
    return 0;
}

int CBackupEngine::PathUnder(const BackupRecord* folder, const BackupRecord* record, int allDepths,
                             const WCHAR** position)
{
    if (position)
        *position = nullptr;
    const WCHAR* path = record->path;
    if (folder) {
        const uint32_t length = folder->length;
        if (record->length <= length || !SamePathPrefix(path, folder->path, length) || path[length] != L'\\')
            return 0;
        if (allDepths)
            return 1;
        const WCHAR* deeper = wcschr(path + length + 1, L'\\');
        if (!deeper)
            return 1;
        if (position)
            *position = deeper;
        return 0;
    }
    if (allDepths)
        return 1;
    const WCHAR* start = path[0] == L'\\' && path[1] == L'\\' ? path + 2 : path;
    if (position)
        *position = wcschr(start, L'\\');
    return 0;
}
