// The engine's list primitives and the conversions of the activity list when the engine enters
// and leaves the Logging state. LIST_ACTIVITY is shared with the driver-report thread, so every
// access to it holds the (re-entrant) database mutex; the other lists belong to the worker.
#include "BackupEngine.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

ListNode* AllocateListNode(uint32_t pathLength)
{
    void* block = malloc(offsetof(ListNode, record) + RecordSize(pathLength));
    if (!block)
        return nullptr;
    ListNode* node = static_cast<ListNode*>(block);
    node->next = nullptr;
    node->previous = nullptr;
    node->index = nullptr;
    return node;
}

namespace {
bool PoisonFreedNodes = false;
}

void SetFreedNodePoisoning(bool on)
{
    PoisonFreedNodes = on;
}

void FreeListNode(ListNode* node)
{
    if (PoisonFreedNodes && node) {
        memset(node, FREED_NODE_POISON, offsetof(ListNode, record) + RecordSize(node->record.length));
        return;
    }
    free(node);
}

int CBackupEngine::AppendNode(int list, ListNode* node)
{
    const bool shared = list == LIST_ACTIVITY;
    if (shared && !LockDatabase())
        return 1;
    if (FolderEntryIndexed(list) && (node->record.flags & RF_DIRECTORY) && !FolderEntries[list].Add(node)) {
        PostOutOfMemory();
        return 1;
    }
    node->next = nullptr;
    node->previous = ListTail[list];
    if (ListTail[list])
        ListTail[list]->next = node;
    else
        ListHead[list] = node;
    ListTail[list] = node;
    if (shared)
        UnlockDatabase();
    return 0;
}

void CBackupEngine::UnlinkNode(ListNode* node, int list)
{
    const bool shared = list == LIST_ACTIVITY;
    if (shared && !LockDatabase())
        return;  // leave the list intact rather than change it unguarded
    if (node->previous)
        node->previous->next = node->next;
    else
        ListHead[list] = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        ListTail[list] = node->previous;
    if (node->index && list < LIST_REPORT_COUNT)
        node->index->nodes[list] = nullptr;
    if (FolderEntryIndexed(list) && (node->record.flags & RF_DIRECTORY))
        FolderEntries[list].Remove(node);
    FreeListNode(node);
    if (shared)
        UnlockDatabase();
}

ListNode* CBackupEngine::FindNode(int list, uint32_t identifier)
{
    const bool shared = list == LIST_ACTIVITY;
    if (shared && !LockDatabase())
        return nullptr;
    ListNode* node = ListHead[list];
    while (node && node->record.identifier != identifier)
        node = node->next;
    if (shared)
        UnlockDatabase();
    return node;
}

int CBackupEngine::ClearList(int list, bool notify)
{
    const bool shared = list == LIST_ACTIVITY;
    if (shared && !LockDatabase())
        return 1;
    // The removals are sent, each before its node is freed: added or changed messages of these
    // nodes may still wait in the window's queue, and the receiver drops them on a sent removal
    // instead of reading a freed record later.
    const bool announce = notify && list < LIST_REPORT_COUNT;
    while (ListNode* node = ListTail[list]) {
        if (announce)
            NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, list), 0,
                       reinterpret_cast<LPARAM>(&node->record));
        ListTail[list] = node->previous;
        if (node->index && list < LIST_REPORT_COUNT)
            node->index->nodes[list] = nullptr;
        FreeListNode(node);
    }
    ListHead[list] = nullptr;
    FolderEntries[list].Clear();
    if (shared)
        UnlockDatabase();
    return 0;
}

int CBackupEngine::ResetPendingForLog(int log)
{
    if (!LockDatabase())
        return 1;
    ListNode* node = ListTail[LIST_ACTIVITY];
    while (node) {
        ListNode* previous = node->previous;
        BackupRecord& record = node->record;
        const LPARAM item = reinterpret_cast<LPARAM>(&record);
        if (record.flags & RF_FREE) {
            if (log) {
                record.flags |= RF_LOGGED;
                Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, item);
            }
        } else if (record.flags & RF_BACKED_UP) {
            NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, item);
            UnlinkNode(node, LIST_ACTIVITY);
        } else {
            // Merged but not stored yet: the change becomes a report again, bound to no record.
            if (node->index)
                node->index->nodes[LIST_ACTIVITY] = nullptr;
            node->index = nullptr;
            record.versionStart = record.lastBackup;
            record.contentChecksum = 0;
            record.currentSlot = 0;
            record.versionCount = 0;
            record.sizeKB = 0;
            record.attributes = 0;
            record.flags = RF_FREE | RF_LOGGED;
            if (log) {
                Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, item);
            } else {
                NotifySync(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0,
                           item);
                record.flags &= static_cast<uint16_t>(~RF_LOGGED);
            }
        }
        node = previous;
    }
    CountPending();
    UnlockDatabase();
    return 0;
}

int CBackupEngine::WithdrawLoggedEntries()
{
    if (!LockDatabase())
        return 1;
    for (ListNode* node = ListTail[LIST_ACTIVITY]; node; node = node->previous) {
        if (node->record.flags & (RF_FREE | RF_LOGGED)) {
            node->record.flags &= static_cast<uint16_t>(~RF_LOGGED);
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0,
                   reinterpret_cast<LPARAM>(&node->record));
        }
    }
    CountPending();
    UnlockDatabase();
    return 0;
}
