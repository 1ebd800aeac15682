// What the Restore Wizard reads back from the tree between its operations: whether and how many
// files are selected, the walk over them, the version chosen for each, and the folder that they
// all lie in. Called on the user-interface thread while the worker runs no tree operation.
#include "BackupEngine.h"

#include <cstring>

namespace {

bool Selected(const ListNode* node)
{
    return (node->record.flags & (RF_SELECTED | RF_PARTLY_SELECTED)) != 0;
}

}  // namespace

uint32_t TreeChosenVersion(const BackupRecord& record)
{
    uint32_t version = 0;
    memcpy(&version, record.reserved, sizeof(version));
    return version;
}

void SetTreeChosenVersion(BackupRecord* record, uint32_t version)
{
    memcpy(record->reserved, &version, sizeof(version));
}

int CBackupEngine::CheckSelectedVersions(int* several)
{
    *several = 0;
    for (const ListNode* node = ListHead[LIST_TREE_FILES]; node; node = node->next) {
        if (Selected(node) && node->record.versionCount > 1) {
            *several = 1;
            break;
        }
    }
    return 0;
}

int CBackupEngine::CountSelected(DWORD* count)
{
    *count = 0;
    for (const ListNode* node = ListHead[LIST_TREE_FILES]; node; node = node->next)
        if (Selected(node))
            ++*count;
    return 0;
}

int CBackupEngine::FindNextSelected(const BackupRecord** record)
{
    ListNode* node = ListHead[LIST_TREE_FILES];
    if (*record) {
        if (!SelectedCursor)
            return 0;  // the walk has ended
        node = SelectedCursor->next;
    }
    *record = nullptr;
    while (node && !Selected(node))
        node = node->next;
    SelectedCursor = node;
    if (node)
        *record = &node->record;
    return 0;
}

int CBackupEngine::SetChosenVersion(const BackupRecord* record, DWORD version)
{
    if (!record) {
        for (ListNode* node = ListHead[LIST_TREE_FILES]; node; node = node->next)
            if (Selected(node))
                SetTreeChosenVersion(&node->record, version);
        return 0;
    }
    if (version >= record->versionCount)
        return 1;
    // The version walk hands back the record FindNextSelected found: its node needs no search.
    ListNode* node = SelectedCursor && &SelectedCursor->record == record
                         ? SelectedCursor
                         : FindPathNode(LIST_TREE_FILES, record->identifier, record->path, record->length);
    if (!node)
        return 1;
    SetTreeChosenVersion(&node->record, version);
    return 0;
}

int CBackupEngine::CommonFolderPrefix(DWORD* length)
{
    *length = 0;
    const BackupRecord* reference = nullptr;
    DWORD common = 0;
    for (const ListNode* node = ListHead[LIST_TREE_FILES]; node; node = node->next) {
        if (!Selected(node))
            continue;
        const BackupRecord& record = node->record;
        if (!reference) {
            reference = &record;
            common = record.length;
            while (common > 0 && record.path[common - 1] != L'\\')
                --common;
        } else {
            DWORD same = 0;
            const DWORD limit = common < record.length ? common : record.length;
            while (same < limit && SamePathPrefix(reference->path + same, record.path + same, 1))
                ++same;
            while (same > 0 && reference->path[same - 1] != L'\\')
                --same;
            common = same;
        }
        if (common == 0)
            break;
    }
    *length = common;
    return 0;
}
