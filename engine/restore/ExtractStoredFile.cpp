// Reading a stored version back: the trailer of a compressed copy, and the extraction into a
// target file or only through the checks.
#include "Adler32.h"
#include "BackupEngine.h"
#include "FileLookup.h"
#include "FileWrappers.h"
#include "copy/CopyStream.h"
#include "ownership/OwnedHandle.h"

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

void Report(CBackupEngine& engine, int error, const WCHAR* path)
{
    engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, static_cast<WPARAM>(error),
                      reinterpret_cast<LPARAM>(path));
}

// Where an extraction writes: the target itself, or a scratch copy beside an existing target
// that takes its place once it is complete and checked.
struct ExtractTarget {
    OwnedFile file;
    const WCHAR* writing = nullptr;
    bool replacing = false;
};

// Asks the question a restore over target may need (it is missing at its original place, or
// newer than the version). False when the user skips the file. *exists: the target is there.
bool MayRestoreOver(CBackupEngine& engine, const WCHAR* target, const FILETIME& version,
                    bool noQuestions, bool* exists)
{
    WIN32_FILE_ATTRIBUTE_DATA found;
    *exists = LookUpFile(target, &found);
    int question = -1;
    if (!*exists)
        question = Q_ORIGINAL_MISSING;
    else if (CompareFileTime(&found.ftLastWriteTime, &version) > 0)
        question = Q_RESTORE_OVER_NEWER;
    return noQuestions || question < 0 ||
           engine.NotifySync(engine.NotifyWindow, WM_ENGINE_QUESTION, static_cast<WPARAM>(question),
                             reinterpret_cast<LPARAM>(target)) == 0;
}

// Opens where target's content is written: the engine's own scratch file in place; a new
// target as such (its folders made when missing); beside an existing one a scratch copy.
// createAttributes: those the restored file is created with. False after reporting.
bool OpenExtractTarget(CBackupEngine& engine, const WCHAR* target, bool inPlace, bool exists,
                       DWORD createAttributes, ExtractTarget* out)
{
    out->writing = target;
    if (inPlace) {
        const DWORD old = GetFileAttributesX(target);
        if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
            SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
        out->file.Reset(CreateFileX(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    } else {
        if (!exists) {
            // Never over a file that appeared since the look-up.
            out->file.Reset(CreateNewFile(target, createAttributes));
            if (!out->file && GetLastError() == ERROR_PATH_NOT_FOUND) {
                engine.CreatePathFolders(target);
                out->file.Reset(CreateNewFile(target, createAttributes));
            }
        }
        if (!out->file && (exists || GetLastError() == ERROR_FILE_EXISTS)) {
            out->file.Reset(CreateScratchBeside(target, createAttributes, &engine.RestoreScratch));
            out->writing = static_cast<const WCHAR*>(engine.RestoreScratch.data);
            out->replacing = true;
        }
    }
    if (!out->file) {
        Report(engine, ERR_WRITE_FILE, target);
        return false;
    }
    return true;
}

// How an extraction ends: failed is reported where it happened, damaged at the end (when asked).
struct ExtractOutcome {
    bool failed = false;
    bool damaged = false;
    bool Going() const { return !failed && !damaged; }
};

// One extraction's reading: the stored bytes in chunks, deciphered, inflated (or taken as they
// are at level 0) and written to the target when there is one.
struct StoredRead {
    CBackupEngine& engine;
    CopySource& in;
    const WCHAR* source;
    HANDLE out;            // INVALID_HANDLE_VALUE: only checked
    const WCHAR* target;
    bool compressed;
    ExtractOutcome outcome = {};
    ULONGLONG dataSize = 0;  // the stored bytes before any trailer
    StoredFileTrailer trailer{};
    uLong storedSum = adler32(0, Z_NULL, 0);

    // The size of the data; for a compressed copy its trailer's magic first. Its checksum is
    // compared with the bytes as this one pass reads them, before anything replaces the target.
    void Measure()
    {
        uint64_t size = 0;
        if (!in.Size(&size)) {
            outcome.failed = true;
            return;
        }
        if (!compressed) {
            dataSize = size;
            return;
        }
        const int read = ReadTrailer(in.Handle(), size, &trailer);
        if (read == TRAILER_UNREADABLE || (read == TRAILER_PRESENT && !Rewind(in.Handle()))) {
            Report(engine, ERR_READ_FILE, source);
            outcome.failed = true;
        } else if (read == TRAILER_DAMAGED) {
            outcome.damaged = true;
        } else {
            dataSize = size - sizeof trailer;
        }
    }

    // Inflates one chunk of `left` bytes into the target.
    void InflateChunk(const BYTE* input, uint32_t left, bool final)
    {
        CCompressStream& stream = engine.Compressor;
        for (;;) {
            uint32_t produced = 0;
            uint32_t used = 0;
            const BYTE* output = stream.Inflate(input, left, &produced, &used, final);
            if (!output) {
                outcome.damaged = true;  // a broken stream, or one that ended before its data
                return;
            }
            if (out != INVALID_HANDLE_VALUE && produced && !WriteAll(out, output, produced)) {
                Report(engine, ERR_WRITE_FILE, target);
                outcome.failed = true;
                return;
            }
            input += used;
            left -= used;
            if (stream.state == CCompressStream::IDLE) {
                if (left)
                    outcome.damaged = true;  // bytes behind the end of the stream
                return;
            }
            // Inflating drains a full output buffer before it takes more input.
            const bool outputFull = compressed && produced == stream.capacity;
            if (!left && !outputFull)
                return;
            if (!used && !produced) {
                if (left || final)
                    outcome.damaged = true;  // no progress possible
                return;
            }
        }
    }

    void Run()
    {
        BYTE* buffer = engine.CopyBufferIn;
        ULONGLONG remaining = dataSize;
        while (outcome.Going() && remaining > 0) {
            const DWORD piece = remaining < ENGINE_COPY_BUFFER_SIZE ? static_cast<DWORD>(remaining) : ENGINE_COPY_BUFFER_SIZE;
            DWORD got = 0;
            if (!in.Read(buffer, piece, &got) || got != piece) {
                // A short read: the stored file changed under the extraction.
                Report(engine, ERR_READ_FILE, source);
                outcome.failed = true;
                return;
            }
            if (compressed)
                storedSum = Adler32(static_cast<uint32_t>(storedSum), buffer, got);
            remaining -= got;
            engine.Cipher.Transform(buffer, got);
            InflateChunk(buffer, got, remaining == 0);
        }
        // The stream must have ended exactly with its data; only an empty original has no
        // stream.
        if (outcome.Going() && dataSize > 0 && engine.Compressor.state != CCompressStream::IDLE)
            outcome.damaged = true;
    }
};

// Stamps and closes the finished target and puts a scratch copy in the target's place; a
// failed extraction's file goes again. 0, or 1 when the extraction or the replacement failed.
int FinishExtractTarget(CBackupEngine& engine, ExtractTarget& out, const WCHAR* target,
                        const FILETIME& written, bool failed)
{
    if (!failed && !StampOpenCopy(out.file, written, 0))
        SetFileTime(out.file, &written, &written, &written);
    out.file.Reset();
    if (failed) {
        DeleteFileX(out.writing);
        return 1;
    }
    if (out.replacing && !ReplaceTarget(out.writing, target)) {
        SetFileAttributesX(out.writing, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(out.writing);
        Report(engine, ERR_WRITE_FILE, target);
        return 1;
    }
    return 0;
}

}  // namespace

int CBackupEngine::CheckTrailer(HANDLE file, ULONGLONG size, const WCHAR* path, bool reportDamage)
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

int CBackupEngine::ExtractStoredFile(const WCHAR* source, const WCHAR* target, bool noQuestions,
                                     bool reportDamage, const uint32_t* expectedChecksum)
{
    const DWORD attributes = GetFileAttributesX(source);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Report(*this, ERR_READ_FILE, source);
        return 1;
    }
    CopySource in;
    if (!in.Open(*this, source, FILE_SHARE_READ))
        return 1;
    const FILETIME written = in.LastWrite();

    // The engine's own scratch file is written in place; a new target is created as such (and
    // deleted again on failure); an existing one keeps its content until a complete, checked
    // copy written beside it takes its place.
    ExtractTarget out;
    if (target) {
        const bool inPlace = BackupTmpPath && (target == BackupTmpPath || _wcsicmp(target, BackupTmpPath) == 0);
        bool exists = false;
        if (!inPlace && !MayRestoreOver(*this, target, written, noQuestions, &exists))
            return 1;
        // What the restored file carries: the stored copy's attributes without read-only (of
        // those the engine gives a stored copy, the ones a file can be created with), given at
        // its creation.
        const DWORD restored = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        const DWORD createAttributes = (restored ? restored : FILE_ATTRIBUTE_NORMAL) | FILE_FLAG_SEQUENTIAL_SCAN;
        if (!OpenExtractTarget(*this, target, inPlace, exists, createAttributes, &out))
            return 1;
    }

    StoredRead read{*this, in, source, out.file.Get(), target, Compressor.Compresses()};
    read.Measure();
    bool begun = false;
    if (read.outcome.Going()) {
        begun = CopyBufferIn && Compressor.BeginInflate() == 0;
        if (!begun) {
            PostOutOfMemory();
            read.outcome.failed = true;
        }
    }
    if (begun) {
        read.Run();
        Compressor.End();
    }
    ExtractOutcome& outcome = read.outcome;
    if (outcome.Going() && read.compressed && read.storedSum != read.trailer.checksum)
        outcome.damaged = true;
    if (outcome.Going() && expectedChecksum && Compressor.adler != *expectedChecksum)
        outcome.damaged = true;
    if (outcome.damaged) {
        // A verbatim copy fails only its content checksum: it is no compressed file, and the
        // user is told that the stored file cannot be read as it should.
        if (reportDamage)
            Report(*this, read.compressed ? ERR_COMPRESSED_DAMAGED : ERR_READ_FILE, source);
        outcome.failed = true;
    }
    in.Close();
    return target ? FinishExtractTarget(*this, out, target, written, outcome.failed) : outcome.failed ? 1 : 0;
}
