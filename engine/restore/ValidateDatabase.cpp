// OP_VALIDATE: every record against itself, the index and its stored version files.
#include "ActivityTimes.h"
#include "BackupEngine.h"
#include "FileLookup.h"

#include <cwchar>

namespace {

// How far a latest version's last-write time may lie from the record's last backup (2 s):
// file systems keep times at different resolutions.
constexpr LONGLONG BACKUP_TIME_TOLERANCE = 20000000;

bool SameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The attribute bits the engine gives a stored copy; a storage folder with compression,
// encryption or indexing settings adds bits of its own above them.
constexpr DWORD STORED_ATTRIBUTE_BITS = 0x1F;

}  // namespace

int CBackupEngine::ValidateRecord(BackupRecord* record, DWORD offset)
{
    uint32_t identifier = 0;
    if (PathId(record->path, &identifier))
        return 1;
    const DWORD ring = Settings.MaxVersions > 0 ? static_cast<DWORD>(Settings.MaxVersions) : 0;
    const bool backedUp = (record->flags & RF_BACKED_UP) != 0;

    bool valid = identifier == record->identifier &&
                 (!backedUp || CompareFileTime(&record->lastBackup, &record->versionStart) >= 0) &&
                 record->versionCount <= ring && record->currentSlot < ring &&
                 wcslen(record->path) == record->length;

    IndexEntry* entry = *FindIndexEntry(record);
    if (valid)
        valid = entry && entry->versionCount == record->versionCount &&
                SameTime(entry->lastBackup, record->lastBackup) && entry->recordOffset == offset;

    if (valid) {
        ULONGLONG sumKB = 0;
        DWORD slot = record->currentSlot;
        for (DWORD k = 0; valid && k < record->versionCount; ++k) {
            const WCHAR* stored = StoragePath(record->path, slot, StoragePathBuffer::Engine);
            if (!stored)
                break;
            WIN32_FILE_ATTRIBUTE_DATA found;
            if (!LookUpFile(stored, &found)) {
                valid = false;
                break;
            }
            sumKB += SizeInKB(FileSizeOf(found));
            if (k == 0) {
                const LONGLONG apart = static_cast<LONGLONG>(FileTimeValue(found.ftLastWriteTime) - FileTimeValue(record->lastBackup));
                valid = (found.dwFileAttributes & STORED_ATTRIBUTE_BITS) == (record->attributes & STORED_ATTRIBUTE_BITS) &&
                        (!backedUp || (apart <= BACKUP_TIME_TOLERANCE && apart >= -BACKUP_TIME_TOLERANCE)) &&
                        (!Settings.Encryption || Cipher.SetMode(record) == 0) &&
                        ExtractStoredFile(stored, nullptr, 1, 0) == 0 && Compressor.adler == record->contentChecksum;
            } else {
                valid = ExtractStoredFile(stored, nullptr, 1, 0) == 0;
            }
            slot = slot == 0 ? ring - 1 : slot - 1;
        }
        if (valid)
            valid = sumKB == record->sizeKB;
    }

    const bool corrupted = (record->flags & RF_CORRUPTED) != 0;
    if (valid == corrupted) {
        record->flags = static_cast<uint16_t>(valid ? record->flags & ~RF_CORRUPTED : record->flags | RF_CORRUPTED);
        WriteRecord(record, offset, DatabaseFile);
        // Only the live record's own entry carries its list nodes.
        if (entry && entry->recordOffset == offset)
            UpdateLists(entry, LIST_NONE, record);
    }
    return valid ? 0 : 1;
}

int CBackupEngine::ValidateDatabase()
{
    return WalkDatabase(OP_VALIDATE, nullptr,
                        [](CBackupEngine& engine, BackupRecord* current, DWORD offset, void*) {
                            engine.ValidateRecord(current, offset);
                            return 0;
                        },
                        nullptr);
}
