// Folder browsing, similar-name search and the Restore Wizard's tree: the shown folder, the
// searched name, and the signals that empty their lists. Records created while a folder or a
// search is shown join its list from this state.
//
// Guards: BrowseMutex guards the shown folder, its parent, the flags beside them and the copies
// handed out to the user interface; only the worker writes them, so it reads them without the
// mutex. BrowseActive (interlocked) and ContentsScanRunning are read without it; the similar
// state belongs to the worker alone. The worker empties the lists when
// the user-interface thread sets a clearing event.
#pragma once

#include <windows.h>

#include <atomic>

#include "BackupRecord.h"
#include "EngineTypes.h"
#include "ownership/GrowingBuffer.h"
#include "ownership/OwnedHandle.h"

struct ListNode;

// The version the Restore Wizard chose for a tree file (0 the latest): the first 32-bit word of
// the record's reserved bytes, which the database file keeps zero.
uint32_t TreeChosenVersion(const BackupRecord& record);
void SetTreeChosenVersion(BackupRecord* record, uint32_t version);

struct EngineBrowsePart {
    OwnedHandle BrowseMutex;
    // Manual reset: empty LIST_SIMILAR, LIST_BACKED_UP, and the tree lists.
    OwnedHandle ClearSimilarEvent;
    OwnedHandle ClearBrowseEvent;
    OwnedHandle ClearTreeEvent;
    std::atomic<LONG> BrowseActive = 0;
    int BrowseAllDepths = 0;
    int BrowseTopLevel = 1;
    int BrowseNoParent = 1;
    GrowingBufferOf<BackupRecord> BrowseFolder;
    GrowingBufferOf<BackupRecord> BrowseParent;
    GrowingBufferOf<BackupRecord> BrowseFolderCopy;  // handed out to the user interface
    GrowingBufferOf<BackupRecord> BrowseParentCopy;
    int SimilarActive = 0;
    GrowingBufferOf<BackupRecord> SimilarRecord;
    const WCHAR* SimilarName = nullptr;       // inside SimilarRecord's path
    const WCHAR* SimilarExtension = nullptr;  // inside SimilarRecord's path, or ""
    GrowingBufferOf<WCHAR> SimilarPathBuffer;
    // The list a running folder read or search sums folder entries into, and the entry it
    // summed into last (worker only; none outside such a walk, as the list may lose the node
    // afterwards).
    int SummingList = LIST_NONE;
    ListNode* RecentFolderEntry = nullptr;
    // During a folder search's walk: the parent folder of the record summed last and the
    // similar ancestor entries it was summed into; a record of the same folder is summed into
    // them without testing its ancestors again (worker only, valid only inside the walk).
    bool SimilarMemoValid = false;
    uint32_t SimilarMemoLength = 0;
    GrowingBufferOf<WCHAR> SimilarMemoPath;
    GrowingBufferOf<ListNode*> SimilarMemoNodes;
    DWORD SimilarMemoCount = 0;
    // Restore Wizard tree: set while OP_SCAN_TREE_CONTENTS runs; the node FindNextSelected
    // found last (none: its walk ended); during a tree scan, the window it reports to and the
    // folder entries of the last record's ancestors, top down (worker only).
    std::atomic<LONG> ContentsScanRunning = 0;
    ListNode* SelectedCursor = nullptr;
    HWND TreeWindow = nullptr;
    GrowingBufferOf<ListNode*> TreeAncestors;
    DWORD TreeAncestorCount = 0;
    // What the last contents scan since the tree scan listed (worker only): nothing yet, the
    // drives and servers, or the children of TreeListedFolder. Only the files it listed can be
    // rows of the selection page's list.
    enum class TreeListing { Nothing, TopLevel, Folder };
    TreeListing TreeListed = TreeListing::Nothing;
    GrowingBufferOf<BackupRecord> TreeListedFolder;
};
