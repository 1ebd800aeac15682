// The rebuild (OP_REBUILD, and the last step of converting an old storage): a new database made
// from the stored version files alone. The slot folders are walked twice (a count, then the
// records), the new "Databas$.dat" is swapped in, and only then the new index replaces the old
// one, whose lists are emptied and whose waiting changes become new reports again.
#include "ActivityTimes.h"
#include "BackupEngine.h"
#include "FileLookup.h"
#include "FileWrappers.h"

#include <cstring>
#include <cwchar>

namespace {

// A folder path that can still take "\*.*" (and entry paths below the walk buffer's end).
constexpr size_t WALK_FOLDER_LIMIT = 261;
constexpr size_t WALK_ENTRY_LIMIT = 265;
// Mapped paths from this length on end the rebuild.
constexpr size_t REBUILD_PATH_LIMIT = 259;

bool IsDotEntry(const WCHAR* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The original path of a stored file from its path behind the slot folder: "_srv\..." is
// "\\srv\...", "C\dir\f" is "C:\dir\f". The length, or 0 when it is too long.
size_t MapToOriginal(const WCHAR* stored, WCHAR* out, size_t capacity)
{
    const size_t length = wcslen(stored);
    if (length == 0 || length + 2 > capacity)
        return 0;
    if (stored[0] == L'_') {
        out[0] = out[1] = L'\\';
    } else {
        out[0] = stored[0];
        out[1] = L':';
    }
    wmemcpy(out + 2, stored + 1, length);  // the rest and its zero
    return length + 1;
}

}  // namespace

int CBackupEngine::RebuildDatabase(int conversion)
{
    RebuildConversion = conversion;
    RebuildFileCounter = 0;
    int result = StartNewDatabase();
    if (result == 0) {
        memcpy(RebuildSavedIndex, Index, sizeof Index);
        memset(Index, 0, sizeof Index);
        RebuildRecords = 0;
        RebuildSizeKB = 0;
        result = WalkAllSlots(true);
        if (result == 0) {
            Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_REBUILD, RebuildFileCounter);
            const DWORD counted = RebuildFileCounter;
            RebuildFileCounter = 0;
            result = WalkAllSlots(false);
            RebuildFileCounter = counted;
        }
        if (result == 0)
            result = SwapInRebuilt();
        if (result == 0)
            CommitRebuild();
        else
            AbandonRebuild();
    } else {
        Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_REBUILD, 0);
    }
    ReopenAfterRebuild(conversion, result);
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_REBUILD, RebuildFileCounter);
    return result;
}

int CBackupEngine::StartNewDatabase()
{
    if (!NewDatabasePath || !StorageFolder)
        return 1;
    SetFileAttributesA(NewDatabasePath, FILE_ATTRIBUTE_NORMAL);
    RewriteStep();
    RebuildFile = CreateFileA(NewDatabasePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    const LPARAM name = reinterpret_cast<LPARAM>(static_cast<const char*>(NewDatabasePath));
    if (RebuildFile == INVALID_HANDLE_VALUE) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, name);
        return 1;
    }
    // A new header: the text and zeros; the owner fields are not carried over.
    DatabaseHeader header = {};
    memcpy(header.text, DATABASE_HEADER_TEXT, sizeof header.text);
    DWORD done = 0;
    RewriteStep();
    if (!WriteFile(RebuildFile, &header, sizeof header, &done, nullptr) || done != sizeof header) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, name);
        DropNewDatabase();
        return 1;
    }
    return 0;
}

int CBackupEngine::WalkAllSlots(bool counting)
{
    RebuildCounting = counting ? 1 : 0;
    const DWORD ring = Settings.MaxVersions > 0 ? static_cast<DWORD>(Settings.MaxVersions) : 0;
    for (DWORD slot = 0; slot < ring; ++slot) {
        const WCHAR* folder = StoragePath(L"", slot, StoragePathBuffer::Engine);
        if (!folder)
            return 1;
        size_t length = wcslen(folder);
        if (length > 0 && folder[length - 1] == L'\\')
            --length;
        if (length > WALK_ENTRY_LIMIT)
            continue;
        wmemcpy(RebuildPath, folder, length);
        RebuildPath[length] = 0;
        RebuildCursor = RebuildPath + length + 1;
        RebuildSlot = slot;
        if (WalkSlotFolder())
            return 1;
    }
    return 0;
}

int CBackupEngine::WalkSlotFolder()
{
    const size_t length = wcslen(RebuildPath);
    // Too long to take "\*.*": passed over, like an over-long entry.
    if (length >= WALK_FOLDER_LIMIT)
        return 0;
    wcscpy(RebuildPath + length, L"\\*.*");
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileX(RebuildPath, &found);
    RebuildPath[length] = 0;
    if (find == INVALID_HANDLE_VALUE)
        return 0;  // a folder that cannot be listed counts as empty
    int result = 0;
    do {
        RebuildPath[length] = L'\\';
        RebuildPath[length + 1] = 0;
        if (AbortCounter) {
            result = 1;
            break;
        }
        if (IsDotEntry(found.cFileName) || length + 1 + wcslen(found.cFileName) >= WALK_ENTRY_LIMIT)
            continue;
        wcscpy(RebuildPath + length + 1, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            result = WalkSlotFolder();
        } else {
            ++RebuildFileCounter;
            if (!RebuildCounting) {
                Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_REBUILD, RebuildFileCounter);
                result = AddStoredFile();
            }
        }
    } while (result == 0 && FindNextFileX(find, &found));
    FindClose(find);
    RebuildPath[length] = 0;
    return result;
}

int CBackupEngine::AddStoredFile()
{
    WCHAR original[WALK_ENTRY_LIMIT + 2];
    const size_t length = MapToOriginal(RebuildCursor, original, sizeof original / sizeof original[0]);
    if (length == 0 || length >= REBUILD_PATH_LIMIT)
        return 1;
    // A file whose path no record may hold (a desktop.ini directly in the slot folder, a folder
    // that is no drive letter): not a stored copy of this engine.
    if (!IsValidRecordPath(original, static_cast<uint32_t>(length)))
        return 0;
    uint32_t identifier = 0;
    if (PathId(original, &identifier))
        return 1;
    IndexEntry** link = FindIndexEntry(identifier, original, static_cast<uint32_t>(length), RebuildFile);
    if (*link)
        return 0;  // met in an earlier slot

    alignas(BackupRecord) BYTE image[RecordSize(WALK_ENTRY_LIMIT + 2)] = {};
    BackupRecord* record = reinterpret_cast<BackupRecord*>(image);
    record->identifier = identifier;
    record->flags = RF_BACKED_UP;
    record->format = RECORD_FORMAT;
    record->length = static_cast<uint16_t>(length);
    wmemcpy(record->path, original, length + 1);

    WIN32_FILE_ATTRIBUTE_DATA newest;
    if (!LookUpFile(RebuildPath, &newest))
        return 0;  // gone since the walk listed it
    DWORD newestSlot = RebuildSlot;
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    for (DWORD slot = RebuildSlot + 1; slot < ring; ++slot) {
        const WCHAR* later = StoragePath(original, slot, StoragePathBuffer::Engine);
        WIN32_FILE_ATTRIBUTE_DATA copy;
        if (!later)
            return 1;
        if (LookUpFile(later, &copy) && !(copy.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            CompareFileTime(&copy.ftLastWriteTime, &newest.ftLastWriteTime) > 0) {
            newest = copy;
            newestSlot = slot;
        }
    }
    record->lastBackup = newest.ftLastWriteTime;
    record->versionStart = newest.ftLastWriteTime;
    record->currentSlot = newestSlot;
    record->attributes = static_cast<uint8_t>(newest.dwFileAttributes & 0x3F);

    if (CountRing(record))
        return 1;
    if (Settings.Compression != 0)
        record->flags |= RF_COMPRESSED;
    if (Settings.Encryption != 0) {
        record->flags |= RF_ENCRYPTED;
        Cipher.StampRecord(record);
    }
    // The content checksum of the newest copy, when it reads back whole.
    const WCHAR* latest = StoragePath(original, newestSlot, StoragePathBuffer::Engine);
    if (!latest || RebuildLatest.Ensure(static_cast<DWORD>((wcslen(latest) + 1) * sizeof(WCHAR))))
        return 1;
    wcscpy(RebuildLatest, latest);
    record->contentChecksum = ExtractStoredFile(RebuildLatest, nullptr, 1, 0) == 0 ? Compressor.adler : 0;

    RewriteStep();
    const DWORD offset = WriteRecord(record, RECORD_APPEND, RebuildFile);
    if (offset == RECORD_APPEND)
        return 1;
    IndexEntry* entry = NewIndexEntry();
    if (!entry) {
        PostOutOfMemory();
        return 1;
    }
    entry->identifier = identifier;
    entry->recordOffset = offset;
    entry->lastBackup = record->lastBackup;
    entry->versionCount = record->versionCount;
    // The end of its chain (the link found above is still that end).
    *link = entry;
    ++RebuildRecords;
    RebuildSizeKB += record->sizeKB;
    return 0;
}

int CBackupEngine::CountRing(BackupRecord* record)
{
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    const DWORD newest = record->currentSlot;
    DWORD slot = newest;
    do {
        const WCHAR* stored = StoragePath(record->path, slot, StoragePathBuffer::Engine);
        if (!stored)
            return 1;
        if (RebuildConversion && Settings.Compression != 0) {
            const int given = GiveTrailer(stored);
            if (given == REBUILD_TRAILER_STOP)
                return 1;
            if (given == REBUILD_TRAILER_END_OF_RING)
                break;
        }
        WIN32_FILE_ATTRIBUTE_DATA copy;
        if (!LookUpFile(stored, &copy) || (copy.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            break;
        ++record->versionCount;
        record->sizeKB += SizeInKB(FileSizeOf(copy));
        slot = (slot + ring - 1) % ring;
    } while (slot != newest);
    return record->versionCount == 0 ? 1 : 0;
}

int CBackupEngine::GiveTrailer(const WCHAR* stored)
{
    WIN32_FILE_ATTRIBUTE_DATA before;
    if (!LookUpFile(stored, &before) || (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return REBUILD_TRAILER_END_OF_RING;
    // Stored copies are read-only: writable for the append and the times, then as they were.
    const DWORD attributes = before.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesX(stored, attributes & ~FILE_ATTRIBUTE_READONLY);
    int result = REBUILD_TRAILER_KEPT;
    HANDLE file = CreateFileX(stored, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    bool appended = false;
    if (file == INVALID_HANDLE_VALUE) {
        result = REBUILD_TRAILER_END_OF_RING;
    } else {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file, &size)) {
            result = REBUILD_TRAILER_END_OF_RING;
        } else if (CheckTrailer(file, ULONGLONG(size.QuadPart), stored, 0) != 0) {
            StoredFileTrailer trailer = {};
            memcpy(trailer.magic, STORED_TRAILER_MAGIC, sizeof trailer.magic);
            DWORD adler = 0;
            LARGE_INTEGER end{};
            DWORD done = 0;
            if (ChecksumFile(file, ULONGLONG(size.QuadPart), &adler, stored)) {
                result = REBUILD_TRAILER_STOP;
            } else {
                trailer.checksum = adler;
                RewriteStep();
                if (!SetFilePointerEx(file, end, nullptr, FILE_END) ||
                    !WriteFile(file, &trailer, sizeof trailer, &done, nullptr) || done != sizeof trailer) {
                    NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(stored));
                    result = REBUILD_TRAILER_STOP;
                } else {
                    appended = true;
                }
            }
        }
        CloseHandle(file);
    }
    // The append changed the last-write time: each copy gets its own back, so the order of
    // the ring survives.
    if (appended)
        SetFileTimesX(stored, before.ftLastWriteTime);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesX(stored, attributes);
    return result;
}

int CBackupEngine::SwapInRebuilt()
{
    const DWORD oldBytes = CloseWithoutRecord(&DatabaseFile);
    const DWORD newBytes = CloseWithoutRecord(&RebuildFile);
    if (SwapInNewDatabase(true)) {
        RecordDatabaseClose(oldBytes);
        return 1;
    }
    RecordDatabaseClose(newBytes);
    return 0;
}

void CBackupEngine::CommitRebuild()
{
    DropAsideDatabase();
    IndexEntry* rebuilt[INDEX_CHAINS];
    memcpy(rebuilt, Index, sizeof Index);
    // The old index for a moment: the lists' nodes are bound to its entries.
    memcpy(Index, RebuildSavedIndex, sizeof Index);
    memset(RebuildSavedIndex, 0, sizeof RebuildSavedIndex);
    ResetPendingForLog(0);
    for (int list : {LIST_SIMILAR, LIST_BACKED_UP, LIST_EXCEPTIONS})
        ClearList(list, 1);
    FreeIndexChains(Index);
    memcpy(Index, rebuilt, sizeof Index);
    FilesStored.exchange(static_cast<LONG>(RebuildRecords));
    StorageUsedKB.exchange(static_cast<LONG>(RebuildSizeKB));
    SetEvent(NewReportsEvent);
}

void CBackupEngine::AbandonRebuild()
{
    DropNewDatabase();
    FreeIndexChains(Index);
    memcpy(Index, RebuildSavedIndex, sizeof Index);
    memset(RebuildSavedIndex, 0, sizeof RebuildSavedIndex);
}

void CBackupEngine::ReopenAfterRebuild(int conversion, int result)
{
    if (DatabaseOpen())
        return;
    if (!conversion) {
        DatabaseFile = OpenDatabase();
        return;
    }
    // The header check that runs the conversion takes the handle back; the new database
    // passed its own checks as it was written, and a kept old one stays unusable there.
    if (result == 0)
        DatabaseFile = CreateFileA(DatabasePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool CBackupEngine::ListsBoundToIndex() const
{
    for (int list : {LIST_ACTIVITY, LIST_EXCEPTIONS, LIST_BACKED_UP, LIST_SIMILAR})
        for (const ListNode* node = ListHead[list]; node; node = node->next)
            if (node->index)
                return true;
    return false;
}

void CBackupEngine::ForgetConvertedIndex()
{
    // A conversion at the opening just before a load has built the index from the file the load
    // reads (and bound no list to it): the load starts afresh instead of adding every record twice.
    if (IndexLiveEntries == 0 || ListsBoundToIndex())
        return;
    DropIndex();
    FilesStored.exchange(0);
    StorageUsedKB.exchange(0);
}
