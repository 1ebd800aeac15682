// An engine that is not started, driven directly by the calling thread as its worker: a storage
// folder with an empty database, opened as a worker pass opens it, the driver device (the change
// tracker), the copy buffers and a message window on a thread of its own. With it, a reader of
// "Database.dat" and of stored copies of our own (the record layout and the stored-copy format,
// not the engine's structures).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BackupEngine.h"
#include "EngineRigDatabase.h"
#include "EngineRigWindow.h"

namespace enginerig {

struct RigSettings {
    int32_t maxVersions = 5;
    int32_t timeWindow = 0;       // minutes
    int32_t compression = 6;
    int32_t encryption = 0;
    int32_t maxFileSizeKB = 0;
    int32_t freeSpaceLimitKB = 0;
    int32_t maxTotalSizeKB = 0;
    int32_t backupFrequency = 0;
};

// Makes the engine ready to work on storage (ends with "\", holds "Database.dat") as its worker
// would: settings, storage paths, compression level, copy buffers, driver device, the database
// opened. False when a step failed.
bool PrepareEngine(CBackupEngine& engine, const std::wstring& storage, const RigSettings& settings,
                   HWND window);
// What a new start does: the database closed, lists and index dropped, counters reset, the
// database opened again and read into the index. False when it does not open or read.
bool RestartEngine(CBackupEngine& engine);
// A changed path reported as the worker does for OP_BACKUP_FILES; the new report or none.
ListNode* ReportPath(CBackupEngine& engine, const std::wstring& path);

// Every record of the file, in file order (free ones too); offsets behind the header.
struct FileRecord {
    enginerig::RawRecord record;
    uint32_t offset = 0;
};
std::vector<FileRecord> ReadRecords(const std::wstring& storage);
// The live record of a path (the last one without RF_FREE); false when there is none.
bool LiveRecord(const std::wstring& storage, const std::wstring& path, enginerig::RawRecord* out);

// Where version files of a record path lie: storage + "X<slot>\" + the mapped path.
std::wstring VersionFile(const std::wstring& storage, const std::wstring& recordPath, uint32_t slot);
// The content of a stored copy: inflated and its trailer checked when compressed. False when the
// file is missing, the trailer is wrong or the stream is damaged or cut short.
bool StoredContent(const std::wstring& versionFile, bool compressed, std::string* content);

// Deterministic test content: text and bytes mixed, as files are.
std::string MixedContent(size_t bytes, uint32_t seed);
void SetLastWriteValue(const std::wstring& path, uint64_t value);
// Equal contents, described by size and checksum when they differ (not dumped).
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// A test on such an engine: originals in a fresh folder of W:, the storage in a fresh folder of
// StorageDrive() (the small drive for storage-full tests).
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual RigSettings Settings() const { return RigSettings{}; }
    virtual wchar_t StorageDrive() const;

    // Writes an original below the work folder (its last-write time set when given).
    std::wstring WriteOriginal(const std::wstring& name, const std::string& content,
                               uint64_t lastWrite = 0);
    // Reports the paths and merges them (expects the merge to succeed).
    void ReportAndMerge(const std::vector<std::wstring>& paths);
    // The posted messages of this thread have reached the window.
    void Flush();
    // Flush, then forget every message recorded so far.
    void Forget();
    std::vector<enginerig::EngineMessage> Messages() const { return window->Messages(); }
    size_t Count(UINT message, WPARAM wParam = enginerig::EngineTestWindow::kAnyWParam) const;
    // The activity entry of a path (none when it has left the list).
    ListNode* ActivityNode(const std::wstring& path);
    // The live record of a path in the database file (fails the test when there is none).
    enginerig::RawRecord Live(const std::wstring& path);
    // The content of version slot `slot` of a record path, as stored with the current level.
    std::string Stored(const std::wstring& path, uint32_t slot);
    bool Compressed() const { return engine->Compressor.Compresses(); }

    std::wstring work;     // ends with "\"
    std::wstring storage;  // ends with "\"
    std::unique_ptr<enginerig::EngineTestWindow> window;
    std::unique_ptr<CBackupEngine> engine;
};

// A FILETIME value some minutes before now (negative: after now).
uint64_t MinutesAgo(int64_t minutes);

// The engine's copies call `hook` with `context` after every chunk they read, for the scope's
// life.
class CopyChunkHookScope {
public:
    CopyChunkHookScope(CBackupEngine& engine, void (*hook)(void*, uint64_t), void* context) : m_engine(engine)
    {
        engine.CopyChunkHook = hook;
        engine.CopyChunkHookContext = context;
    }
    ~CopyChunkHookScope()
    {
        m_engine.CopyChunkHook = nullptr;
        m_engine.CopyChunkHookContext = nullptr;
    }
    CopyChunkHookScope(const CopyChunkHookScope&) = delete;
    CopyChunkHookScope& operator=(const CopyChunkHookScope&) = delete;

private:
    CBackupEngine& m_engine;
};

}  // namespace enginerig
