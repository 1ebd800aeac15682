// OP_RESTORE_SELECTED: the Restore Wizard's selection, each file in its chosen version, to its
// original place or below a chosen folder; afterwards the tree is gone.
#include "BackupEngine.h"

int CBackupEngine::RestoreSelected(const WCHAR* destination)
{
    DWORD count = 0;
    (void)CountSelected(&count);
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_RESTORE_SELECTED, static_cast<LPARAM>(count));
    // Into a chosen folder the files keep their paths below the folder they all share.
    DWORD prefixLength = 0;
    if (destination && count)
        (void)CommonFolderPrefix(&prefixLength);
    DWORD handled = 0;
    for (ListNode* node = ListHead[LIST_TREE_FILES]; node && AbortCounter == 0; node = node->next) {
        const BackupRecord& copy = node->record;
        if (!(copy.flags & (RF_SELECTED | RF_PARTLY_SELECTED)))
            continue;
        Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_RESTORE_SELECTED, static_cast<LPARAM>(handled++));
        // The tree holds the records as the scan found them; a batch may have stored a newer
        // version since, or the record may be gone. Only the chosen version is taken from the
        // copy: RestoreVersion reads the file's current record at its entry and acts on that,
        // so a record written back keeps its newest slot and count.
        IndexEntry* entry = *FindIndexEntry(&copy);
        const uint32_t version = TreeChosenVersion(copy);
        if (!entry || version >= entry->versionCount)
            continue;
        (void)RestoreVersion(&copy, version, entry->recordOffset, prefixLength, destination);
    }
    ClearList(LIST_TREE_FILES, false);
    ClearList(LIST_TREE_FOLDERS, false);
    SelectedCursor = nullptr;
    TreeListed = TreeListing::Nothing;
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_RESTORE_SELECTED, static_cast<LPARAM>(count));
    return 0;
}
