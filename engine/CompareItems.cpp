// OP_COMPARE: do the originals still exist, and (with contents) do they equal their latest
// stored version?
#include "BackupEngine.h"
#include "FileWrappers.h"
#include "OriginalPresence.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD COMPARE_BLOCK_SIZE = 0x10000;

enum ContentResult : int { CONTENT_MATCH = 0, CONTENT_MISMATCH = 1, CONTENT_FAILED = 2 };

bool ReadBlock(HANDLE file, BYTE* into, DWORD* got)
{
    *got = 0;
    return ReadFile(file, into, COMPARE_BLOCK_SIZE, got, nullptr) != 0;
}

}  // namespace

int CBackupEngine::CompareWithOriginal(BackupRecord* record, DWORD offset, int compareContents)
{
    IndexEntry* entry = *FindIndexEntry(record);
    if (!entry)
        return 1;
    bool changed = false;

    if (GetFileAttributesX(record->path) == INVALID_FILE_ATTRIBUTES) {
        // An original on a drive or share that is out of reach is not deleted: nothing is
        // known about it, so its flags stay.
        if (!LookupSaysGone(record->path, GetLastError()))
            return 1;
        if ((record->flags & RF_ORIGINAL_DELETED) && !(record->flags & RF_NOT_MATCHING))
            return 0;
        record->flags = static_cast<uint16_t>((record->flags | RF_ORIGINAL_DELETED) & ~RF_NOT_MATCHING);
        UpdateLists(entry, LIST_NONE, record);
        return WriteRecord(record, offset, DatabaseFile) == offset ? 0 : 1;
    }

    if (record->flags & RF_ORIGINAL_DELETED) {
        record->flags = static_cast<uint16_t>(record->flags & ~RF_ORIGINAL_DELETED);
        UpdateLists(entry, LIST_NONE, record);
        changed = true;
    }

    int result = 0;
    if (compareContents && record->versionCount > 0 && Settings.MaxVersions > 0) {
        int content = CONTENT_FAILED;
        const WCHAR* stored = StoragePath(record->path, record->currentSlot, 0);
        HANDLE original = INVALID_HANDLE_VALUE;
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (stored && BackupTmpPath && ExtractStoredFile(stored, BackupTmpPath, 1, 1) == 0) {
            original = CreateFileX(record->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (original == INVALID_HANDLE_VALUE) {
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(record->path));
            } else {
                copy = CreateFileX(BackupTmpPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
                if (copy == INVALID_HANDLE_VALUE)
                    NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(BackupTmpPath.data));
            }
        }
        if (original != INVALID_HANDLE_VALUE && copy != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER originalSize, copySize;
            BYTE* mine = nullptr;
            BYTE* theirs = nullptr;
            if (!GetFileSizeEx(original, &originalSize) || !GetFileSizeEx(copy, &copySize)) {
                content = CONTENT_FAILED;
            } else if (originalSize.QuadPart != copySize.QuadPart) {
                content = CONTENT_MISMATCH;
            } else if (!(mine = static_cast<BYTE*>(malloc(COMPARE_BLOCK_SIZE))) ||
                       !(theirs = static_cast<BYTE*>(malloc(COMPARE_BLOCK_SIZE)))) {
                PostOutOfMemory();
                content = CONTENT_FAILED;
            } else {
                content = CONTENT_MATCH;
                for (;;) {
                    DWORD gotOriginal = 0;
                    DWORD gotCopy = 0;
                    if (!ReadBlock(original, mine, &gotOriginal)) {
                        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(record->path));
                        content = CONTENT_FAILED;
                        break;
                    }
                    if (!ReadBlock(copy, theirs, &gotCopy)) {
                        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(BackupTmpPath.data));
                        content = CONTENT_FAILED;
                        break;
                    }
                    if (gotOriginal != gotCopy || memcmp(mine, theirs, gotOriginal) != 0) {
                        content = CONTENT_MISMATCH;
                        break;
                    }
                    if (gotOriginal == 0)
                        break;
                }
            }
            free(mine);
            free(theirs);
        }
        if (original != INVALID_HANDLE_VALUE)
            CloseHandle(original);
        if (copy != INVALID_HANDLE_VALUE) {
            CloseHandle(copy);
            // The extraction made it with normal attributes, so it can go as it is.
            DeleteFileX(BackupTmpPath);
        }

        if (content == CONTENT_MISMATCH && !(record->flags & RF_NOT_MATCHING)) {
            record->flags = static_cast<uint16_t>(record->flags | RF_NOT_MATCHING);
            UpdateLists(entry, LIST_NONE, record);
            changed = true;
        } else if (content == CONTENT_MATCH && (record->flags & RF_NOT_MATCHING)) {
            record->flags = static_cast<uint16_t>(record->flags & ~RF_NOT_MATCHING);
            UpdateLists(entry, LIST_NONE, record);
            changed = true;
        } else if (content == CONTENT_FAILED) {
            result = 1;
        }
    }

    if (changed && WriteRecord(record, offset, DatabaseFile) != offset)
        result = 1;
    return result;
}

int CBackupEngine::CompareItems(const BackupRecord* record, INT_PTR compareContents)
{
    const int contents = compareContents ? 1 : 0;
    return WalkDatabase(OP_COMPARE, record,
                        [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void* context) {
                            return engine.CompareWithOriginal(current, offset, *static_cast<const int*>(context));
                        },
                        const_cast<int*>(&contents));
}
