// Reading a stored version back: the trailer of a compressed copy, and the extraction into a
// target file or only through the checks.
#include "BackupEngine.h"
#include "FileLookup.h"
#include "FileWrappers.h"

#include <zlib.h>

#include <cstring>
#include <cwchar>

namespace {

enum TrailerRead : int { TRAILER_PRESENT = 0, TRAILER_DAMAGED = 1, TRAILER_UNREADABLE = 2 };

// Reads the 16 bytes at the end of an open stored copy and tests the magic.
int ReadTrailer(HANDLE file, ULONGLONG size, StoredFileTrailer* trailer)
{
    if (size < sizeof(StoredFileTrailer))
        return TRAILER_DAMAGED;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size - sizeof(StoredFileTrailer));
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
        return TRAILER_DAMAGED;
    DWORD got = 0;
    if (!ReadFile(file, trailer, sizeof *trailer, &got, nullptr) || got != sizeof *trailer)
        return TRAILER_UNREADABLE;
    return memcmp(trailer->magic, STORED_TRAILER_MAGIC, sizeof trailer->magic) == 0 ? TRAILER_PRESENT
                                                                                    : TRAILER_DAMAGED;
}

bool Rewind(HANDLE file)
{
    LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != 0;
}

HANDLE CreateNewFile(const WCHAR* path, DWORD attributes)
{
    return CreateFileX(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, attributes, nullptr);
}

// Creates a new file beside target for the copy that will replace it, under a name the
// default exclusions leave alone ("~name.~tr"), so the change tracker does not take it for a
// file of the user's. None when no such file can be made.
HANDLE CreateScratchBeside(const WCHAR* target, DWORD attributes, CBackupEngine::GrowingBuffer* buffer)
{
    const WCHAR* slash = wcsrchr(target, L'\\');
    const size_t folder = slash ? static_cast<size_t>(slash - target) + 1 : 0;
    const size_t length = wcslen(target);
    const size_t chars = length + 8;  // "~", ".~tr", a digit, the zero and spare
    if (chars * sizeof(WCHAR) > 0x7FFFFFFF || buffer->Ensure(static_cast<DWORD>(chars * sizeof(WCHAR))))
        return INVALID_HANDLE_VALUE;
    WCHAR* name = static_cast<WCHAR*>(buffer->data);
    for (int attempt = 0; attempt < 10; ++attempt) {
        wmemcpy(name, target, folder);
        name[folder] = L'~';
        wmemcpy(name + folder + 1, target + folder, length - folder);
        WCHAR* end = name + length + 1;
        wmemcpy(end, L".~tr", 4);
        end += 4;
        if (attempt)
            *end++ = static_cast<WCHAR>(L'0' + attempt);
        *end = 0;
        HANDLE file = CreateNewFile(name, attributes);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Another restore's leftover may hold the name; never touch it, try the next one.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Puts the finished copy in the target's place in one step. A read-only target is made
// writable for it (Windows refuses to replace it otherwise) and keeps its attributes when the
// replacement fails.
bool ReplaceTarget(const WCHAR* copy, const WCHAR* target)
{
    const DWORD old = GetFileAttributesX(target);
    if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesX(target, old & ~FILE_ATTRIBUTE_READONLY);
    BOOL moved;
    if (RunningOnWindows9x()) {
        // No replacing move there: the old file goes first.
        DeleteFileX(target);
        moved = MoveFileX(copy, target);
    } else {
        moved = MoveFileExW(copy, target, MOVEFILE_REPLACE_EXISTING);
    }
    if (!moved && old != INVALID_FILE_ATTRIBUTES && GetFileAttributesX(target) != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesX(target, old);
    return moved != 0;
}

bool WriteAll(HANDLE file, const BYTE* data, DWORD length)
{
    DWORD written = 0;
    // A full disk can first take a short write that reports success.
    return WriteFile(file, data, length, &written, nullptr) && written == length;
}

}  // namespace

int CBackupEngine::CheckTrailer(HANDLE file, ULONGLONG size, const WCHAR* path, int reportDamage)
{
    StoredFileTrailer trailer;
    const int read = ReadTrailer(file, size, &trailer);
    if (read == TRAILER_UNREADABLE) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(path));
        return 1;
    }
    bool damaged = read != TRAILER_PRESENT;
    if (!damaged) {
        DWORD adler = 0;
        damaged = ChecksumFile(file, size - sizeof trailer, &adler, path) != 0 || adler != trailer.checksum;
    }
    if (!damaged)
        return 0;
    if (reportDamage)
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_COMPRESSED_DAMAGED, reinterpret_cast<LPARAM>(path));
    return 1;
}

int CBackupEngine::ExtractStoredFile(const WCHAR* source, const WCHAR* target, int noQuestions,
                                     int reportDamage, const uint32_t* expectedChecksum)
{
    const DWORD attributes = GetFileAttributesX(source);
    HANDLE in = INVALID_HANDLE_VALUE;
    if (attributes != INVALID_FILE_ATTRIBUTES)
        in = CreateFileX(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(source));
        return 1;
    }
    FILETIME created, accessed, written;
    if (!GetFileTime(in, &created, &accessed, &written)) {
        CloseHandle(in);
        return 1;
    }

    // The engine's own scratch file is written in place; a new target is created as such (and
    // deleted again on failure); an existing one keeps its content until a complete, checked
    // copy written beside it takes its place.
    const bool inPlace = target && BackupTmpPath && (target == BackupTmpPath || _wcsicmp(target, BackupTmpPath) == 0);
    bool targetExists = false;
    if (target && !inPlace) {
        WIN32_FILE_ATTRIBUTE_DATA found;
        targetExists = LookUpFile(target, &found);
        int question = -1;
        if (!targetExists)
            question = Q_ORIGINAL_MISSING;
        else if (CompareFileTime(&found.ftLastWriteTime, &written) > 0)
            question = Q_RESTORE_OVER_NEWER;
        if (!noQuestions && question >= 0 &&
            NotifySync(NotifyWindow, WM_ENGINE_QUESTION, static_cast<WPARAM>(question), reinterpret_cast<LPARAM>(target)) != 0) {
            CloseHandle(in);
            return 1;
        }
    }

    // What the restored file carries: the stored copy's attributes without read-only (of those
    // the engine gives a stored copy, the ones a file can be created with), given at its creation.
    const DWORD restored = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    const DWORD createAttributes = (restored ? restored : FILE_ATTRIBUTE_NORMAL) | FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE out = INVALID_HANDLE_VALUE;
    const WCHAR* writing = target;
    bool replacing = false;
    if (target) {
        if (inPlace) {
            const DWORD old = GetFileAttributesX(target);
            if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
                SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
            out = CreateFileX(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        } else {
            if (!targetExists) {
                // Never over a file that appeared since the look-up.
                out = CreateNewFile(target, createAttributes);
                if (out == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
                    CreatePathFolders(target);
                    out = CreateNewFile(target, createAttributes);
                }
            }
            if (out == INVALID_HANDLE_VALUE && (targetExists || GetLastError() == ERROR_FILE_EXISTS)) {
                out = CreateScratchBeside(target, createAttributes, &RestoreScratch);
                writing = static_cast<const WCHAR*>(RestoreScratch.data);
                replacing = true;
            }
        }
        if (out == INVALID_HANDLE_VALUE) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(target));
            CloseHandle(in);
            return 1;
        }
    }

    const bool compressed = Compressor.Compresses();
    bool failed = false;   // reported where it happened
    bool damaged = false;  // reported below, when asked to
    ULONGLONG dataSize = 0;
    StoredFileTrailer trailer{};
    LARGE_INTEGER size;
    if (!GetFileSizeEx(in, &size)) {
        failed = true;
    } else if (!compressed) {
        dataSize = static_cast<ULONGLONG>(size.QuadPart);
    } else {
        // The trailer's magic first; its checksum is compared with the bytes as this one
        // pass reads them, before anything replaces the target.
        const int read = ReadTrailer(in, static_cast<ULONGLONG>(size.QuadPart), &trailer);
        if (read == TRAILER_UNREADABLE || (read == TRAILER_PRESENT && !Rewind(in))) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(source));
            failed = true;
        } else if (read == TRAILER_DAMAGED) {
            damaged = true;
        } else {
            dataSize = static_cast<ULONGLONG>(size.QuadPart) - sizeof trailer;
        }
    }

    bool begun = false;
    if (!failed && !damaged) {
        if (!CopyBufferIn || Compressor.BeginInflate()) {
            PostOutOfMemory();
            failed = true;
        } else {
            begun = true;
        }
    }

    uLong storedSum = adler32(0, Z_NULL, 0);
    ULONGLONG remaining = dataSize;
    while (begun && !failed && !damaged && remaining > 0) {
        const DWORD piece = remaining < ENGINE_COPY_BUFFER_SIZE ? static_cast<DWORD>(remaining) : ENGINE_COPY_BUFFER_SIZE;
        DWORD got = 0;
        if (!ReadFile(in, CopyBufferIn, piece, &got, nullptr) || got != piece) {
            // A short read: the stored file changed under the extraction.
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(source));
            failed = true;
            break;
        }
        if (compressed)
            storedSum = adler32(storedSum, CopyBufferIn, got);
        remaining -= got;
        Cipher.Transform(CopyBufferIn, got);
        const bool final = remaining == 0;
        const BYTE* input = CopyBufferIn;
        uint32_t left = got;
        for (;;) {
            uint32_t produced = 0;
            uint32_t used = 0;
            const BYTE* output = Compressor.Inflate(input, left, &produced, &used, final);
            if (!output) {
                damaged = true;  // a broken stream, or one that ended before its data
                break;
            }
            if (out != INVALID_HANDLE_VALUE && produced && !WriteAll(out, output, produced)) {
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(target));
                failed = true;
                break;
            }
            input += used;
            left -= used;
            if (Compressor.state == CCompressStream::IDLE) {
                if (left)
                    damaged = true;  // bytes behind the end of the stream
                break;
            }
            // Inflating drains a full output buffer before it takes more input.
            const bool outputFull = compressed && produced == Compressor.capacity;
            if (!left && !outputFull)
                break;
            if (!used && !produced) {
                if (left || final)
                    damaged = true;  // no progress possible
                break;
            }
        }
    }
    // The stream must have ended exactly with its data; only an empty original has no stream.
    if (begun && !failed && !damaged && dataSize > 0 && Compressor.state != CCompressStream::IDLE)
        damaged = true;
    if (begun)
        Compressor.End();
    if (!failed && !damaged && compressed && storedSum != trailer.checksum)
        damaged = true;
    if (!failed && !damaged && expectedChecksum && Compressor.adler != *expectedChecksum)
        damaged = true;
    if (damaged) {
        // A verbatim copy fails only its content checksum: it is no compressed file, and the
        // user is told that the stored file cannot be read as it should.
        if (reportDamage)
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, compressed ? ERR_COMPRESSED_DAMAGED : ERR_READ_FILE,
                       reinterpret_cast<LPARAM>(source));
        failed = true;
    }
    CloseHandle(in);

    if (!target)
        return failed ? 1 : 0;
    if (!failed)
        SetFileTime(out, &written, &written, &written);
    CloseHandle(out);
    if (failed) {
        DeleteFileX(writing);
        return 1;
    }
    if (replacing && !ReplaceTarget(writing, target)) {
        SetFileAttributesX(writing, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(writing);
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(target));
        return 1;
    }
    return 0;
}
