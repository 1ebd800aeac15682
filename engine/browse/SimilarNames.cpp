// The similar-name test of a running similar-name search, which records created while the
// search is shown also pass through: a file resembles the searched file when it has the same
// name elsewhere or the same extension in the same folder; folders resemble folders alike.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

namespace {

// The name of a path: what follows its last backslash, or the whole path.
const WCHAR* NameOf(const WCHAR* path, uint32_t length)
{
    for (uint32_t i = length; i > 0; --i)
        if (path[i - 1] == L'\\')
            return path + i;
    return path;
}

// The extension of a name: what follows its last ".", or the empty text at its end.
const WCHAR* ExtensionOf(const WCHAR* name, uint32_t length)
{
    for (uint32_t i = length; i > 0; --i)
        if (name[i - 1] == L'.')
            return name + i;
    return name + length;
}

uint32_t CharsBetween(const WCHAR* from, const WCHAR* to)
{
    return static_cast<uint32_t>(to - from);
}

int AddSimilarRecord(CBackupEngine& engine, BackupRecord* record, DWORD, void*)
{
    return engine.AddIfSimilar(record, 1);
}

}  // namespace

int CBackupEngine::IsSimilarName(const WCHAR* path, int folderMode)
{
    if (!SimilarActive || !SimilarRecord || !SimilarName || !SimilarExtension)
        return 0;
    const BackupRecord& searched = *SimilarRecord;
    const bool searchedFolder = (searched.flags & RF_DIRECTORY) != 0;
    if (searchedFolder != (folderMode != 0))
        return 0;
    const uint32_t length = static_cast<uint32_t>(wcslen(path));
    if (SamePath(path, length, searched.path, searched.length))
        return 0;

    const WCHAR* searchedEnd = searched.path + searched.length;
    const WCHAR* name = NameOf(path, length);
    const uint32_t nameLength = CharsBetween(name, path + length);
    if (SamePath(name, nameLength, SimilarName, CharsBetween(SimilarName, searchedEnd)))
        return 1;
    // Same folder and same extension.
    const uint32_t folderLength = CharsBetween(path, name);
    if (folderLength != CharsBetween(searched.path, SimilarName))
        return 0;
    const WCHAR* extension = ExtensionOf(name, nameLength);
    if (!SamePath(extension, CharsBetween(extension, path + length), SimilarExtension,
                  CharsBetween(SimilarExtension, searchedEnd)))
        return 0;
    return SamePath(path, folderLength, searched.path, folderLength) ? 1 : 0;
}

int CBackupEngine::AddIfSimilar(const BackupRecord* record, int aggregate)
{
    if (!SimilarActive || !SimilarRecord)
        return 0;
    if (!(SimilarRecord->flags & RF_DIRECTORY)) {
        if (!IsSimilarName(record->path, 0))
            return 0;
        ListNode* node = CreateNode(LIST_SIMILAR, record);
        if (!node)
            return 1;
        Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR), 0,
               ItemOf(node));
        return 0;
    }

    // A folder search: every ancestor folder of the record, from its parent up to the drive or
    // server entry, is tested once.
    if (AncestorBuffer.Ensure(2u * record->length + 2)) {
        PostOutOfMemory();
        return 1;
    }
    WCHAR* ancestor = static_cast<WCHAR*>(AncestorBuffer.data);
    wmemcpy(ancestor, record->path, record->length + 1u);
    const uint32_t keep = record->path[0] == L'\\' && record->path[1] == L'\\' ? 2 : 0;
    uint32_t length = record->length;
    // The search's own walk: a record in the folder of the one before has the same ancestors.
    const bool memo = aggregate && SummingList == LIST_SIMILAR;
    if (memo && SumIntoRememberedAncestors(record))
        return 0;
    if (memo && RememberAncestorsOf(record))
        return 1;
    for (;;) {
        uint32_t cut = length;
        while (cut > keep && ancestor[cut - 1] != L'\\')
            --cut;
        if (cut <= keep)
            break;  // no backslash left outside the two that open a network path
        length = cut - 1;
        ancestor[length] = 0;
        if (!IsSimilarName(ancestor, 1))
            continue;
        uint32_t identifier = 0;
        if (PathPrefixId(ancestor, length, &identifier))
            return 1;
        ListNode* existing = nullptr;
        ListNode* created = nullptr;
        if (AddFolderEntry(ancestor, length, record, LIST_SIMILAR, identifier, aggregate,
                           &existing, &created))
            return 1;
        if (memo && RememberAncestor(existing ? existing : created))
            return 1;
        // A search announces its folder entries at its end, with their figures complete; a
        // record joining a shown search is announced now.
        if (created && !aggregate)
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR), 0,
                   ItemOf(created));
    }
    return 0;
}

bool CBackupEngine::SumIntoRememberedAncestors(const BackupRecord* record)
{
    const uint32_t parent = ParentPathLength(record->path, record->length);
    if (!SimilarMemoValid || parent != SimilarMemoLength ||
        !SamePathPrefix(SimilarMemoPath.data, record->path, parent))
        return false;
    for (DWORD i = 0; i < SimilarMemoCount; ++i)
        SumIntoFolderEntry(&SimilarMemoNodes[i]->record, record);
    return true;
}

int CBackupEngine::RememberAncestorsOf(const BackupRecord* record)
{
    SimilarMemoValid = false;
    SimilarMemoCount = 0;
    const uint32_t parent = ParentPathLength(record->path, record->length);
    if (SimilarMemoPath.Ensure(2u * parent + 2)) {
        PostOutOfMemory();
        return 1;
    }
    wmemcpy(SimilarMemoPath.data, record->path, parent);
    SimilarMemoPath[parent] = 0;
    SimilarMemoLength = parent;
    SimilarMemoValid = true;
    return 0;
}

int CBackupEngine::RememberAncestor(ListNode* entry)
{
    if (SimilarMemoNodes.Ensure((SimilarMemoCount + 1) * sizeof(ListNode*))) {
        SimilarMemoValid = false;
        PostOutOfMemory();
        return 1;
    }
    SimilarMemoNodes[SimilarMemoCount++] = entry;
    return 0;
}

int CBackupEngine::FindSimilarFiles(const BackupRecord* record)
{
    // The results shown before are replaced without removals: the window asked for the refill.
    ClearList(LIST_SIMILAR, false);
    SimilarActive = 0;
    const DWORD size = RecordSize(record);
    if (SimilarRecord.Ensure(size)) {
        PostOutOfMemory();
        return 1;
    }
    memcpy(SimilarRecord.data, record, size);
    const WCHAR* path = SimilarRecord->path;
    SimilarName = NameOf(path, SimilarRecord->length);
    SimilarExtension = ExtensionOf(SimilarName, CharsBetween(SimilarName, path + SimilarRecord->length));
    SimilarActive = 1;

    DWORD total = 0;
    if (DatabaseDataSize(&total))
        return 1;
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_FIND_SIMILAR, static_cast<LPARAM>(total));
    WalkOutcome outcome;
    SimilarMemoValid = false;
    WalkLiveRecordsReadOnly(OP_FIND_SIMILAR, total, LIST_SIMILAR, &AddSimilarRecord, &outcome);
    SimilarMemoValid = false;
    // The folders found are announced once, with the figures of everything below them.
    for (ListNode* node = ListHead[LIST_SIMILAR]; node; node = node->next)
        if (node->record.flags & RF_DIRECTORY)
            Notify(NotifyWindow, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR), 0, ItemOf(node));
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_FIND_SIMILAR, static_cast<LPARAM>(total));
    return 0;
}
