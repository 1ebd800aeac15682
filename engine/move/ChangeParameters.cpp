// OP_CHANGE_PARAMETERS: changed settings applied to the storage. The limits are taken over at
// once; a new location moves the storage there or opens the one found there; the store is then
// brought to the new ring size and form record by record, and only then are MaxVersions,
// Encryption and Compression taken over, so the conversion reads the old form and writes the new.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "ActivityTimes.h"
#include "FileWrappers.h"
#include "ownership/OwnedHandle.h"

namespace {

// The name of the complete copy that replaces a re-stored version, and the name a version is
// kept under while it is replaced where a file cannot be renamed over another.
constexpr WCHAR REPLACEMENT_FILE_NAME[] = L"Convert.tmp";
constexpr WCHAR REPLACED_ASIDE_NAME[] = L"Convert$.tmp";

// The staged values and location, copied under the request mutex: a further request may stage
// new ones while this operation runs.
bool TakeStaged(CBackupEngine& engine, EngineSettings* staged, std::string* location)
{
    if (!engine.LockRequest())
        return false;
    *staged = engine.StagedSettings;
    if (engine.StagedLocation.data)
        *location = engine.StagedLocation.As<char>();
    engine.UnlockRequest();
    return true;
}

bool SameFolder(const char* a, const char* b)
{
    return a && b && _stricmp(a, b) == 0;
}

}  // namespace

int CBackupEngine::ChangeParameters(bool encryptionChanged, bool compressionChanged, bool moveStorage)
{
    ++ParameterChangesRun;
    EngineSettings staged;
    std::string location;
    if (!TakeStaged(*this, &staged, &location))
        return 1;
    int result = 0;

    // 1. The limits and the frequency at once.
    Settings.MaxFileSize = staged.MaxFileSize;
    Settings.TimeWindow = staged.TimeWindow;
    Settings.MaxTotalSizeKB = staged.MaxTotalSizeKB;
    Settings.FreeSpaceLimitKB = staged.FreeSpaceLimitKB;
    if (encryptionChanged && Cipher.SetMode(staged.Encryption) != 0)
        return 1;
    Settings.BackupFrequency = staged.BackupFrequency;

    // 2. Another location.
    bool convert = true;
    if (!location.empty() && StorageFolder && !SameFolder(location.c_str(), StorageFolder)) {
        const std::string old = StorageFolder.data;
        CloseDatabase();
        if (moveStorage && MoveStorage(old.c_str(), location.c_str())) {
            // The storage stays where it was, whole.
            DatabaseFile = OpenDatabase();
            return 1;
        }
        if (SetStorageLocation(location.c_str())) {
            (void)SetStorageLocation(old.c_str());
            DatabaseFile = OpenDatabase();
            return 1;
        }
        // What was noted at the last close belongs to the old place: the new one is checked
        // against itself from its first opening on.
        DatabaseSizeKB.exchange(0);
        DatabaseSizeBytes = 0;
        VolumeSerial = 0;
        if (!moveStorage) {
            // Another storage: the lists and the index are those of the old one.
            ResetPendingForLog(0);
            ClearList(LIST_SIMILAR, true);
            ClearList(LIST_BACKED_UP, true);
            ClearList(LIST_EXCEPTIONS, true);
            DropIndex();
            StorageUsedKB.exchange(0);
            FilesStored.exchange(0);
        }
        DatabaseFile = OpenDatabase();
        if (!DatabaseOpen())
            return 1;
        if (!moveStorage) {
            if (LoadIndex(1))
                return 1;
            SetEvent(NewReportsEvent);
            // The storage found there is converted only when it says which form it has;
            // otherwise it is taken to have the new one.
            int32_t versions = 0, level = 0, encryption = 0;
            convert = ReadStoredForm(&versions, &level, &encryption);
            if (convert) {
                Settings.MaxVersions = versions;
                Settings.Compression = level;
                Settings.Encryption = encryption;
                Compressor.SetLevel(level, ENGINE_COPY_BUFFER_SIZE);
                encryptionChanged = encryptionChanged || encryption != staged.Encryption;
            }
        }
    }

    // 3. The conversion walk; a change between stored and compressed always re-stores.
    if ((Settings.Compression == 0) != (staged.Compression == 0))
        compressionChanged = true;
    if (convert && (encryptionChanged || compressionChanged || staged.MaxVersions != Settings.MaxVersions) &&
        staged.MaxVersions > 0 && Settings.MaxVersions > 0) {
        DWORD total = 0;
        if (DatabaseDataSize(&total)) {
            result = 1;
        } else {
            ConvertStaged = staged;
            // The free space of the drive is asked as in a backup batch: once in a while, less
            // what the conversion has written since.
            FreeSpace = FreeSpaceGauge{};
            FreeSpace.running = true;
            Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_CHANGE_PARAMETERS, static_cast<LPARAM>(total));
            // Every record, whatever Abort says: a store half in one form and half in the other
            // would be read wrongly afterwards.
            for (DWORD offset = 0; offset < total;) {
                DWORD length = 0;
                const BackupRecord* read = ReadRecord(offset, &length);
                if (!read) {
                    result = 1;
                    break;
                }
                const DWORD at = offset;
                offset += length;
                Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_CHANGE_PARAMETERS, static_cast<LPARAM>(offset));
                if (read->flags & RF_FREE)
                    continue;
                if (CurrentRecord.Ensure(length)) {
                    PostOutOfMemory();
                    result = 1;
                    break;
                }
                memcpy(CurrentRecord.data, read, length);
                (void)ConvertRecord(static_cast<BackupRecord*>(CurrentRecord.data), encryptionChanged,
                                    compressionChanged, at);
            }
            FreeSpace = FreeSpaceGauge{};
            Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_CHANGE_PARAMETERS, static_cast<LPARAM>(total));
        }
    }

    // 4. The form, now that the store has it.
    Settings.MaxVersions = staged.MaxVersions;
    Settings.Encryption = staged.Encryption;
    Settings.Compression = staged.Compression;
    if (encryptionChanged)
        (void)Cipher.CheckKey();
    Compressor.SetLevel(Settings.Compression, ENGINE_COPY_BUFFER_SIZE);
    (void)WriteStoredForm();

    // 5. The limits against the storage as it is now.
    if (Settings.MaxTotalSizeKB > 0 && StorageUsedKB >= Settings.MaxTotalSizeKB) {
        Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE, 0);
    } else {
        DWORD freeKB = 0;
        if (QueryFreeSpaceKB(1, &freeKB) && static_cast<int64_t>(freeKB) <= Settings.FreeSpaceLimitKB)
            Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
    }
    return result;
}

int CBackupEngine::ConvertRecord(BackupRecord* record, bool encryptionChanged, bool compressionChanged, DWORD offset)
{
    if (ConvertRecordSteps(record, encryptionChanged, compressionChanged, offset) == 0)
        return 0;
    // Whatever failed, the record may no longer match the form it will be read in: it is shown
    // as damaged instead of being read wrongly.
    IndexEntry* entry = *FindIndexEntry(record);
    record->flags |= RF_CORRUPTED;
    if (WriteRecord(record, offset, DatabaseFile) != RECORD_APPEND && entry)
        (void)UpdateLists(entry, LIST_NONE, record);
    return 1;
}

int CBackupEngine::ConvertRecordSteps(BackupRecord* record, bool encryptionChanged, bool compressionChanged,
                                      DWORD offset)
{
    IndexEntry* entry = *FindIndexEntry(record);
    if (!entry)
        return 1;
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    const DWORD newRing = static_cast<DWORD>(ConvertStaged.MaxVersions);
    if (newRing < ring && record->versionCount > newRing && DeleteVersions(record, newRing, offset))
        return 1;
    if (newRing != ring && ReslotRecord(record, offset, entry))
        return 1;
    if (compressionChanged) {
        if (RestoreVersionsInNewForm(record))
            return 1;
    } else if (encryptionChanged) {
        if (TransformVersions(record))
            return 1;
    } else {
        return 0;
    }
    if (ConvertStaged.Encryption != 0) {
        record->flags |= RF_ENCRYPTED;
        Cipher.StampRecord(record);
    } else {
        record->flags &= static_cast<uint16_t>(~RF_ENCRYPTED);
        record->cipherWord1 = record->cipherWord2 = 0;
    }
    if (WriteRecord(record, offset, DatabaseFile) == RECORD_APPEND)
        return 1;
    return UpdateLists(entry, LIST_NONE, record);
}

int CBackupEngine::ReslotRecord(BackupRecord* record, DWORD offset, IndexEntry* entry)
{
    const DWORD ring = static_cast<DWORD>(Settings.MaxVersions);
    const DWORD newRing = static_cast<DWORD>(ConvertStaged.MaxVersions);
    const DWORD current = record->currentSlot % ring;
    const DWORD versions = record->versionCount < ring ? record->versionCount : ring;
    if (newRing > ring) {
        // Newest first: a wrapped version moves up into the new slots, above every version not
        // yet moved.
        DWORD from = current;
        DWORD to = current;
        for (DWORD k = 0; k < versions; ++k) {
            if (from != to && MoveVersionFile(record->path, from, record->path, to))
                return 1;
            from = (from + ring - 1) % ring;
            to = (to + newRing - 1) % newRing;
        }
        return 0;
    }
    // Oldest first: each version moves down into a slot that the versions before it have left.
    const DWORD newCurrent = current % newRing;
    const DWORD kept = versions < newRing ? versions : newRing;
    DWORD from = (current + ring - (kept ? kept - 1 : 0)) % ring;
    DWORD to = (newCurrent + newRing - (kept ? kept - 1 : 0) % newRing) % newRing;
    for (DWORD k = kept; k-- > 0;) {
        if (from != to && MoveVersionFile(record->path, from, record->path, to))
            return 1;
        from = (from + 1) % ring;
        to = (to + 1) % newRing;
    }
    if (record->currentSlot == newCurrent)
        return 0;
    record->currentSlot = newCurrent;
    if (WriteRecord(record, offset, DatabaseFile) == RECORD_APPEND)
        return 1;
    return UpdateLists(entry, LIST_NONE, record);
}

const WCHAR* CBackupEngine::ReplacementCopyPath()
{
    const WCHAR* temporary = BackupTmpPath;
    const size_t folder = temporary ? wcsrchr(temporary, L'\\') - temporary + 1 : 0;
    const size_t bytes = (folder + sizeof REPLACED_ASIDE_NAME / sizeof(WCHAR)) * sizeof(WCHAR);
    if (!temporary || ReplacementPath.Ensure(static_cast<DWORD>(bytes))) {
        PostOutOfMemory();
        return nullptr;
    }
    wmemcpy(ReplacementPath.data, temporary, folder);
    wcscpy(ReplacementPath.data + folder, REPLACEMENT_FILE_NAME);
    return ReplacementPath.data;
}

int CBackupEngine::ReplaceVersionFile(const WCHAR* copy, const WCHAR* version, DWORD attributes)
{
    StoreStep();
    if (!RunningOnWindows9x()) {
        // One rename puts the complete copy in the version's place; Windows replaces only a file
        // that is not read-only.
        SetFileAttributesX(version, FILE_ATTRIBUTE_NORMAL);
        if (MoveFileExW(copy, version, MOVEFILE_REPLACE_EXISTING))
            return 0;
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesX(version, attributes);
    } else {
        // No rename over another file: the version is kept aside under a name of the engine's
        // own in the storage folder until the copy has its place.
        std::wstring aside(copy);
        aside.replace(aside.size() - wcslen(REPLACEMENT_FILE_NAME), std::wstring::npos, REPLACED_ASIDE_NAME);
        SetFileAttributesX(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(aside.c_str());
        if (MoveFileX(version, aside.c_str())) {
            StoreStep();
            if (MoveFileX(copy, version)) {
                StoreStep();
                SetFileAttributesX(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileX(aside.c_str());
                return 0;
            }
            MoveFileX(aside.c_str(), version);
        }
    }
    NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(version));
    return 1;
}

namespace {

// True when the stored file already has the form of the level: a trailer exactly when the level
// compresses. A conversion that ended half-way does not convert twice what it finished. Only the
// trailer's fixed bytes are looked at: reading the whole copy for its checksum would double the
// conversion's reading.
bool HasFormOf(const WCHAR* path, const WIN32_FILE_ATTRIBUTE_DATA& data, int level)
{
    const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    StoredFileTrailer trailer{};
    bool present = false;
    if (size >= sizeof trailer) {
        OwnedFile file(CreateFileX(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file)
            return false;
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(size - sizeof trailer);
        DWORD got = 0;
        present = SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) &&
                  ReadFile(file.Get(), &trailer, sizeof trailer, &got, nullptr) && got == sizeof trailer &&
                  trailer.zero1 == 0 && trailer.zero2 == 0 &&
                  memcmp(trailer.magic, STORED_TRAILER_MAGIC, sizeof trailer.magic) == 0;
    }
    return present == (level != 0);
}

}  // namespace

int CBackupEngine::RestoreOneVersion(const WCHAR* version, const WIN32_FILE_ATTRIBUTE_DATA& data,
                                     const WCHAR* replacement, DWORD* storedKB)
{
    const int oldLevel = Settings.Compression;
    const int newLevel = ConvertStaged.Compression;
    const uint8_t attributes = static_cast<uint8_t>(data.dwFileAttributes & 0xFF);
    FILETIME written{};
    StoreStep();
    if (oldLevel == 0) {
        // A verbatim copy is its content: compressed straight from where it lies.
        Compressor.SetLevel(newLevel, ENGINE_COPY_BUFFER_SIZE);
        const int failed = CopyToStorage(version, replacement, &written, attributes, storedKB, true);
        Compressor.SetLevel(oldLevel, ENGINE_COPY_BUFFER_SIZE);
        FreeSpace.storedKB += *storedKB;
        return failed;
    }
    SetFileAttributesX(replacement, FILE_ATTRIBUTE_NORMAL);
    DeleteFileX(replacement);
    if (newLevel == 0) {
        // Inflated straight into the copy, which then gets the version's time and attributes.
        if (ExtractStoredFile(version, replacement, true, true))
            return 1;
        WIN32_FILE_ATTRIBUTE_DATA copy;
        SetFileAttributesX(replacement, FILE_ATTRIBUTE_NORMAL);
        if (!SetFileTimesX(replacement, data.ftLastWriteTime) ||
            !GetFileAttributesExW(replacement, GetFileExInfoStandard, &copy)) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(replacement));
            return 1;
        }
        SetFileAttributesX(replacement, attributes);
        *storedKB = SizeInKB((static_cast<uint64_t>(copy.nFileSizeHigh) << 32) | copy.nFileSizeLow);
        return 0;
    }
    // From one level to another: read at the old level (the stream still holds it) into
    // "Backup.tmp", stored again at the new one.
    const WCHAR* temporary = BackupTmpPath;
    if (ExtractStoredFile(version, temporary, true, true))
        return 1;
    SetFileAttributesX(temporary, FILE_ATTRIBUTE_NORMAL);
    SetFileTimesX(temporary, data.ftLastWriteTime);
    Compressor.SetLevel(newLevel, ENGINE_COPY_BUFFER_SIZE);
    StoreStep();
    const int failed = CopyToStorage(temporary, replacement, &written, attributes, storedKB, true);
    Compressor.SetLevel(oldLevel, ENGINE_COPY_BUFFER_SIZE);
    FreeSpace.storedKB += *storedKB;
    return failed;
}

int CBackupEngine::RestoreVersionsInNewForm(BackupRecord* record)
{
    const DWORD ring = static_cast<DWORD>(ConvertStaged.MaxVersions);
    const DWORD versions = record->versionCount < ring ? record->versionCount : ring;
    const int newLevel = ConvertStaged.Compression;
    const WCHAR* temporary = BackupTmpPath;
    const WCHAR* replacement = ReplacementCopyPath();
    if (!temporary || !replacement)
        return 1;
    uint64_t sumKB = 0;
    DWORD slot = record->currentSlot % ring;
    int failed = 0;
    for (DWORD k = 0; k < versions && !failed; ++k, slot = (slot + ring - 1) % ring) {
        const WCHAR* stored = StoragePath(record->path, slot, StoragePathBuffer::Engine);
        if (!stored)
            return 1;
        const std::wstring version(stored);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(version.c_str(), GetFileExInfoStandard, &data)) {
            failed = 1;
            break;
        }
        if (HasFormOf(version.c_str(), data, newLevel)) {
            sumKB += SizeInKB((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            continue;
        }
        DWORD copiedKB = 0;
        failed = RestoreOneVersion(version.c_str(), data, replacement, &copiedKB);
        if (!failed)
            failed = ReplaceVersionFile(replacement, version.c_str(), data.dwFileAttributes);
        if (!failed)
            sumKB += copiedKB;
    }
    SetFileAttributesX(temporary, FILE_ATTRIBUTE_NORMAL);
    DeleteFileX(temporary);
    if (failed) {
        SetFileAttributesX(replacement, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(replacement);
        return 1;
    }
    const uint32_t sum = sumKB > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sumKB);
    const LONG change = static_cast<LONG>(static_cast<int64_t>(sum) - record->sizeKB);
    const LONG used = StorageUsedKB;
    AddToCounter(&StorageUsedKB, change < -used ? -used : change);
    record->sizeKB = sum;
    if (newLevel != 0)
        record->flags |= RF_COMPRESSED;
    else
        record->flags &= static_cast<uint16_t>(~RF_COMPRESSED);
    return 0;
}

int CBackupEngine::TransformVersions(BackupRecord* record)
{
    const DWORD ring = static_cast<DWORD>(ConvertStaged.MaxVersions);
    const DWORD versions = record->versionCount < ring ? record->versionCount : ring;
    const WCHAR* temporary = BackupTmpPath;
    if (!temporary || !CopyBufferIn)
        return 1;
    DWORD slot = record->currentSlot % ring;
    for (DWORD k = 0; k < versions; ++k, slot = (slot + ring - 1) % ring) {
        const WCHAR* stored = StoragePath(record->path, slot, StoragePathBuffer::Engine);
        if (!stored)
            return 1;
        const std::wstring version(stored);
        OwnedFile in(CreateFileX(version.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!in) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(version.c_str()));
            return 1;
        }
        SetFileAttributesX(temporary, FILE_ATTRIBUTE_NORMAL);
        OwnedFile out(CreateFileX(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN,
                                  nullptr));
        if (!out) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(temporary));
            return 1;
        }
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(in.Get(), CopyBufferIn, ENGINE_COPY_BUFFER_SIZE, &got, nullptr)) {
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(version.c_str()));
                return 1;
            }
            if (got == 0)
                break;
            Cipher.Transform(CopyBufferIn, got);
            DWORD written = 0;
            if (!WriteFile(out.Get(), CopyBufferIn, got, &written, nullptr) || written != got) {
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(temporary));
                return 1;
            }
        }
        FILETIME created{}, accessed{}, lastWrite{};
        if (!GetFileTime(in.Get(), &created, &accessed, &lastWrite))
            return 1;
        in.Reset();
        out.Reset();
        const DWORD attributes = GetFileAttributesX(version.c_str());
        SetFileTimesX(temporary, lastWrite);
        SetFileAttributesX(temporary, attributes);
        if (ReplaceVersionFile(temporary, version.c_str(), attributes))
            return 1;
    }
    return 0;
}
