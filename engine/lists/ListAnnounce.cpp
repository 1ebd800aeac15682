// How database records enter, change in and leave the report lists 0 to 3, and which of those
// changes the user interface hears of: added and changed items are posted, removals of single
// items are sent so the receiver can still read the record while it drops its pointer.
#include "BackupEngine.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

ListNode* CBackupEngine::CreateNode(int list, const BackupRecord* record)
{
    ListNode* node = AllocateListNode(record->length);
    if (!node) {
        PostOutOfMemory();
        return nullptr;
    }
    IndexEntry* entry = nullptr;
    if (list < LIST_REPORT_COUNT && !(record->flags & RF_DIRECTORY))
        entry = *FindIndexEntry(record);
    memcpy(&node->record, record, RecordSize(record));
    node->index = entry;
    if (AppendNode(list, node)) {
        FreeListNode(node);
        return nullptr;
    }
    if (entry) {
        // Linked before the derived lists are filled: they call back here for the other lists
        // and must see this one as taken.
        entry->nodes[list] = node;
        AddToDerivedLists(entry, list);
    }
    return node;
}

namespace {

ListNode* AddLoadedRecord(CBackupEngine& engine, int list, const BackupRecord* record,
                          DWORD length, IndexEntry* entry)
{
    if (length < RecordSize(record))
        return nullptr;
    ListNode* node = AllocateListNode(record->length);
    if (!node) {
        engine.PostOutOfMemory();
        return nullptr;
    }
    memcpy(&node->record, record, RecordSize(record));
    node->index = entry;
    if (engine.AppendNode(list, node)) {
        FreeListNode(node);
        return nullptr;
    }
    engine.Notify(engine.NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, list), 0, ItemOf(node));
    return node;
}

}  // namespace

ListNode* CBackupEngine::AddActivityNode(const BackupRecord* record, DWORD length, IndexEntry* entry)
{
    return AddLoadedRecord(*this, LIST_ACTIVITY, record, length, entry);
}

ListNode* CBackupEngine::AddExceptionNode(const BackupRecord* record, DWORD length, IndexEntry* entry)
{
    return AddLoadedRecord(*this, LIST_EXCEPTIONS, record, length, entry);
}

void CBackupEngine::RemoveFromLists(const BackupRecord* record)
{
    IndexEntry* entry = nullptr;
    if (!(record->flags & RF_DIRECTORY))
        entry = *FindIndexEntry(record);
    if (entry) {
        for (int list = LIST_ACTIVITY; list < LIST_REPORT_COUNT; ++list) {
            if (ListNode* node = entry->nodes[list]) {
                NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, list), 0, ItemOf(node));
                UnlinkNode(node, list);
            }
        }
        return;
    }
    // A folder entry: it lives only in the browsed folder and the similar-name results.
    for (int list : {static_cast<int>(LIST_BACKED_UP), static_cast<int>(LIST_SIMILAR)}) {
        if (ListNode* node = FindFolderEntry(list, record->identifier, record->path, record->length)) {
            NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, list), 0, ItemOf(node));
            UnlinkNode(node, list);
        }
    }
}

int CBackupEngine::UpdateLists(IndexEntry* entry, int skip, const BackupRecord* record)
{
    const bool exception = (record->flags & RF_EXCEPTION_MASK) != 0;
    for (int list = LIST_ACTIVITY; list < LIST_REPORT_COUNT; ++list) {
        ListNode* node = entry->nodes[list];
        if (list == skip || !node)
            continue;
        // The path of a node never changes in place; only the fixed part is refreshed.
        memmove(&node->record, record, offsetof(BackupRecord, path));
        if (list == LIST_EXCEPTIONS && !exception) {
            NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, list), 0, ItemOf(node));
            UnlinkNode(node, list);
        } else {
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, list), 0, ItemOf(node));
        }
    }
    if (skip != LIST_EXCEPTIONS && !entry->nodes[LIST_EXCEPTIONS] && exception) {
        ListNode* node = CreateNode(LIST_EXCEPTIONS, record);
        if (!node)
            return 1;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0, ItemOf(node));
    }
    return 0;
}

int CBackupEngine::AddToDerivedLists(IndexEntry* entry, int from)
{
    ListNode* source = entry->nodes[from];
    if (!source)
        return 0;
    const BackupRecord* record = &source->record;

    if (from != LIST_BACKED_UP && BrowseActive && !entry->nodes[LIST_BACKED_UP]) {
        const WCHAR* position = nullptr;
        const BackupRecord* folder = BrowseTopLevel ? nullptr : BrowseFolder.data;
        if (PathUnder(folder, record, BrowseAllDepths, &position)) {
            ListNode* node = CreateNode(LIST_BACKED_UP, record);
            if (!node)
                return 1;
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0, ItemOf(node));
        } else if (position) {
            // Below a subfolder of the shown folder (or below a drive or server at the top
            // level): the subfolder is shown instead, once. This live path does not add the
            // record's figures to an entry already listed; the next folder read sums them.
            const uint32_t length = static_cast<uint32_t>(position - record->path);
            uint32_t identifier = 0;
            if (PathPrefixId(record->path, length, &identifier))
                return 1;
            ListNode* existing = nullptr;
            ListNode* created = nullptr;
            if (AddFolderEntry(record->path, length, record, LIST_BACKED_UP, identifier, 0,
                               &existing, &created))
                return 1;
            if (created) {
                created->record.currentSlot = 0;
                Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0,
                       ItemOf(created));
            }
        }
    }

    if (from != LIST_SIMILAR && !entry->nodes[LIST_SIMILAR] && AddIfSimilar(record, 0))
        return 1;

    if (from != LIST_EXCEPTIONS && !entry->nodes[LIST_EXCEPTIONS] &&
        (record->flags & RF_EXCEPTION_MASK)) {
        ListNode* node = CreateNode(LIST_EXCEPTIONS, record);
        if (!node)
            return 1;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0, ItemOf(node));
    }
    return 0;
}
