// Opening "Database.dat" at the start of a worker pass: the storage check against the last
// close, the header check (with the old header-less format and its conversion) and the
// question loop while the file is unusable.
#include "BackupEngine.h"
#include "FileWrappers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool ReadExactly(HANDLE file, LONGLONG position, void* into, DWORD bytes)
{
    LARGE_INTEGER to;
    to.QuadPart = position;
    DWORD got = 0;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) && ReadFile(file, into, bytes, &got, nullptr) &&
           got == bytes;
}

uint16_t U16At(const BYTE* bytes, size_t at)
{
    uint16_t value;
    memcpy(&value, bytes + at, sizeof value);
    return value;
}

// The first three characters of a path stored at `at`.
bool PathStartAt(const BYTE* bytes, size_t at, uint16_t length)
{
    WCHAR start[3];
    memcpy(start, bytes + at, sizeof start);
    return HasRecordPathStart(start, length);
}

std::wstring Widen(const char* ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n);
    return out;
}

}  // namespace

HANDLE CBackupEngine::OpenDatabase()
{
    for (;;) {
        const LONG state = State;
        if (state != ENGINE_SUSPENDED && state != ENGINE_ACTIVE)
            return INVALID_HANDLE_VALUE;
        RecoverInterruptedRewrite();
        OwnedFile file(DatabasePath ? CreateFileA(DatabasePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                  OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                                    : INVALID_HANDLE_VALUE);
        if (file.Valid()) {
            if (CheckStorageUnchanged(file)) {
                SwitchState(ENGINE_LOGGING);
                return INVALID_HANDLE_VALUE;  // the file closes with its owner
            }
            // The header check may hand back another handle (a rebuilt database) or none.
            HANDLE checked = file.Release();
            const bool usable = CheckDatabaseHeader(&checked) == 0;
            file.Reset(checked);
            if (usable) {
                ResolveStorageFolderLong();
                return file.Release();
            }
            file.Reset();
        }
        if (!IsWindow(NotifyWindow))
            return INVALID_HANDLE_VALUE;
        LRESULT reply = NotifySync(NotifyWindow, WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE, 0);
        if (reply == REPLY_SWITCH_TO_LOGGING || reply == REPLY_SWITCH_TO_STOPPED) {
            SwitchState(static_cast<int>(reply));
            return INVALID_HANDLE_VALUE;
        }
        // Nobody is left to answer: give up for this pass.
        if (!IsWindow(NotifyWindow))
            return INVALID_HANDLE_VALUE;
    }
}

int CBackupEngine::CheckStorageUnchanged(HANDLE file)
{
    DWORD serial = 0;
    const bool queried = StorageRoot && GetVolumeInformationA(StorageRoot, nullptr, 0, &serial, nullptr, nullptr,
                                                              nullptr, 0);
    // Nothing is recorded before the first close (and after Logging or Stopped reset it).
    const bool recorded = DatabaseSizeKB != 0;
    if (!recorded) {
        if (queried)
            VolumeSerial = serial;
    } else if (queried && serial != VolumeSerial) {
        Notify(NotifyWindow, WM_ENGINE_ERROR, ERR_STORAGE_CHANGED, 0);
        return 1;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return 0;
    if (recorded && ULONGLONG(size.QuadPart) != DatabaseSizeBytes) {
        Notify(NotifyWindow, WM_ENGINE_ERROR, ERR_STORAGE_CHANGED, 0);
        return 1;
    }
    DatabaseSizeBytes = static_cast<DWORD>(size.QuadPart);
    return 0;
}

int CBackupEngine::CheckDatabaseHeader(HANDLE* file)
{
    LARGE_INTEGER size;
    if (*file == INVALID_HANDLE_VALUE || !GetFileSizeEx(*file, &size) || size.QuadPart < 52)
        return 1;
    if (size.QuadPart >= DATABASE_HEADER_SIZE) {
        DatabaseHeader header;
        if (!ReadExactly(*file, 0, &header, sizeof header))
            return 1;
        if (memcmp(header.text, DATABASE_HEADER_TEXT, sizeof header.text) == 0) {
            if (size.QuadPart == DATABASE_HEADER_SIZE)
                return 0;  // a usable empty database
            // The first record's fixed part and its first three path characters.
            BYTE first[RECORD_FIXED_SIZE + 4];
            if (!ReadExactly(*file, DATABASE_HEADER_SIZE, first, sizeof first))
                return 1;
            const uint16_t length = U16At(first, offsetof(BackupRecord, length));
            const bool usable = first[offsetof(BackupRecord, format)] == RECORD_FORMAT &&
                                length >= RECORD_MIN_PATH_LENGTH && PathStartAt(first, offsetof(BackupRecord, path), length);
            return usable ? 0 : 1;
        }
    }
    // No header: perhaps the old format, whose first record starts at byte 0.
    BYTE old[56];
    if (!ReadExactly(*file, 0, old, sizeof old))
        return 1;
    const uint16_t length = U16At(old, OLD_RECORD_LENGTH_OFFSET);
    if (old[OLD_RECORD_FORMAT_OFFSET] != RECORD_FORMAT_OLD || length < RECORD_MIN_PATH_LENGTH ||
        !PathStartAt(old, OLD_RECORD_PATH_OFFSET, length))
        return 1;
    if (NotifySync(NotifyWindow, WM_ENGINE_QUESTION, Q_OLD_DATABASE, 0) != 0)
        return 1;
    return ConvertOldStorage(file);
}

int CBackupEngine::ConvertOldStorage(HANDLE* file)
{
    if (!StorageFolder || strlen(StorageFolder) >= MAX_PATH)
        return 1;
    const std::wstring folder = Widen(StorageFolder);
    // The folders moved so far, to be moved back unless the rebuild succeeds: an old storage is
    // never left half converted.
    std::vector<std::pair<std::wstring, std::wstring>> moved;
    auto moveBack = [&moved] {
        for (auto done = moved.rbegin(); done != moved.rend(); ++done)
            MoveFileX(done->second.c_str(), done->first.c_str());
    };
    for (const wchar_t* pattern : {L"Ver%05lX", L"X%07lX"}) {
        for (unsigned long n = 0;; ++n) {
            wchar_t oldName[16], newName[16];
            swprintf(oldName, 16, pattern, n);
            swprintf(newName, 16, L"X%lu", n);
            const std::wstring from = folder + oldName;
            const DWORD attributes = GetFileAttributesX(from.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                break;
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;  // a file of that name is passed over
            const std::wstring to = folder + newName;
            RewriteStep();
            if (!MoveFileX(from.c_str(), to.c_str())) {
                moveBack();
                return 1;
            }
            moved.emplace_back(from, to);
        }
    }
    // The rebuild works on the handle under check as the database handle and hands back the
    // new database's.
    const HANDLE outer = DatabaseFile;
    DatabaseFile = *file;
    const int result = RebuildDatabase(1);
    *file = DatabaseFile;
    DatabaseFile = outer;
    if (result != 0) {
        if (*file != INVALID_HANDLE_VALUE) {
            CloseHandle(*file);
            *file = INVALID_HANDLE_VALUE;
        }
        moveBack();
    }
    return result;
}
