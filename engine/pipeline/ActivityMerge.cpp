// The merge of new reports into the database: each report becomes a new record, folds into the
// file's waiting or shown activity entry, or binds to the file's existing record. While the
// storage is closed (Logging) the reports are only kept, one per file.
#include "BackupEngine.h"

#include <cstddef>
#include <cstring>

namespace {

// Flags a new change takes away: backed up, deferred, not matching, original deleted.
constexpr uint16_t FLAGS_KEPT_BY_CHANGE = 0xFFCC;

// Raw list surgery for the Logging merge, which moves a node without freeing it. The caller
// holds the database mutex.
void Detach(ListNode** head, ListNode** tail, ListNode* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        *head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        *tail = node->previous;
    node->next = node->previous = nullptr;
}

void InsertBefore(ListNode** head, ListNode* place, ListNode* node)
{
    node->next = place;
    node->previous = place->previous;
    if (place->previous)
        place->previous->next = node;
    else
        *head = node;
    place->previous = node;
}

}  // namespace

int CBackupEngine::MergePending()
{
    // Every report buffer walked by now is in the list the merge takes in.
    const LONG64 walked = InterlockedCompareExchange64(&ReportsWalked, 0, 0);
    if (!LockDatabase())
        return 1;
    int result = 0;
    bool merged = false;
    ListNode* node = ListHead[LIST_ACTIVITY];
    while (node) {
        BackupRecord& record = node->record;
        if (!(record.flags & RF_FREE)) {
            node = node->next;
            continue;
        }
        if (State != ENGINE_LOGGING) {
            ListNode* at = node;
            ListNode* existing = nullptr;
            if (AddOrUpdateRecord(&at, &existing, 1)) {
                result = 1;  // the rest keep RF_FREE and are merged at the next event
                break;
            }
            merged = true;
            // A report folded into an earlier entry is gone; go on behind its predecessor.
            node = at ? at->next : ListHead[LIST_ACTIVITY];
            continue;
        }
        if (record.flags & RF_LOGGED) {
            node = node->next;
            continue;
        }
        uint32_t identifier = 0;
        if (PathId(record.path, &identifier)) {
            result = 1;
            break;
        }
        // One logged entry per file: an earlier one takes the new times and this report's
        // place in the list.
        ListNode* earlier = ListHead[LIST_ACTIVITY];
        while (earlier && !(earlier != node && (earlier->record.flags & RF_LOGGED) &&
                            earlier->record.identifier == identifier &&
                            SamePath(earlier->record.path, earlier->record.length, record.path,
                                     record.length)))
            earlier = earlier->next;
        if (earlier) {
            earlier->record.lastBackup = record.lastBackup;
            earlier->record.versionStart = record.versionStart;
            Detach(&ListHead[LIST_ACTIVITY], &ListTail[LIST_ACTIVITY], earlier);
            InsertBefore(&ListHead[LIST_ACTIVITY], node, earlier);
            UnlinkNode(node, LIST_ACTIVITY);
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0,
                   ItemOf(earlier));
            node = earlier->next;
        } else {
            record.identifier = identifier;
            record.flags |= RF_LOGGED;
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, ItemOf(node));
            node = node->next;
        }
    }
    const bool intoDatabase = result == 0 && State != ENGINE_LOGGING;
    UnlockDatabase();
    // The database holds those reports now (a crash no longer loses them); logged ones stay in
    // the driver's keeping until the pending list is saved.
    if (intoDatabase && walked > 0)
        Driver.NotifyReportsTaken(1, static_cast<unsigned long long>(walked));
    if (Settings.BackupFrequency == 0 && merged)
        SetEvent(BackupNowEvent);
    CountPending();
    return result;
}

int CBackupEngine::AddNewRecord(ListNode* node, IndexEntry** link, bool announce)
{
    BackupRecord& record = node->record;
    record.flags &= static_cast<uint16_t>(~RF_FREE);
    const DWORD offset = WriteRecord(&record, RECORD_APPEND, DatabaseFile);
    if (offset == RECORD_APPEND) {
        record.flags |= RF_FREE;
        return 1;
    }
    IndexEntry* entry = NewIndexEntry();
    if (!entry) {
        PostOutOfMemory();
        // A record without index entry would be a second live record at the next load: free it
        // in the file.
        record.flags |= RF_FREE;
        WriteRecord(&record, offset, DatabaseFile);
        return 1;
    }
    entry->identifier = record.identifier;
    entry->recordOffset = offset;
    entry->lastBackup = record.lastBackup;
    entry->versionCount = 0;
    entry->nodes[LIST_ACTIVITY] = node;
    *link = entry;
    node->index = entry;
    AddToCounter(&FilesStored, 1);
    if (announce)
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, ItemOf(node));
    return AddToDerivedLists(entry, LIST_ACTIVITY);
}

int CBackupEngine::FoldIntoWaiting(ListNode** reference, IndexEntry* entry, ListNode* waiting)
{
    ListNode* node = *reference;
    const BackupRecord& record = node->record;
    BackupRecord& current = waiting->record;
    BackupRecord before;
    memcpy(&before, &current, offsetof(BackupRecord, path));
    if (!(current.flags & RF_BACKED_UP) && current.versionCount == 0)
        current.versionStart = record.lastBackup;
    current.lastBackup = record.lastBackup;
    current.flags &= FLAGS_KEPT_BY_CHANGE;
    // Written before the report is freed: a failed write leaves the report to be merged again,
    // and the entry as it was.
    if (WriteRecord(&current, entry->recordOffset, DatabaseFile) == RECORD_APPEND) {
        memcpy(&current, &before, offsetof(BackupRecord, path));
        return 1;
    }
    entry->lastBackup = record.lastBackup;
    *reference = node->previous;
    UnlinkNode(node, LIST_ACTIVITY);
    Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, ItemOf(waiting));
    UpdateLists(entry, LIST_ACTIVITY, &current);
    return 0;
}

int CBackupEngine::BindToStoredRecord(ListNode* node, IndexEntry* entry, bool announce)
{
    BackupRecord& record = node->record;
    DWORD length = 0;
    const BackupRecord* stored = ReadRecord(entry->recordOffset, &length);
    if (!stored)
        return 1;
    BackupRecord before;
    memcpy(&before, &record, offsetof(BackupRecord, path));
    record.versionStart = stored->versionStart;
    record.contentChecksum = stored->contentChecksum;
    record.currentSlot = stored->currentSlot;
    record.versionCount = stored->versionCount;
    record.sizeKB = stored->sizeKB;
    record.attributes = stored->attributes;
    record.cipherWord1 = stored->cipherWord1;
    record.cipherWord2 = stored->cipherWord2;
    record.flags = stored->flags & FLAGS_KEPT_BY_CHANGE;
    if (WriteRecord(&record, entry->recordOffset, DatabaseFile) == RECORD_APPEND) {
        memcpy(&record, &before, offsetof(BackupRecord, path));
        return 1;
    }
    entry->lastBackup = record.lastBackup;
    entry->nodes[LIST_ACTIVITY] = node;
    node->index = entry;
    if (announce)
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, ItemOf(node));
    return UpdateLists(entry, LIST_ACTIVITY, &record);
}

int CBackupEngine::AddOrUpdateRecord(ListNode** reference, ListNode** existing, bool announce)
{
    *existing = nullptr;
    ListNode* node = *reference;
    BackupRecord& record = node->record;
    if (PathId(record.path, &record.identifier))
        return 1;
    IndexEntry** link = FindIndexEntry(&record);
    IndexEntry* entry = *link;
    // A file new to the database.
    if (!entry)
        return AddNewRecord(node, link, announce);
    // The file waits, or was backed up within the last hour: the report folds into it.
    if (ListNode* waiting = entry->nodes[LIST_ACTIVITY]) {
        if (FoldIntoWaiting(reference, entry, waiting))
            return 1;
        *existing = waiting;
        return 0;
    }
    // The file is in the database and not pending: the report binds to its record.
    return BindToStoredRecord(node, entry, announce);
}
