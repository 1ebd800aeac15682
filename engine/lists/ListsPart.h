// The engine's six lists and the lock of the one that two threads share.
//
// Guards: DatabaseLock guards LIST_ACTIVITY (the driver-report thread appends to it while the
// worker merges and trims it) and the pending count. Lists 1 to 5 and the merge buffer belong to
// the worker alone. The user-interface thread takes the lock only in Shutdown, after the engine
// threads have ended.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BackupRecord.h"
#include "EngineTypes.h"
#include "lists/FolderEntryIndex.h"
#include "ownership/GrowingBuffer.h"

// One node of an engine list: a heap block sized for exactly its record's path.
struct ListNode {
    ListNode* next;       // towards the tail, none at the tail
    ListNode* previous;   // towards the head, none at the head
    IndexEntry* index;    // the record's index entry (lists 0 to 3, live records only), or none
    BackupRecord record;  // fixed part, then the path and its zero
};

// Allocates a node for a path of pathLength characters (links and index empty, record not
// filled), or none when out of memory; FreeListNode gives it back.
ListNode* AllocateListNode(uint32_t pathLength);
void FreeListNode(ListNode* node);
// Test builds: while on, a freed node is overwritten with 0xDD bytes and its block never given
// back, so a record used after its removal shows as such instead of as a reused block.
void SetFreedNodePoisoning(bool on);
constexpr BYTE FREED_NODE_POISON = 0xDD;

// The item of a node as the list messages carry it: its record.
inline LPARAM ItemOf(ListNode* node)
{
    return reinterpret_cast<LPARAM>(&node->record);
}

// Adds a record's figures to a folder entry that stands for it: the newest last backup, the
// largest version count, the record's slot, the KB sum and the compressed and encrypted flags.
void SumIntoFolderEntry(BackupRecord* folder, const BackupRecord* record);

struct EngineListsPart {
    // A re-entrant lock within the process: a kernel mutex would cost a trip to the system on
    // every list step of every file, and nothing outside the process ever waits for it.
    CRITICAL_SECTION DatabaseLock;
    bool DatabaseLockReady = false;
    ListNode* ListHead[LIST_COUNT] = {};
    ListNode* ListTail[LIST_COUNT] = {};
    GrowingBufferOf<BYTE> MergeBuffer;  // ClearActivity's copy of a record
    // The folder entries of the lists that hold them (FolderEntryIndexed), by path.
    FolderEntryIndex FolderEntries[LIST_COUNT];

    // For tests that look at a list: its first node, none when the list is empty.
    const ListNode* FirstNode(int list) const { return ListHead[list]; }
};

// The lists whose folder entries are found through EngineListsPart::FolderEntries.
constexpr bool FolderEntryIndexed(int list)
{
    return list == LIST_BACKED_UP || list == LIST_SIMILAR || list == LIST_TREE_FOLDERS;
}
