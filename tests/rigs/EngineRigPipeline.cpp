#include "EngineRigPipeline.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "EngineRigRestore.h"
#include "EngineRigStarted.h"
#include "TestSupport.h"

using namespace testsupport;

namespace enginerig {

bool PrepareEngine(CBackupEngine& engine, const std::wstring& storage, const RigSettings& s,
                   HWND window)
{
    engine.NotifyWindow = window;
    EngineSettings& settings = engine.Settings;
    settings.MaxVersions = s.maxVersions;
    settings.TimeWindow = s.timeWindow;
    settings.Compression = s.compression;
    settings.Encryption = s.encryption;
    settings.MaxFileSize = s.maxFileSizeKB;
    settings.FreeSpaceLimitKB = s.freeSpaceLimitKB;
    settings.MaxTotalSizeKB = s.maxTotalSizeKB;
    settings.BackupFrequency = s.backupFrequency;
    if (engine.SetStorageLocation(Narrow(storage).c_str()))
        return false;
    if (engine.Compressor.SetLevel(s.compression, ENGINE_COPY_BUFFER_SIZE))
        return false;
    if (!engine.CopyBufferIn)
        (void)engine.CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE);
    if (!engine.CopyBufferOut)
        (void)engine.CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE);
    if (!engine.CopyBufferIn || !engine.CopyBufferOut)
        return false;
    if (!engine.Driver.IsOpen() && engine.Driver.Open(FALSE) != DRIVER_OK)
        return false;
    engine.DatabaseFile = engine.OpenDatabase();
    return engine.DatabaseFileOpen();
}

bool RestartEngine(CBackupEngine& engine)
{
    engine.CloseDatabase();
    for (int list = 0; list < LIST_COUNT; ++list)
        engine.ClearList(list, 0);
    engine.DropIndex();
    engine.StorageUsedKB.exchange(0);
    engine.FilesStored.exchange(0);
    engine.FilesPending.exchange(0);
    engine.DatabaseFile = engine.OpenDatabase();
    if (!engine.DatabaseFileOpen())
        return false;
    return engine.LoadIndex(1) == 0 && !engine.CorruptionPending();
}

ListNode* ReportPath(CBackupEngine& engine, const std::wstring& path)
{
    std::vector<WORD> entry(path.size() + 2);
    entry[0] = static_cast<WORD>(path.size());
    memcpy(entry.data() + 1, path.c_str(), 2 * path.size());
    entry[path.size() + 1] = 0;
    return engine.NewPendingEntry(entry.data(), EngineThread::Worker);
}

std::vector<FileRecord> ReadRecords(const std::wstring& storage)
{
    std::vector<FileRecord> records;
    const std::string file = enginerig::SettledDatabaseBytes(storage + L"Database.dat");
    size_t at = DATABASE_HEADER_SIZE;
    while (at < file.size()) {
        FileRecord r;
        size_t size = 0;
        if (!enginerig::ParseRecord(file, at, &r.record, &size)) {
            ADD_FAILURE() << "torn record at byte " << at << " of " << file.size();
            break;
        }
        r.offset = static_cast<uint32_t>(at - DATABASE_HEADER_SIZE);
        records.push_back(r);
        at += size;
    }
    return records;
}

bool LiveRecord(const std::wstring& storage, const std::wstring& path, enginerig::RawRecord* out)
{
    bool found = false;
    for (const FileRecord& r : ReadRecords(storage)) {
        if (!(r.record.flags & RF_FREE) && r.record.path == path) {
            EXPECT_FALSE(found) << "two live records of " << Narrow(path);
            *out = r.record;
            found = true;
        }
    }
    return found;
}

std::wstring VersionFile(const std::wstring& storage, const std::wstring& recordPath, uint32_t slot)
{
    std::wstring mapped;
    if (recordPath.size() > 1 && recordPath[1] == L':')
        mapped = recordPath.substr(0, 1) + recordPath.substr(2);
    else if (recordPath.size() > 2 && recordPath[0] == L'\\' && recordPath[1] == L'\\')
        mapped = L"_" + recordPath.substr(2);
    else
        mapped = recordPath;
    return storage + L"X" + std::to_wstring(slot) + L"\\" + mapped;
}

bool StoredContent(const std::wstring& versionFile, bool compressed, std::string* content)
{
    content->clear();
    if (GetFileAttributesW(versionFile.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    const std::string stored = ReadFileBytes(versionFile);
    if (!compressed) {
        *content = stored;
        return true;
    }
    if (stored.size() < 16 || stored.compare(stored.size() - 4, 4, "TSBF") != 0)
        return false;
    const size_t data = stored.size() - 16;
    const uLong adler = adler32(1, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(data));
    if (enginerig::U32(stored, data) != 0 || enginerig::U32(stored, data + 4) != 0 ||
        enginerig::U32(stored, data + 8) != static_cast<uint32_t>(adler))
        return false;
    if (data == 0)
        return true;  // an empty original: the trailer alone
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(data);
    char chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        content->append(chunk, sizeof chunk - stream.avail_out);
        if (rc == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END && stream.avail_in == 0;
}

std::string MixedContent(size_t bytes, uint32_t seed)
{
    static const char* const words[] = {"backup ", "version ", "ring ", "storage ", "file ",
                                        "change\r\n", "engine ", "0123456789 "};
    std::string out;
    out.reserve(bytes);
    uint32_t x = seed * 2654435761u + 12345;
    while (out.size() < bytes) {
        x = x * 1103515245u + 12345;
        if ((x >> 28) < 10) {
            out += words[(x >> 16) & 7];
        } else {
            for (int i = 0; i < 16 && out.size() < bytes; ++i) {
                x = x * 1103515245u + 12345;
                out += static_cast<char>(x >> 24);
            }
        }
    }
    out.resize(bytes);
    return out;
}

void SetLastWriteValue(const std::wstring& path, uint64_t value)
{
    FILETIME time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << actual.size() << " bytes (Adler-32 " << std::hex << Adler(actual) << ") where "
           << std::dec << expected.size() << " bytes (Adler-32 " << std::hex << Adler(expected)
           << ") were expected; first difference at byte " << std::dec << at;
}

}  // namespace enginerig

namespace enginerig {

uint64_t MinutesAgo(int64_t minutes)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t value = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return value - static_cast<uint64_t>(minutes * 600000000ll);
}

wchar_t PipelineTest::StorageDrive() const
{
    return kStorageDrive;
}

void PipelineTest::SetUp()
{
    work = FreshFolder(kWorkDrive);
    storage = FreshFolder(StorageDrive()) + L"Store\\";
    ASSERT_TRUE(CreateDirectoryW(storage.c_str(), nullptr));
    WriteEmptyDatabase(storage);
    window = std::make_unique<enginerig::EngineTestWindow>();
    engine = std::make_unique<CBackupEngine>();
    ASSERT_TRUE(PrepareEngine(*engine, storage, Settings(), window->Handle()));
}

void PipelineTest::TearDown()
{
    if (window)
        window->Release();
    engine.reset();
    window.reset();
}

std::wstring PipelineTest::WriteOriginal(const std::wstring& name, const std::string& content,
                                         uint64_t lastWrite)
{
    const std::wstring path = work + name;
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    WriteFileBytes(path, content);
    if (lastWrite)
        SetLastWriteValue(path, lastWrite);
    return path;
}

void PipelineTest::ReportAndMerge(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths)
        ASSERT_NE(ReportPath(*engine, path), nullptr) << Narrow(path);
    ASSERT_EQ(engine->MergePending(), 0);
}

void PipelineTest::Flush()
{
    // Posts from one thread arrive in order: once this one is there, so are the engine's.
    // Each flush waits for a marker of its own.
    static LONG markers = 0;
    const WPARAM marker = 0x7E570000u + static_cast<WPARAM>(InterlockedIncrement(&markers));
    PostMessageW(window->Handle(), WM_ENGINE_NOTHING_TO_DELETE, marker, 0);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_NOTHING_TO_DELETE, marker));
}

void PipelineTest::Forget()
{
    Flush();
    window->ClearMessages();
}

size_t PipelineTest::Count(UINT message, WPARAM wParam) const
{
    return enginerig::CountMessages(window->Messages(), message, wParam);
}

ListNode* PipelineTest::ActivityNode(const std::wstring& path)
{
    for (ListNode* node = engine->ListHead[LIST_ACTIVITY]; node; node = node->next)
        if (std::wstring(node->record.path, node->record.length) == path)
            return node;
    return nullptr;
}

enginerig::RawRecord PipelineTest::Live(const std::wstring& path)
{
    enginerig::RawRecord record;
    EXPECT_TRUE(LiveRecord(storage, path, &record)) << "no live record of " << Narrow(path);
    return record;
}

std::string PipelineTest::Stored(const std::wstring& path, uint32_t slot)
{
    std::string content;
    EXPECT_TRUE(StoredContent(VersionFile(storage, path, slot), Compressed(), &content))
        << "slot " << slot << " of " << Narrow(path);
    return content;
}

}  // namespace enginerig
