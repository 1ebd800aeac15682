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
    std::atomic<LONG> ContentsScanRunning = 0;
    ListNode* SelectedCursor = nullptr;
};
