// OP_RESTORE: a version of one file, of a folder or of every file, back to its original place
// or below a chosen folder.
#include "BackupEngine.h"
#include "FileLookup.h"

#include <cstring>
#include <cwchar>

namespace {

bool IsSeparator(WCHAR c)
{
    return c == L'\\' || c == L'/';
}

// The part of a restore target below the chosen folder must stay below it: every component
// non-empty, none made of dots and blanks only (the system reads "..." as a way up), none with
// a drive or stream colon.
bool StaysBelow(const WCHAR* tail)
{
    if (!*tail)
        return false;
    const WCHAR* component = tail;
    for (const WCHAR* at = tail;; ++at) {
        if (*at && !IsSeparator(*at)) {
            if (*at == L':')
                return false;
            continue;
        }
        bool onlyDots = true;
        for (const WCHAR* c = component; c < at; ++c)
            if (*c != L'.' && *c != L' ')
                onlyDots = false;
        if (at == component || onlyDots)
            return false;
        if (!*at)
            return true;
        component = at + 1;
    }
}

struct RestoreChoice {
    DWORD version;
    DWORD prefixLength;
    const WCHAR* destination;
};

}  // namespace

const WCHAR* CBackupEngine::RestoreTargetPath(const WCHAR* path, DWORD prefixLength, const WCHAR* destination,
                                              const WCHAR** refused)
{
    if (refused)
        *refused = nullptr;
    if (!destination)
        return path;
    const size_t length = wcslen(path);
    if (prefixLength >= length) {
        if (refused)
            *refused = path;
        return nullptr;
    }
    WCHAR drive[2] = {};
    const WCHAR* lead = L"";
    const WCHAR* rest;
    if (prefixLength > 0) {
        rest = path + prefixLength;
    } else if (length >= 2 && path[1] == L':') {
        drive[0] = path[0];  // C:\Docs\a.txt goes to <destination>C\Docs\a.txt
        lead = drive;
        rest = path + 2;
    } else if (length >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        lead = L"_";  // \\srv\pub\x.doc goes to <destination>_srv\pub\x.doc
        rest = path + 2;
    } else {
        rest = path;
    }
    const size_t leadLength = wcslen(lead);
    // The rest begins a new component of the destination.
    while (!leadLength && IsSeparator(*rest))
        ++rest;
    const size_t destinationLength = wcslen(destination);
    const bool needSeparator = destinationLength && !IsSeparator(destination[destinationLength - 1]);
    const size_t chars = destinationLength + (needSeparator ? 1 : 0) + leadLength + wcslen(rest) + 1;
    if (chars * sizeof(WCHAR) > 0x7FFFFFFF || RestoreTarget.Ensure(static_cast<DWORD>(chars * sizeof(WCHAR)))) {
        PostOutOfMemory();
        return nullptr;
    }
    WCHAR* out = static_cast<WCHAR*>(RestoreTarget.data);
    WCHAR* at = out;
    wmemcpy(at, destination, destinationLength);
    at += destinationLength;
    if (needSeparator)
        *at++ = L'\\';
    WCHAR* tail = at;
    wmemcpy(at, lead, leadLength);
    at += leadLength;
    wcscpy(at, rest);
    if (StaysBelow(tail))
        return out;
    if (refused)
        *refused = out;
    return nullptr;
}

int CBackupEngine::RestoreVersion(const BackupRecord* record, DWORD version, DWORD offset,
                                  DWORD prefixLength, const WCHAR* destination)
{
    if (Settings.MaxVersions <= 0)
        return 1;
    // Act on the file's record as it is now, whoever handed this one in.
    DWORD length = 0;
    const BackupRecord* read = ReadRecord(offset, &length);
    if (!read || (read->flags & RF_FREE) || read->identifier != record->identifier ||
        !SamePath(read->path, read->length, record->path, record->length))
        return 1;
    // (record may lie in CurrentRecord itself: it is not used after this copy)
    if (CurrentRecord.Ensure(length)) {
        PostOutOfMemory();
        return 1;
    }
    memcpy(CurrentRecord.data, read, length);
    BackupRecord* current = static_cast<BackupRecord*>(CurrentRecord.data);
    if (version >= current->versionCount)
        return 1;

    const WCHAR* source = StoragePath(current->path, VersionSlot(current, version), StoragePathBuffer::Engine);
    if (!source)
        return 1;
    const WCHAR* refused = nullptr;
    const WCHAR* target = RestoreTargetPath(current->path, prefixLength, destination, &refused);
    if (!target) {
        // A file asked for and not written is said so, as any target that cannot be written.
        if (refused)
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(refused));
        return 1;
    }
    // (the extraction makes the target's missing folders once it is sure to write it)
    // The latest version's content checksum is known, so a damaged copy of it (also a verbatim
    // one, which has no trailer) never replaces the file.
    if (ExtractStoredFile(source, target, 0, 1, version == 0 ? &current->contentChecksum : nullptr))
        return 1;

    // Only a restore to the original place changes what the record says about the original: a
    // copy elsewhere leaves a pending change pending and a deleted original deleted.
    if (destination)
        return 0;
    const uint16_t settled = RF_DEFERRED | RF_NOT_MATCHING | RF_ORIGINAL_DELETED;
    if ((current->flags & RF_BACKED_UP) && !(current->flags & settled))
        return 0;
    IndexEntry* entry = *FindIndexEntry(current);
    if (!entry || entry->recordOffset != offset)
        return 1;
    if (!(current->flags & RF_BACKED_UP)) {
        // The record's last backup is the time of its latest stored version again, as when a
        // pending change is settled.
        const WCHAR* latest = StoragePath(current->path, current->currentSlot, StoragePathBuffer::Engine);
        WIN32_FILE_ATTRIBUTE_DATA found;
        if (latest && LookUpFile(latest, &found)) {
            current->lastBackup = found.ftLastWriteTime;
            entry->lastBackup = found.ftLastWriteTime;
        }
    }
    current->flags = static_cast<uint16_t>((current->flags & ~settled) | RF_BACKED_UP);
    UpdateLists(entry, LIST_NONE, current);
    return WriteRecord(current, offset, DatabaseFile) == offset ? 0 : 1;
}

int CBackupEngine::RestoreItems(const BackupRecord* record, INT_PTR version, INT_PTR prefixLength,
                                const WCHAR* destination)
{
    // Values out of range select nothing (no version has such a number, no path is that long).
    auto clamp = [](INT_PTR value) {
        return value < 0 || static_cast<unsigned long long>(value) > 0xFFFFFFFFull ? 0xFFFFFFFFu
                                                                                : static_cast<DWORD>(value);
    };
    RestoreChoice choice{clamp(version), clamp(prefixLength), destination};
    return WalkDatabase(OP_RESTORE, record,
                        [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void* context) {
                            const RestoreChoice* wanted = static_cast<const RestoreChoice*>(context);
                            if (wanted->version >= current->versionCount)
                                return 0;
                            return engine.RestoreVersion(current, wanted->version, offset,
                                                         wanted->prefixLength, wanted->destination);
                        },
                        &choice);
}
