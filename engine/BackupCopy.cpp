// The copy of an original into a new file of the storage: read in chunks, compressed unless
// Compression is 0, written through two fixed buffers, and abandoned as soon as the driver says
// the original changed. The target is reserved at the original's size first, so that a full
// drive shows before any data is written.
#include "BackupEngine.h"

#include <cstring>

#include "ActivityTimes.h"
#include "Adler32.h"
#include "FileWrappers.h"

namespace {

bool IsDiskFull(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

using SetInformationByHandleFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// Systems from Vista on set times and attributes through an open handle; older ones have only
// the calls by path.
SetInformationByHandleFunction SetInformationByHandle()
{
    static const SetInformationByHandleFunction function = [] {
        HMODULE system = GetModuleHandleA("kernel32.dll");
        return system ? reinterpret_cast<SetInformationByHandleFunction>(reinterpret_cast<void*>(
                            GetProcAddress(system, "SetFileInformationByHandle")))
                      : nullptr;
    }();
    return function;
}

// Gives a finished copy, still open for writing, its three times and its attributes in one
// call: reopening it by path for the times and setting the attributes by path cost a call each
// that is far dearer. False where the system cannot; the caller then sets them by path.
bool SetTimesAndAttributes(HANDLE file, const FILETIME& time, uint8_t attributes)
{
    const SetInformationByHandleFunction set = SetInformationByHandle();
    if (!set)
        return false;
    FILE_BASIC_INFO info{};
    info.CreationTime.LowPart = time.dwLowDateTime;
    info.CreationTime.HighPart = static_cast<LONG>(time.dwHighDateTime);
    info.LastAccessTime = info.CreationTime;
    info.LastWriteTime = info.CreationTime;
    info.FileAttributes = attributes;  // 0 would mean "unchanged"; a stored copy is read-only
    return set(file, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace

int CBackupEngine::CopyToStorage(const WCHAR* source, const WCHAR* target, FILETIME* lastWrite,
                                 uint8_t attributes, DWORD* storedKB, int skipDriverChecks)
{
    *storedKB = 0;
    if (!CopyBufferIn || !CopyBufferOut) {
        PostOutOfMemory();
        return 1;
    }
    HANDLE in = CreateFileX(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(source));
        return 1;
    }
    FILETIME created, accessed, written;
    if (!GetFileTime(in, &created, &accessed, &written)) {
        CloseHandle(in);
        return 1;
    }
    *lastWrite = written;
    HANDLE out = CreateFileX(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A target left behind read-only (or hidden or system) is replaced only once its
        // attributes are cleared; the target is most often not there at all.
        SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
        out = CreateFileX(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    }
    if (out == INVALID_HANDLE_VALUE) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(target));
        CloseHandle(in);
        return 1;
    }

    const LPARAM targetItem = reinterpret_cast<LPARAM>(target);
    bool failed = false;
    bool streamOpen = false;
    uint64_t totalWritten = 0;
    LARGE_INTEGER sizeValue{};
    uint64_t size = 0;
    if (!GetFileSizeEx(in, &sizeValue)) {
        failed = true;
    } else {
        size = static_cast<uint64_t>(sizeValue.QuadPart);
        // The uncompressed size must fit, also when compressing.
        const int64_t sizeKB = static_cast<int64_t>(SizeInKB(size));
        DWORD freeKB = 0;
        if (!StorageFreeKB(sizeKB, &freeKB)) {
            failed = true;  // the storage is out of reach for this pass
        } else if (sizeKB >= static_cast<int64_t>(freeKB)) {
            Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
            failed = true;
        }
    }
    if (!failed) {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        LARGE_INTEGER start{};
        if (!SetFilePointerEx(out, end, nullptr, FILE_BEGIN)) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
            failed = true;
        } else if (!SetEndOfFile(out)) {
            // Only a full drive is a full storage; any other refusal (a file too large for the
            // storage's file system) is this file's write failure.
            if (IsDiskFull(GetLastError()))
                Notify(NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
            else
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
            failed = true;
        } else if (!SetFilePointerEx(out, start, nullptr, FILE_BEGIN)) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
            failed = true;
        }
    }
    if (!failed) {
        if (Compressor.BeginDeflate()) {
            PostOutOfMemory();
            failed = true;
        } else {
            streamOpen = true;
        }
    }
    const bool compressing = Compressor.Compresses();
    uint32_t trailerChecksum = ADLER32_START;
    // Stored verbatim, the copy is the input itself; its content checksum is taken here.
    uint32_t verbatimChecksum = ADLER32_START;

    // Writes bytes to the target; a short count is a failure too (a full drive first answers
    // that way).
    auto writeOut = [&](BYTE* data, DWORD length) -> bool {
        Cipher.Transform(data, length);
        DWORD done = 0;
        if (!WriteFile(out, data, length, &done, nullptr) || done != length) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
            return false;
        }
        if (compressing)
            trailerChecksum = Adler32(trailerChecksum, data, length);
        totalWritten += length;
        return true;
    };
    DWORD outFill = 0;
    auto flushOutput = [&]() -> bool {
        const DWORD length = outFill;
        outFill = 0;
        return length == 0 || writeOut(CopyBufferOut, length);
    };
    // Collects the output in the output buffer, copying only what fits and writing it whenever
    // it is full, until the piece is used up: deflate output can be larger than one buffer. A
    // whole buffer's worth meeting an empty buffer is written from where it lies (the input
    // buffer at level 0, the compression buffer otherwise: both ours, both used up by now).
    auto emit = [&](const BYTE* data, uint32_t length) -> bool {
        while (length > 0) {
            if (outFill == 0 && length >= ENGINE_COPY_BUFFER_SIZE) {
                if (!writeOut(const_cast<BYTE*>(data), ENGINE_COPY_BUFFER_SIZE))
                    return false;
                data += ENGINE_COPY_BUFFER_SIZE;
                length -= ENGINE_COPY_BUFFER_SIZE;
                continue;
            }
            uint32_t room = ENGINE_COPY_BUFFER_SIZE - outFill;
            uint32_t piece = length < room ? length : room;
            memcpy(CopyBufferOut + outFill, data, piece);
            outFill += piece;
            data += piece;
            length -= piece;
            if (outFill == ENGINE_COPY_BUFFER_SIZE && !flushOutput())
                return false;
        }
        return true;
    };

    uint64_t readSoFar = 0;
    uint32_t pending = 0;  // input the previous deflate call left unconsumed
    while (!failed && readSoFar < size) {
        DWORD got = 0;
        if (!ReadFile(in, CopyBufferIn + pending, ENGINE_COPY_BUFFER_SIZE - pending, &got, nullptr)) {
            LARGE_INTEGER now{};
            if (GetFileSizeEx(in, &now) && static_cast<uint64_t>(now.QuadPart) == size)
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE,
                           reinterpret_cast<LPARAM>(source));
            failed = true;
            break;
        }
        // A source that shrank gives no bytes before its old size: the copy ends here rather
        // than wait for bytes that never come (also without the driver's checks).
        if (got == 0) {
            failed = true;
            break;
        }
        readSoFar += got;
        if (readSoFar > size) {
            failed = true;  // it grew while being copied
            break;
        }
        const bool final = readSoFar == size;
        uint32_t produced = 0;
        uint32_t consumed = 0;
        const BYTE* output = CopyBufferIn;
        if (compressing) {
            output = Compressor.Deflate(CopyBufferIn, pending + got, &produced, &consumed, final);
        } else {
            verbatimChecksum = Adler32(verbatimChecksum, CopyBufferIn, got);
            produced = consumed = got;
        }
        if (!output) {
            PostOutOfMemory();
            failed = true;
            break;
        }
        if (!emit(output, produced) || (final && !flushOutput())) {
            failed = true;
            break;
        }
        pending = pending + got - consumed;
        if (pending)
            memmove(CopyBufferIn, CopyBufferIn + consumed, pending);
        if (CopyChunkHook)
            CopyChunkHook(CopyChunkHookContext, readSoFar);
        if (!skipDriverChecks && Driver.CheckCopy() != DRIVER_OK) {
            failed = true;
            break;
        }
        // The storage-parameter change re-stores versions without the driver and does not stop
        // for Abort.
        if (!skipDriverChecks && AbortCounter != 0) {
            failed = true;
            break;
        }
    }
    if (streamOpen)
        Compressor.End();
    if (!compressing)
        Compressor.adler = verbatimChecksum;

    if (!failed && compressing) {
        StoredFileTrailer trailer{};
        trailer.checksum = trailerChecksum;
        memcpy(trailer.magic, STORED_TRAILER_MAGIC, sizeof trailer.magic);
        DWORD done = 0;
        if (!WriteFile(out, &trailer, sizeof trailer, &done, nullptr) || done != sizeof trailer) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
            failed = true;
        } else {
            totalWritten += sizeof trailer;
        }
    }
    if (!failed) {
        FILETIME again;
        if (!GetFileTime(in, &created, &accessed, &again) || CompareFileTime(&again, &written) != 0)
            failed = true;  // changed meanwhile: no message, the file is tried again later
    }
    // Cut off the reserve behind the written bytes (there is none when they filled it).
    if (!failed && totalWritten < size && !SetEndOfFile(out)) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
        failed = true;
    }
    // Nothing is written after this, so the times set stay.
    const bool stamped = !failed && SetTimesAndAttributes(out, written, attributes);
    CloseHandle(out);
    CloseHandle(in);
    // The times first: setting them opens the file for writing, which READONLY would refuse.
    if (!failed && !stamped && !SetFileTimesX(target, written)) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, targetItem);
        failed = true;
    }
    if (!failed && !stamped)
        SetFileAttributesX(target, attributes);
    if (failed) {
        SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(target);
        return 1;
    }
    *storedKB = SizeInKB(totalWritten);
    return 0;
}
