// Folder entries: records that exist only in the browsed-folder, similar-name and tree lists and
// stand for every record below a folder (or a drive or server at the top level).
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

ListNode* CBackupEngine::FindPathNode(int list, uint32_t identifier, const WCHAR* path,
                                      uint32_t length)
{
    const bool shared = list == LIST_ACTIVITY;
    if (shared && !LockDatabase())
        return nullptr;
    // Two paths can share an identifier; only the path tells them apart.
    ListNode* node = ListHead[list];
    while (node && !(node->record.identifier == identifier &&
                     SamePath(node->record.path, node->record.length, path, length)))
        node = node->next;
    if (shared)
        UnlockDatabase();
    return node;
}

void SumIntoFolderEntry(BackupRecord* folder, const BackupRecord* record)
{
    if (CompareFileTime(&record->lastBackup, &folder->lastBackup) > 0)
        folder->lastBackup = record->lastBackup;
    if (record->versionCount > folder->versionCount)
        folder->versionCount = record->versionCount;
    folder->currentSlot = record->currentSlot;
    folder->sizeKB += record->sizeKB;
    folder->flags |= record->flags & (RF_COMPRESSED | RF_ENCRYPTED);
}

ListNode* CBackupEngine::FindFolderEntry(int list, uint32_t identifier, const WCHAR* path, uint32_t length)
{
    if (FolderEntryIndexed(list))
        return FolderEntries[list].Find(identifier, path, length);
    return FindPathNode(list, identifier, path, length);
}

int CBackupEngine::PathPrefixId(const WCHAR* path, uint32_t length, uint32_t* identifier)
{
    if (PrefixIdBuffer.Ensure(2 * length + 2)) {
        PostOutOfMemory();
        return 1;
    }
    WCHAR* copy = static_cast<WCHAR*>(PrefixIdBuffer.data);
    wmemcpy(copy, path, length);
    copy[length] = 0;
    if (ReadAheadActive)
        UpperCasePath(copy, length, LoadAsciiUpper);  // filled for the walk
    else
        UpperCasePath(copy, length);
    *identifier = PathIdentifierOfUpperCased(copy, length);
    return 0;
}

int CBackupEngine::AddFolderEntry(const WCHAR* path, uint32_t length, const BackupRecord* record,
                                  int list, uint32_t identifier, int aggregate,
                                  ListNode** existing, ListNode** created)
{
    *existing = nullptr;
    *created = nullptr;
    const uint16_t carried = record->flags & (RF_COMPRESSED | RF_ENCRYPTED);
    // Records of one folder mostly lie together in the file: a read or search that sums them
    // finds the entry it summed into last without looking through the list.
    const bool summing = aggregate && list == SummingList;
    ListNode* recent = summing ? RecentFolderEntry : nullptr;
    ListNode* node = recent && recent->record.identifier == identifier &&
                             SamePath(recent->record.path, recent->record.length, path, length)
                         ? recent
                         : FindFolderEntry(list, identifier, path, length);
    if (node) {
        if (aggregate) {
            SumIntoFolderEntry(&node->record, record);
            if (summing)
                RecentFolderEntry = node;
        }
        *existing = node;
        return 0;
    }
    node = length <= 0xFFFF ? AllocateListNode(length) : nullptr;
    if (!node) {
        PostOutOfMemory();
        return 1;
    }
    BackupRecord& folder = node->record;
    memset(&folder, 0, RECORD_FIXED_SIZE);
    folder.identifier = identifier;
    folder.lastBackup = record->lastBackup;
    folder.versionStart = record->lastBackup;
    folder.currentSlot = record->currentSlot;
    folder.versionCount = record->versionCount;
    folder.sizeKB = record->sizeKB;
    folder.format = RECORD_FORMAT;
    folder.flags = RF_DIRECTORY | RF_BACKED_UP | carried;
    folder.length = static_cast<uint16_t>(length);
    wmemcpy(folder.path, path, length);
    folder.path[length] = 0;
    if (AppendNode(list, node)) {
        FreeListNode(node);
        return 1;
    }
    *created = node;
    if (summing)
        RecentFolderEntry = node;
    return 0;
}
