// The shown folder of the Backed up files window: the folder read that fills LIST_BACKED_UP
// with its records and one entry per subfolder (or every record below it), and the copies of
// the shown folder and its parent that the user interface reads back.
#include "BackupEngine.h"

#include <cstddef>
#include <cstring>

namespace {

// One record of the database in a folder read: listed when it lies in the shown folder, else
// counted into the entry of the subfolder (or drive or server) it lies below.
int AddToShownFolder(CBackupEngine& engine, BackupRecord* record, DWORD, void*)
{
    const BackupRecord* folder = engine.BrowseTopLevel ? nullptr : engine.BrowseFolder.data;
    const WCHAR* position = nullptr;
    if (engine.PathUnder(folder, record, engine.BrowseAllDepths, &position)) {
        ListNode* node = engine.CreateNode(LIST_BACKED_UP, record);
        if (!node)
            return 1;
        engine.Notify(engine.NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0, ItemOf(node));
        return 0;
    }
    if (!position)
        return 0;
    const uint32_t length = static_cast<uint32_t>(position - record->path);
    // The entry summed into last needs no identifier computed again.
    const ListNode* recent = engine.RecentFolderEntry;
    uint32_t identifier = 0;
    if (recent && SamePath(recent->record.path, recent->record.length, record->path, length))
        identifier = recent->record.identifier;
    else if (engine.PathPrefixId(record->path, length, &identifier))
        return 1;
    ListNode* existing = nullptr;
    ListNode* created = nullptr;
    return engine.AddFolderEntry(record->path, length, record, LIST_BACKED_UP, identifier, 1, &existing,
                                 &created);
}

}  // namespace

int CBackupEngine::StoreShownFolder(const BackupRecord* folder, INT_PTR allDepths)
{
    if (!LockBrowse())
        return 1;
    BrowseAllDepths = allDepths != 0;
    BrowseTopLevel = folder == nullptr;
    BrowseNoParent = folder == nullptr;
    bool outOfMemory = false;
    if (folder) {
        const DWORD size = RecordSize(folder);
        if (BrowseFolder.Ensure(size)) {
            BrowseTopLevel = 1;
            BrowseNoParent = 1;
            outOfMemory = true;
        } else {
            memcpy(BrowseFolder.data, folder, size);
            const uint32_t parent = ParentPathLength(folder->path, folder->length);
            BrowseNoParent = parent == 0;
            if (parent && BrowseParent.Ensure(size)) {
                BrowseNoParent = 1;
                outOfMemory = true;
            } else if (parent) {
                // The parent keeps the shown folder's other fields; only its path is cut.
                memcpy(BrowseParent.data, folder, size);
                BrowseParent->length = static_cast<uint16_t>(parent);
                BrowseParent->path[parent] = 0;
            }
        }
    }
    UnlockBrowse();
    if (outOfMemory) {
        PostOutOfMemory();
        return 1;
    }
    return 0;
}

void CBackupEngine::AnnounceFolderEntries()
{
    for (ListNode* node = ListHead[LIST_BACKED_UP]; node; node = node->next) {
        if (!(node->record.flags & RF_DIRECTORY))
            continue;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0, ItemOf(node));
        // A shown search result for the same folder takes over the fresh figures.
        const BackupRecord& entry = node->record;
        if (ListNode* similar = FindFolderEntry(LIST_SIMILAR, entry.identifier, entry.path, entry.length)) {
            memcpy(&similar->record, &entry, offsetof(BackupRecord, path));
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_SIMILAR), 0, ItemOf(similar));
        }
    }
}

int CBackupEngine::ReadFolderContents(const BackupRecord* folder, INT_PTR allDepths)
{
    DWORD total = 0;
    if (DatabaseDataSize(&total))
        return 1;
    // The rows of the folder shown before are replaced without removals: the window asked for
    // the refill and drops them itself.
    ClearList(LIST_BACKED_UP, false);
    if (StoreShownFolder(folder, allDepths))
        return 1;
    BrowseActive.exchange(1);
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_READ_FOLDER, static_cast<LPARAM>(total));
    WalkOutcome outcome;
    WalkLiveRecordsReadOnly(OP_READ_FOLDER, total, LIST_BACKED_UP, &AddToShownFolder, &outcome);
    // Each folder entry is announced once, with the figures of everything below it.
    AnnounceFolderEntries();
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, static_cast<LPARAM>(total));
    return outcome.stepFailed ? 1 : 0;
}

const BackupRecord* CBackupEngine::HandOutBrowseRecord(bool parent)
{
    if (!LockBrowse())
        return nullptr;
    const bool none = parent ? BrowseNoParent : BrowseTopLevel;
    const BackupRecord* source = parent ? BrowseParent.data : BrowseFolder.data;
    GrowingBufferOf<BackupRecord>& copy = parent ? BrowseParentCopy : BrowseFolderCopy;
    if (none || !source) {
        UnlockBrowse();
        return nullptr;
    }
    const DWORD size = RecordSize(source);
    if (copy.Ensure(size)) {
        UnlockBrowse();
        PostOutOfMemory();
        return nullptr;
    }
    memcpy(copy.data, source, size);
    UnlockBrowse();
    return copy.data;
}

const BackupRecord* CBackupEngine::GetBrowseFolderRecord()
{
    return HandOutBrowseRecord(false);
}

const BackupRecord* CBackupEngine::GetParentFolderRecord()
{
    return HandOutBrowseRecord(true);
}
