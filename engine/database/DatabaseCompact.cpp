// Compaction (OP_COMPACT): the live records of "Database.dat" are copied in file order into
// "Databas$.dat" behind the unchanged 1024-byte header, every index entry takes its record's
// new offset, and the new file is swapped in. On any give-up the saved offsets go back.
#include "BackupEngine.h"

#include <cstring>
#include <vector>

namespace {

// Records are gathered and written in pieces of this size.
constexpr DWORD COMPACT_WRITE_PIECE = 0x100000;

// The index entries in chain order with the offsets they had, so a give-up puts them back
// without rereading anything.
class SavedOffsets {
public:
    bool Save(IndexEntry* const* chains, DWORD count)
    {
        try {
            entries_.reserve(count);
            offsets_.reserve(count);
            for (DWORD chain = 0; chain < INDEX_CHAINS; ++chain)
                for (IndexEntry* entry = chains[chain]; entry; entry = entry->next) {
                    entries_.push_back(entry);
                    offsets_.push_back(entry->recordOffset);
                }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void PutBack() const
    {
        for (size_t i = 0; i < entries_.size(); ++i)
            entries_[i]->recordOffset = offsets_[i];
    }

private:
    std::vector<IndexEntry*> entries_;
    std::vector<DWORD> offsets_;
};

// The records appended to "Databas$.dat", written a piece at a time.
class RecordAppender {
public:
    explicit RecordAppender(HANDLE file) : file_(file) {}
    [[nodiscard]] bool Reserve()
    {
        try {
            buffer_.reserve(COMPACT_WRITE_PIECE + 0x20000);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // The offset the record gets; false when a write failed.
    [[nodiscard]] bool Append(const BackupRecord* record, DWORD size, DWORD* offset)
    {
        *offset = written_ + static_cast<DWORD>(buffer_.size());
        const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        BackupRecord* copy = reinterpret_cast<BackupRecord*>(buffer_.data() + (buffer_.size() - size));
        copy->flags &= static_cast<uint16_t>(~RF_NEVER_IN_FILE);
        return buffer_.size() < COMPACT_WRITE_PIECE || Flush();
    }
    [[nodiscard]] bool Flush()
    {
        if (buffer_.empty())
            return true;
        DWORD done = 0;
        const DWORD size = static_cast<DWORD>(buffer_.size());
        if (!WriteFile(file_, buffer_.data(), size, &done, nullptr) || done != size)
            return false;
        written_ += size;
        buffer_.clear();
        return true;
    }

private:
    HANDLE file_;
    std::vector<BYTE> buffer_;
    DWORD written_ = 0;
};

}  // namespace

int CBackupEngine::CompactDatabase()
{
    LARGE_INTEGER size{};
    if (!DatabaseOpen() || !GetFileSizeEx(DatabaseFile, &size))
        size.QuadPart = 0;
    const ULONGLONG records = size.QuadPart > DATABASE_HEADER_SIZE ? ULONGLONG(size.QuadPart) - DATABASE_HEADER_SIZE : 0;
    const DWORD total = records > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(records);
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_COMPACT, total);
    const int result = DatabaseOpen() ? CompactInto(total, size.QuadPart >= DATABASE_HEADER_SIZE) : 1;
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_COMPACT, total);
    return result;
}

int CBackupEngine::CompactInto(DWORD total, bool hasHeader)
{
    SavedOffsets saved;
    if (!saved.Save(Index, IndexLiveEntries)) {
        PostOutOfMemory();
        return 1;
    }
    RewriteStep();
    RebuildFile = NewDatabasePath ? CreateFileA(NewDatabasePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                                  : INVALID_HANDLE_VALUE;
    if (RebuildFile == INVALID_HANDLE_VALUE)
        return 1;
    if (hasHeader && CopyHeaderInto(RebuildFile)) {
        DropNewDatabase();
        return 1;
    }
    const bool copied = CopyLiveRecords(total);
    if (!copied) {
        DropNewDatabase();
        saved.PutBack();
        return 0;
    }
    // Both files closed; the one that is "Database.dat" at the end is recorded as closed.
    const DWORD oldBytes = CloseWithoutRecord(&DatabaseFile);
    const DWORD newBytes = CloseWithoutRecord(&RebuildFile);
    if (SwapInNewDatabase(false) == 0) {
        RecordDatabaseClose(newBytes);
    } else {
        saved.PutBack();
        DropNewDatabase();
        RecordDatabaseClose(oldBytes);
    }
    DatabaseFile = OpenDatabase();
    return 0;
}

int CBackupEngine::CopyHeaderInto(HANDLE target)
{
    DatabaseHeader header;
    DWORD done = 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(DatabaseFile, start, nullptr, FILE_BEGIN) ||
        !ReadFile(DatabaseFile, &header, sizeof header, &done, nullptr) || done != sizeof header) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_DATABASE, reinterpret_cast<LPARAM>(DatabasePath.data));
        return 1;
    }
    RewriteStep();
    if (!WriteFile(target, &header, sizeof header, &done, nullptr) || done != sizeof header) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, reinterpret_cast<LPARAM>(NewDatabasePath.data));
        return 1;
    }
    return 0;
}

bool CBackupEngine::CopyLiveRecords(DWORD total)
{
    RecordAppender appender(RebuildFile);
    if (!appender.Reserve()) {
        PostOutOfMemory();
        return false;
    }
    ReadAheadActive = 1;
    ReadAheadLength = 0;
    bool complete = true;
    for (DWORD offset = 0; complete && offset < total;) {
        if (AbortCounter) {
            complete = false;
            break;
        }
        DWORD length = 0;
        const int read = ReadRecordInto(DatabaseFile, offset, &RecordBuffer, &length);
        if (read != 0) {
            // The old database stays as it is; the damage is the validation's and the next
            // load's to report.
            if (read == 3)
                PostOutOfMemory();
            else if (read != 4)
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_DATABASE, reinterpret_cast<LPARAM>(DatabasePath.data));
            complete = false;
            break;
        }
        const BackupRecord* record = RecordBuffer.As<const BackupRecord>();
        Notify(NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_COMPACT, offset + length);
        if (!(record->flags & RF_FREE)) {
            // The live record's entry is the one that still holds its old offset: entries moved
            // before hold smaller offsets of the new file.
            IndexEntry* entry = Index[record->identifier & INDEX_CHAIN_MASK];
            while (entry && !(entry->identifier == record->identifier && entry->recordOffset == offset))
                entry = entry->next;
            DWORD newOffset = 0;
            if (!entry) {
                complete = false;
                break;
            }
            RewriteStep();
            if (!appender.Append(record, length, &newOffset)) {
                NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, reinterpret_cast<LPARAM>(NewDatabasePath.data));
                complete = false;
                break;
            }
            entry->recordOffset = newOffset;
        }
        offset += length;
    }
    if (complete) {
        RewriteStep();
        if (!appender.Flush()) {
            NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_DATABASE, reinterpret_cast<LPARAM>(NewDatabasePath.data));
            complete = false;
        }
    }
    ReadAheadActive = 0;
    ReadAheadLength = 0;
    ReadAheadBuffer.Free();
    return complete && !AbortCounter;
}
