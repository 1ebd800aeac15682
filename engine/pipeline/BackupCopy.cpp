// The copy of an original into a new file of the storage: read in chunks, compressed unless
// Compression is 0, written through two fixed buffers, and abandoned as soon as the driver says
// the original changed. The target is reserved at the original's size first, so that a full
// drive shows before any data is written.
#include "BackupEngine.h"

#include <cstring>
#include <utility>

#include "ActivityTimes.h"
#include "Adler32.h"
#include "FileWrappers.h"
#include "copy/CopyStream.h"
#include "ownership/OwnedHandle.h"

namespace {

bool IsDiskFull(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

void ReportWriteFailure(CBackupEngine& engine, const WCHAR* target)
{
    engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(target));
}

// Creates the target for writing (and, when it is to be renamed by its handle, for that too);
// none after reporting.
OwnedFile CreateStorageTarget(CBackupEngine& engine, const WCHAR* target, bool renamedByHandle)
{
    const DWORD access = GENERIC_WRITE | (renamedByHandle ? DELETE : 0);
    OwnedFile out(CreateFileX(target, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out && GetLastError() == ERROR_ACCESS_DENIED) {
        // A target left behind read-only (or hidden or system) is replaced only once its
        // attributes are cleared; the target is most often not there at all.
        SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
        out.Reset(CreateFileX(target, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    }
    if (!out)
        ReportWriteFailure(engine, target);
    return out;
}

// Makes sure the storage has room for the uncompressed size and reserves it in the target, so
// that a full drive shows before any data is written. False when it has not (reported as a full
// storage or a write failure, or quietly while the free space cannot be had).
bool ReserveTarget(CBackupEngine& engine, HANDLE out, uint64_t size, const WCHAR* target)
{
    // The uncompressed size must fit, also when compressing.
    const int64_t sizeKB = static_cast<int64_t>(SizeInKB(size));
    DWORD freeKB = 0;
    if (!engine.StorageFreeKB(sizeKB, &freeKB))
        return false;  // the storage is out of reach for this pass
    if (sizeKB >= static_cast<int64_t>(freeKB)) {
        engine.Notify(engine.NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
        return false;
    }
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(out, end, nullptr, FILE_BEGIN)) {
        ReportWriteFailure(engine, target);
        return false;
    }
    if (!SetEndOfFile(out)) {
        // Only a full drive is a full storage; any other refusal (a file too large for the
        // storage's file system) is this file's write failure.
        if (IsDiskFull(GetLastError()))
            engine.Notify(engine.NotifyWindow, WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
        else
            ReportWriteFailure(engine, target);
        return false;
    }
    if (!SetFilePointerEx(out, start, nullptr, FILE_BEGIN)) {
        ReportWriteFailure(engine, target);
        return false;
    }
    return true;
}

// The output side of a copy into the storage: bytes are enciphered, written and (when
// compressing) summed for the trailer; the output buffer collects what deflate gives.
class StorageWriter {
public:
    StorageWriter(CBackupEngine& engine, HANDLE out, const WCHAR* target, bool compressing)
        : engine_(engine), out_(out), target_(target), compressing_(compressing)
    {
    }

    // Writes bytes to the target; a short count is a failure too (a full drive first answers
    // that way).
    bool Write(BYTE* data, DWORD length)
    {
        engine_.Cipher.Transform(data, length);
        DWORD done = 0;
        if (!WriteFile(out_, data, length, &done, nullptr) || done != length) {
            ReportWriteFailure(engine_, target_);
            return false;
        }
        if (compressing_)
            trailerChecksum_ = Adler32(trailerChecksum_, data, length);
        written_ += length;
        return true;
    }

    bool Flush()
    {
        const DWORD length = fill_;
        fill_ = 0;
        return length == 0 || Write(engine_.CopyBufferOut, length);
    }

    // Collects the output in the output buffer, copying only what fits and writing it whenever
    // it is full, until the piece is used up: deflate output can be larger than one buffer. A
    // whole buffer's worth meeting an empty buffer is written from where it lies (the input
    // buffer at level 0, the compression buffer otherwise: both ours, both used up by now).
    bool Emit(const BYTE* data, uint32_t length)
    {
        while (length > 0) {
            if (fill_ == 0 && length >= ENGINE_COPY_BUFFER_SIZE) {
                if (!Write(const_cast<BYTE*>(data), ENGINE_COPY_BUFFER_SIZE))
                    return false;
                data += ENGINE_COPY_BUFFER_SIZE;
                length -= ENGINE_COPY_BUFFER_SIZE;
                continue;
            }
            const uint32_t room = ENGINE_COPY_BUFFER_SIZE - fill_;
            const uint32_t piece = length < room ? length : room;
            memcpy(engine_.CopyBufferOut + fill_, data, piece);
            fill_ += piece;
            data += piece;
            length -= piece;
            if (fill_ == ENGINE_COPY_BUFFER_SIZE && !Flush())
                return false;
        }
        return true;
    }

    // The trailer of a compressed copy: its magic and the Adler-32 of the bytes written.
    bool WriteTrailer()
    {
        StoredFileTrailer trailer{};
        trailer.checksum = trailerChecksum_;
        memcpy(trailer.magic, STORED_TRAILER_MAGIC, sizeof trailer.magic);
        DWORD done = 0;
        if (!WriteFile(out_, &trailer, sizeof trailer, &done, nullptr) || done != sizeof trailer) {
            ReportWriteFailure(engine_, target_);
            return false;
        }
        written_ += sizeof trailer;
        return true;
    }

    uint64_t Written() const { return written_; }

private:
    CBackupEngine& engine_;
    HANDLE out_;
    const WCHAR* target_;
    bool compressing_;
    uint32_t trailerChecksum_ = ADLER32_START;
    uint64_t written_ = 0;
    DWORD fill_ = 0;
};

// One copy in progress: the source read in chunks into the input buffer, passed through
// deflate (or taken as it is at level 0) and on to the writer.
struct StorageCopy {
    CBackupEngine& engine;
    CopySource& in;
    StorageWriter& writer;
    const WCHAR* source;
    uint64_t size;
    bool compressing;
    bool skipDriverChecks;
    uint64_t readSoFar = 0;
    uint32_t pending = 0;  // input the previous deflate call left unconsumed
    // Stored verbatim, the copy is the input itself; its content checksum is taken here.
    uint32_t verbatimChecksum = ADLER32_START;

    // Reads the next chunk; false when the copy must end (reported where that is the reading's
    // fault).
    bool ReadChunk(DWORD* got)
    {
        BYTE* into = engine.CopyBufferIn + pending;
        if (!in.Read(into, ENGINE_COPY_BUFFER_SIZE - pending, got)) {
            uint64_t now = 0;
            if (in.Size(&now) && now == size)
                engine.NotifySync(engine.NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE,
                                  reinterpret_cast<LPARAM>(source));
            return false;
        }
        // A source that shrank gives no bytes before its old size: the copy ends here rather
        // than wait for bytes that never come (also without the driver's checks).
        if (*got == 0)
            return false;
        readSoFar += *got;
        return readSoFar <= size;  // otherwise it grew while being copied
    }

    // Compresses (or takes) the chunk and passes the output on.
    bool PassOn(DWORD got)
    {
        const bool final = readSoFar == size;
        uint32_t produced = 0;
        uint32_t consumed = 0;
        BYTE* buffer = engine.CopyBufferIn;
        const BYTE* output = buffer;
        if (compressing) {
            output = engine.Compressor.Deflate(buffer, pending + got, &produced, &consumed, final);
        } else {
            verbatimChecksum = Adler32(verbatimChecksum, buffer, got);
            produced = consumed = got;
        }
        if (!output) {
            engine.PostOutOfMemory();
            return false;
        }
        if (!writer.Emit(output, produced) || (final && !writer.Flush()))
            return false;
        pending = pending + got - consumed;
        if (pending)
            memmove(buffer, buffer + consumed, pending);
        return true;
    }

    // Whether the copy may go on after a chunk: the driver saw no change of the original, and
    // no Abort came. The storage-parameter change re-stores versions without the driver and
    // does not stop for Abort.
    bool MayGoOn()
    {
        if (engine.CopyChunkHook)
            engine.CopyChunkHook(engine.CopyChunkHookContext, readSoFar);
        if (skipDriverChecks)
            return true;
        return engine.Driver.CheckCopy() == DRIVER_OK && engine.AbortCounter == 0;
    }

    bool Run()
    {
        while (readSoFar < size) {
            DWORD got = 0;
            if (!ReadChunk(&got) || !PassOn(got) || !MayGoOn())
                return false;
        }
        return true;
    }
};

}  // namespace

int CBackupEngine::CopyToStorage(const WCHAR* source, const WCHAR* target, FILETIME* lastWrite,
                                 uint8_t attributes, DWORD* storedKB, bool skipDriverChecks)
{
    return CopyToStorageKeptOpen(source, target, lastWrite, attributes, storedKB, skipDriverChecks, nullptr);
}

int CBackupEngine::CopyToStorageKeptOpen(const WCHAR* source, const WCHAR* target, FILETIME* lastWrite,
                                         uint8_t attributes, DWORD* storedKB, bool skipDriverChecks,
                                         OwnedFile* finished)
{
    *storedKB = 0;
    if (finished)
        finished->Reset();
    // Windows 9x has no rename through a handle (nor the right to ask for one).
    const bool renamedByHandle = finished && !RunningOnWindows9x();
    if (!CopyBufferIn || !CopyBufferOut) {
        PostOutOfMemory();
        return 1;
    }
    CopySource in;
    if (!in.Open(*this, source, FILE_SHARE_READ | FILE_SHARE_WRITE))
        return 1;
    const FILETIME written = in.LastWrite();
    *lastWrite = written;
    OwnedFile out = CreateStorageTarget(*this, target, renamedByHandle);
    if (!out)
        return 1;

    uint64_t size = 0;
    bool failed = !in.Size(&size) || !ReserveTarget(*this, out, size, target);
    bool streamOpen = false;
    if (!failed) {
        streamOpen = Compressor.BeginDeflate() == 0;
        if (!streamOpen) {
            PostOutOfMemory();
            failed = true;
        }
    }
    const bool compressing = Compressor.Compresses();
    StorageWriter writer(*this, out, target, compressing);
    StorageCopy copy{*this, in, writer, source, size, compressing, skipDriverChecks};
    if (!failed)
        failed = !copy.Run();
    if (streamOpen)
        Compressor.End();
    if (!compressing)
        Compressor.adler = copy.verbatimChecksum;

    if (!failed && compressing)
        failed = !writer.WriteTrailer();
    if (!failed && !in.Unchanged())
        failed = true;  // changed meanwhile: no message, the file is tried again later
    // Cut off the reserve behind the written bytes (there is none when they filled it).
    if (!failed && writer.Written() < size && !SetEndOfFile(out)) {
        ReportWriteFailure(*this, target);
        failed = true;
    }
    // Nothing is written after this, so the times set stay. A stored copy is read-only, so its
    // attributes are never 0 ("unchanged").
    const bool stamped = !failed && StampOpenCopy(out, written, attributes);
    if (stamped && renamedByHandle) {
        // Complete: the copy only moves from here, and the original is read no more.
        *finished = std::move(out);
        LateCloser.Close(in.Release());
    }
    in.Close();
    out.Reset();
    // The times first: setting them opens the file for writing, which READONLY would refuse.
    if (!failed && !stamped && !SetFileTimesX(target, written)) {
        ReportWriteFailure(*this, target);
        failed = true;
    }
    if (!failed && !stamped)
        SetFileAttributesX(target, attributes);
    if (failed) {
        SetFileAttributesX(target, FILE_ATTRIBUTE_NORMAL);
        DeleteFileX(target);
        return 1;
    }
    *storedKB = SizeInKB(writer.Written());
    return 0;
}
