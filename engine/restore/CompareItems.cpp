// OP_COMPARE: do the originals still exist, and (with contents) do they equal their latest
// stored version?
#include "BackupEngine.h"
#include "FileWrappers.h"
#include "OriginalPresence.h"
#include "ownership/OwnedHandle.h"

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

void ReportRead(CBackupEngine& engine, const WCHAR* path)
{
    engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(path));
}

// Compares the original with the extracted copy block by block.
ContentResult CompareOpenFiles(CBackupEngine& engine, HANDLE original, const WCHAR* originalPath,
                               HANDLE copy, const WCHAR* copyPath)
{
    LARGE_INTEGER originalSize, copySize;
    if (!GetFileSizeEx(original, &originalSize) || !GetFileSizeEx(copy, &copySize))
        return CONTENT_FAILED;
    if (originalSize.QuadPart != copySize.QuadPart)
        return CONTENT_MISMATCH;
    GrowingBufferOf<BYTE> mine;
    GrowingBufferOf<BYTE> theirs;
    if (mine.Ensure(COMPARE_BLOCK_SIZE) || theirs.Ensure(COMPARE_BLOCK_SIZE)) {
        engine.PostOutOfMemory();
        return CONTENT_FAILED;
    }
    for (;;) {
        DWORD gotOriginal = 0;
        DWORD gotCopy = 0;
        if (!ReadBlock(original, mine, &gotOriginal)) {
            ReportRead(engine, originalPath);
            return CONTENT_FAILED;
        }
        if (!ReadBlock(copy, theirs, &gotCopy)) {
            ReportRead(engine, copyPath);
            return CONTENT_FAILED;
        }
        if (gotOriginal != gotCopy || memcmp(mine, theirs, gotOriginal) != 0)
            return CONTENT_MISMATCH;
        if (gotOriginal == 0)
            return CONTENT_MATCH;
    }
}

// Extracts the record's latest stored version into "Backup.tmp" and compares the original with
// it; the scratch copy goes again afterwards.
ContentResult CompareWithStored(CBackupEngine& engine, const BackupRecord* record)
{
    const WCHAR* scratch = engine.BackupTmpPath;
    const WCHAR* stored = engine.StoragePath(record->path, record->currentSlot, StoragePathBuffer::Engine);
    if (!stored || !scratch || engine.ExtractStoredFile(stored, scratch, 1, 1) != 0)
        return CONTENT_FAILED;
    OwnedFile original(CreateFileX(record->path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!original) {
        ReportRead(engine, record->path);
        return CONTENT_FAILED;
    }
    OwnedFile copy(CreateFileX(scratch, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!copy) {
        engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(scratch));
        return CONTENT_FAILED;
    }
    const ContentResult content = CompareOpenFiles(engine, original, record->path, copy, scratch);
    original.Reset();
    copy.Reset();
    // The extraction made it with normal attributes, so it can go as it is.
    DeleteFileX(scratch);
    return content;
}

}  // namespace

int CBackupEngine::CompareWithOriginal(BackupRecord* record, DWORD offset, bool compareContents)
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
        const ContentResult content = CompareWithStored(*this, record);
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
