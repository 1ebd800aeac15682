// Folder browsing, similar-name search and the Restore Wizard's tree: the shown folder, the
// searched name, and the signals that empty their lists. Its operations are still to come; the
// lists already keep the shown folder and the similar-name results up to date from it.
//
// Guards: BrowseMutex guards the shown folder and its copies handed out to the user interface.
// BrowseActive and ContentsScanRunning are read without it. The worker empties the lists when
// the user-interface thread sets a clearing event.
#pragma once

#include <windows.h>

#include <atomic>

#include "BackupRecord.h"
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
    std::atomic<LONG> ContentsScanRunning = 0;
    ListNode* SelectedCursor = nullptr;
};
