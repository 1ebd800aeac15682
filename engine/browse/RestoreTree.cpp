// The Restore Wizard's tree: LIST_TREE_FILES holds a copy of every live record with its
// selection state and chosen version, LIST_TREE_FOLDERS one summing entry per folder, drive and
// server. The scan builds both, a contents scan lists one folder's children, and a toggle
// changes a selection down through a folder and up through its ancestors. Everything reports
// to the window given with the request.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

namespace {

constexpr uint16_t kSelectionFlags = RF_SELECTED | RF_PARTLY_SELECTED;


uint16_t SelectionOf(const BackupRecord& record)
{
    return record.flags & kSelectionFlags;
}

void SetSelection(BackupRecord* record, uint16_t state)
{
    record->flags = static_cast<uint16_t>((record->flags & ~kSelectionFlags) | state);
}

// Where a path's leading part ends that no cut may reach into: the two backslashes that open
// a network path.
uint32_t UncutLead(const WCHAR* path)
{
    return path[0] == L'\\' && path[1] == L'\\' ? 2 : 0;
}

// A drive entry ("C:") or a server entry ("\\srv"): no backslash outside the lead.
bool IsTopLevelEntry(const BackupRecord& record)
{
    return !wcschr(record.path + UncutLead(record.path), L'\\');
}

int AddToTree(CBackupEngine& engine, BackupRecord* record, DWORD, void*)
{
    SetSelection(record, 0);
    record->reserved[0] = record->reserved[1] = record->reserved[2] = record->reserved[3] = 0;
    if (!engine.CreateNode(LIST_TREE_FILES, record))
        return 1;
    return engine.AddTreeAncestors(record);
}

}  // namespace

int CBackupEngine::AddTreeAncestors(const BackupRecord* record)
{
    // The ancestors from the top down end at the record's backslashes outside the lead. Records
    // of one folder mostly lie together, so the levels the last record's path shares are taken
    // from its ancestors without a look-up; only deeper ones are looked for (or made).
    const WCHAR* path = record->path;
    const uint32_t lead = UncutLead(path);
    DWORD depth = 0;
    bool reused = true;
    uint32_t from = 0;
    ListNode* parent = nullptr;
    for (uint32_t at = lead; at < record->length; ++at) {
        if (path[at] != L'\\')
            continue;
        ListNode* level = nullptr;
        if (reused && depth < TreeAncestorCount) {
            ListNode* known = TreeAncestors[depth];
            if (known->record.length == at && SamePathPrefix(known->record.path + from, path + from, at - from))
                level = known;
        }
        if (level) {
            SumIntoFolderEntry(&level->record, record);
        } else {
            reused = false;
            uint32_t identifier = 0;
            if (PathPrefixId(path, at, &identifier))
                return 1;
            ListNode* created = nullptr;
            if (AddFolderEntry(path, at, record, LIST_TREE_FOLDERS, identifier, 1, &level, &created))
                return 1;
            if (created) {
                SetSelection(&created->record, 0);
                level = created;
                Notify(TreeWindow, WM_ENGINE_TREE_NODE_FOUND, parent ? static_cast<WPARAM>(ItemOf(parent)) : 0,
                       ItemOf(created));
            }
            if (TreeAncestors.Ensure((depth + 1) * sizeof(ListNode*))) {
                PostOutOfMemory();
                return 1;
            }
            TreeAncestors[depth] = level;
        }
        parent = level;
        ++depth;
        from = at;
    }
    TreeAncestorCount = depth;
    return 0;
}

int CBackupEngine::ScanTree(HWND window)
{
    DWORD total = 0;
    if (DatabaseDataSize(&total))
        return 1;
    ClearList(LIST_TREE_FOLDERS, false);
    ClearList(LIST_TREE_FILES, false);
    SelectedCursor = nullptr;
    TreeListed = TreeListing::Nothing;
    TreeWindow = window;
    TreeAncestorCount = 0;
    Notify(window, WM_ENGINE_OP_STARTED, OP_READ_FOLDER, static_cast<LPARAM>(total));
    WalkOutcome outcome;
    WalkLiveRecordsReadOnly(OP_READ_FOLDER, total, LIST_TREE_FOLDERS, &AddToTree, &outcome, window);
    TreeAncestorCount = 0;
    Notify(window, WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, static_cast<LPARAM>(total));
    return outcome.stepFailed ? 1 : 0;
}

void CBackupEngine::NoteTreeListing(const BackupRecord* folder)
{
    TreeListed = TreeListing::TopLevel;
    if (!folder)
        return;
    // Without the copy no file counts as listed: the states of all of them are announced.
    TreeListed = TreeListing::Nothing;
    const DWORD size = RecordSize(folder);
    if (TreeListedFolder.Ensure(size)) {
        PostOutOfMemory();
        return;
    }
    memcpy(TreeListedFolder.data, folder, size);
    TreeListed = TreeListing::Folder;
}

bool CBackupEngine::FileMayBeListed(const BackupRecord* file)
{
    switch (TreeListed) {
    case TreeListing::TopLevel:
        return false;  // drives and servers only
    case TreeListing::Folder:
        return PathUnder(TreeListedFolder.data, file, 0, nullptr) == 1;
    default:
        return true;
    }
}

int CBackupEngine::ScanTreeContents(HWND window, const BackupRecord* folder)
{
    ContentsScanRunning.exchange(1);
    NoteTreeListing(folder);
    Notify(window, WM_ENGINE_OP_STARTED, OP_SCAN_TREE_CONTENTS, 0);
    const int lists[] = {LIST_TREE_FOLDERS, LIST_TREE_FILES};
    for (int list : lists) {
        if (list == LIST_TREE_FILES && !folder)
            break;  // the top level holds only drives and servers
        for (ListNode* node = ListHead[list]; node && AbortCounter == 0; node = node->next) {
            const bool child = folder ? PathUnder(folder, &node->record, 0, nullptr) == 1
                                      : IsTopLevelEntry(node->record);
            if (child)
                Notify(window, WM_ENGINE_TREE_ITEM_FOUND, 0, ItemOf(node));
        }
    }
    Notify(window, WM_ENGINE_OP_FINISHED, OP_SCAN_TREE_CONTENTS, 0);
    ContentsScanRunning.exchange(0);
    return 0;
}

BackupRecord* CBackupEngine::FindTreeFolder(const WCHAR* path, uint32_t length)
{
    uint32_t identifier = 0;
    if (PathPrefixId(path, length, &identifier))
        return nullptr;
    ListNode* node = FindFolderEntry(LIST_TREE_FOLDERS, identifier, path, length);
    return node ? &node->record : nullptr;
}

BackupRecord* CBackupEngine::FindTreeFolder(const WCHAR* path)
{
    return FindTreeFolder(path, static_cast<uint32_t>(wcslen(path)));
}

int CBackupEngine::ChildrenState(const BackupRecord* folder)
{
    int state = -1;
    for (ListNode* node = ListHead[LIST_TREE_FILES]; node; node = node->next) {
        if (!PathUnder(folder, &node->record, 1, nullptr))
            continue;
        const int own = SelectionOf(node->record);
        if (state == -1)
            state = own;
        else if (own != state)
            return RF_PARTLY_SELECTED;
    }
    return state;
}

void CBackupEngine::SetSubtreeState(HWND window, const BackupRecord* folder, uint16_t state, int allDepths)
{
    // Every folder entry is a node of the page's tree and hears of its state. Of the files only
    // those of the last listing can be rows of its list; the others show their state when a
    // later listing announces them. A message for each would be dropped by the page, and at one
    // for each of tens of thousands of files the window's queue would overflow.
    for (int list : {static_cast<int>(LIST_TREE_FILES), static_cast<int>(LIST_TREE_FOLDERS)}) {
        for (ListNode* node = ListHead[list]; node; node = node->next) {
            if (!PathUnder(folder, &node->record, allDepths, nullptr))
                continue;
            SetSelection(&node->record, state);
            if (list == LIST_TREE_FOLDERS || FileMayBeListed(&node->record))
                Notify(window, WM_ENGINE_TREE_ITEM_STATE, 0, ItemOf(node));
        }
    }
}

void CBackupEngine::PropagateUp(HWND window, BackupRecord* folder, uint16_t state)
{
    while (folder) {
        if (SelectionOf(*folder) == state)
            return;
        SetSelection(folder, state);
        Notify(window, WM_ENGINE_TREE_ITEM_STATE, 0, reinterpret_cast<LPARAM>(folder));
        const uint32_t parent = ParentPathLength(folder->path, folder->length);
        if (!parent)
            return;
        folder = FindTreeFolder(folder->path, parent);
        if (folder) {
            const int below = ChildrenState(folder);
            if (below != -1 && below != state)
                state = RF_PARTLY_SELECTED;
        }
    }
}

int CBackupEngine::ToggleItem(HWND window, const BackupRecord* record)
{
    const bool isFolder = (record->flags & RF_DIRECTORY) != 0;
    // The path decides as well as the identifier: a file whose identifier collides with the
    // toggled one's is never changed with it.
    ListNode* node = isFolder ? FindFolderEntry(LIST_TREE_FOLDERS, record->identifier, record->path, record->length)
                              : FindPathNode(LIST_TREE_FILES, record->identifier, record->path, record->length);
    if (!node)
        return 1;
    // The caller's copy says what the user saw: a toggle queued behind another goes from that.
    const uint16_t state = (record->flags & RF_SELECTED) ? 0 : RF_SELECTED;
    SetSelection(&node->record, state);
    Notify(window, WM_ENGINE_TREE_ITEM_STATE, 0, ItemOf(node));
    if (isFolder)
        SetSubtreeState(window, &node->record, state, 1);

    const uint32_t parentLength = ParentPathLength(node->record.path, node->record.length);
    if (!parentLength)
        return 0;
    BackupRecord* parent = FindTreeFolder(node->record.path, parentLength);
    if (!parent)
        return 0;
    const int below = ChildrenState(parent);
    PropagateUp(window, parent, below != -1 && below != state ? uint16_t{RF_PARTLY_SELECTED} : state);
    return 0;
}
