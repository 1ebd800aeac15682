// Reading, checking and writing single records of "Database.dat", and the path identifier.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

namespace {

// The index load reads ahead in pieces of this size.
constexpr DWORD READ_AHEAD_SIZE = 0x80000;

enum ReadResult : int { READ_OK = 0, READ_FAILED = 1, READ_CORRUPT = 2, READ_NO_MEMORY = 3, READ_NO_MEMORY_POSTED = 4 };

int ReadAt(HANDLE file, ULONGLONG position, void* into, DWORD bytes, DWORD* got)
{
    *got = 0;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN))
        return READ_CORRUPT;
    if (!ReadFile(file, into, bytes, got, nullptr))
        return READ_FAILED;
    return READ_OK;
}

}  // namespace

int CBackupEngine::ReadDatabaseBytes(HANDLE file, ULONGLONG position, void* into, DWORD bytes)
{
    if (ReadAheadActive && file == DatabaseFile) {
        ULONGLONG start = ReadAheadStart;
        if (position >= start && position + bytes <= start + ReadAheadLength) {
            memcpy(into, ReadAheadBuffer + (position - start), bytes);
            return READ_OK;
        }
        // Refill from this position; a piece that cannot be read whole falls back to the
        // plain read below, so errors are those of a single read.
        DWORD piece = bytes > READ_AHEAD_SIZE ? bytes : READ_AHEAD_SIZE;
        if (position + piece <= 0xFFFFFFFFull && ReadAheadBuffer.Ensure(piece) == 0) {
            DWORD got = 0;
            ReadAheadLength = 0;
            if (ReadAt(file, position, ReadAheadBuffer, piece, &got) == READ_OK && got >= bytes) {
                ReadAheadStart = static_cast<DWORD>(position);
                ReadAheadLength = got;
                memcpy(into, ReadAheadBuffer, bytes);
                return READ_OK;
            }
        }
    }
    DWORD got = 0;
    int result = ReadAt(file, position, into, bytes, &got);
    if (result == READ_OK && got != bytes)
        result = READ_CORRUPT;
    return result;
}

int CBackupEngine::ReadRecordInto(HANDLE file, DWORD offset, GrowingBufferOf<BYTE>* buffer, DWORD* length)
{
    if (buffer->Ensure(RECORD_FIXED_SIZE))
        return READ_NO_MEMORY;
    const ULONGLONG position = ULONGLONG(DATABASE_HEADER_SIZE) + offset;
    int result = ReadDatabaseBytes(file, position, buffer->data, RECORD_FIXED_SIZE);
    if (result != READ_OK)
        return result;
    const BackupRecord* fixed = buffer->As<const BackupRecord>();
    const uint32_t pathLength = fixed->length;
    if (fixed->format != RECORD_FORMAT || pathLength < RECORD_MIN_PATH_LENGTH)
        return READ_CORRUPT;
    const DWORD size = RecordSize(pathLength);
    if (buffer->Ensure(size))
        return READ_NO_MEMORY;
    result = ReadDatabaseBytes(file, position + RECORD_FIXED_SIZE, buffer->data + RECORD_FIXED_SIZE,
                               size - RECORD_FIXED_SIZE);
    if (result != READ_OK)
        return result;
    BackupRecord* record = buffer->As<BackupRecord>();
    *length = size;
    if (record->path[pathLength] != 0 || wcsnlen(record->path, pathLength) != pathLength)
        return READ_CORRUPT;
    if (!IsValidRecordPath(record->path, pathLength))
        return READ_CORRUPT;
    uint32_t identifier = 0;
    if (PathId(record->path, &identifier))
        return READ_NO_MEMORY_POSTED;
    if (identifier != record->identifier)
        return READ_CORRUPT;
    // List-only flags have no meaning in the file; a foreign writer's are dropped.
    record->flags &= static_cast<uint16_t>(~RF_NEVER_IN_FILE);
    return READ_OK;
}

BackupRecord* CBackupEngine::ReadRecord(DWORD offset, DWORD* length)
{
    *length = 0;
    int result = ReadRecordInto(DatabaseFile, offset, &RecordBuffer, length);
    switch (result) {
    case READ_OK:
        return reinterpret_cast<BackupRecord*>(RecordBuffer.data);
    case READ_NO_MEMORY:
        PostOutOfMemory();
        break;
    case READ_NO_MEMORY_POSTED:
        break;
    case READ_FAILED:
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_DATABASE, reinterpret_cast<LPARAM>(DatabasePath.data));
        break;
    default:
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_DATABASE_CORRUPTED, reinterpret_cast<LPARAM>(DatabasePath.data));
        break;
    }
    *length = 0;
    return nullptr;
}

DWORD CBackupEngine::WriteRecord(const BackupRecord* record, DWORD offset, HANDLE file)
{
    const DWORD size = RecordSize(record);
    ULONGLONG position;
    LARGE_INTEGER before{};
    const bool append = offset == RECORD_APPEND;
    if (append) {
        if (!GetFileSizeEx(file, &before))
            return RECORD_APPEND;
        // Records start behind the header area, which is left as it is (a file shorter than
        // the header gets its first record at 1024 too, never inside the header).
        position = before.QuadPart < DATABASE_HEADER_SIZE ? DATABASE_HEADER_SIZE : ULONGLONG(before.QuadPart);
    } else {
        position = ULONGLONG(DATABASE_HEADER_SIZE) + offset;
    }
    if (position - DATABASE_HEADER_SIZE >= RECORD_APPEND)
        return RECORD_APPEND;  // offsets are 32-bit
    if (WriteBuffer.Ensure(size)) {
        PostOutOfMemory();
        return RECORD_APPEND;
    }
    memcpy(WriteBuffer, record, size);
    reinterpret_cast<BackupRecord*>(WriteBuffer.data)->flags &= static_cast<uint16_t>(~RF_NEVER_IN_FILE);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN))
        return RECORD_APPEND;
    if (file == DatabaseFile)
        ReadAheadLength = 0;
    DWORD written = 0;
    if (WriteFile(file, WriteBuffer, size, &written, nullptr) && written == size)
        return static_cast<DWORD>(position - DATABASE_HEADER_SIZE);
    const char* name = file == DatabaseFile || !NewDatabasePath ? DatabasePath : NewDatabasePath;
    NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, reinterpret_cast<LPARAM>(name));
    if (append && SetFilePointerEx(file, before, nullptr, FILE_BEGIN))
        SetEndOfFile(file);
    return RECORD_APPEND;
}

int CBackupEngine::PathId(const WCHAR* path, uint32_t* identifier)
{
    const size_t length = wcslen(path);
    if (length >= 0x7FFFFFFF || PathIdBuffer.Ensure(static_cast<DWORD>(2 * length + 2))) {
        PostOutOfMemory();
        return 1;
    }
    memcpy(PathIdBuffer, path, 2 * length + 2);
    if (ReadAheadActive)
        UpperCasePath(PathIdBuffer, static_cast<uint32_t>(length), LoadAsciiUpper);
    else
        UpperCasePath(PathIdBuffer, static_cast<uint32_t>(length));
    *identifier = PathIdentifierOfUpperCased(PathIdBuffer, static_cast<uint32_t>(length));
    return 0;
}
