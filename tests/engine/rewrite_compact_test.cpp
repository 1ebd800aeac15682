// Compaction: the freed records go, the header and the order stay, every index entry reads its
// record at its new offset; every give-up leaves "Database.dat" byte for byte as it was, with
// every old offset in the index. Database files are written and read by the test's own code.
#include "EngineRig.h"

#include <functional>
#include <map>

using namespace enginerig;
using namespace testsupport;

namespace {

int g_stepsBeforeAbort = -1;
CBackupEngine* g_abortEngine = nullptr;

void AbortAtStep()
{
    if (g_stepsBeforeAbort >= 0 && g_stepsBeforeAbort-- == 0)
        ++g_abortEngine->AbortCounter;  // as Abort does while the operation runs
}

// A header with owner fields, as the setup wizard claims a location.
std::string ClaimedHeader()
{
    std::string header = HeaderBytes();
    const std::string owner = "Ada Owner";
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    header.replace(128, owner.size(), owner);
    header.replace(192, id.size(), id);
    header[300] = 'x';
    return header;
}

class Compact : public UnstartedEngineTest {
protected:
    // Writes count records, every third one freed, and loads them.
    void Build(int count)
    {
        bytes = ClaimedHeader();
        for (int i = 0; i < count; ++i) {
            RawRecord r = Record(L"C:\\docs\\file" + std::to_wstring(i) + L".txt", static_cast<uint32_t>(i + 1));
            const bool freed = i % 3 == 1;
            if (freed) {
                r.flags |= RF_FREE;
                freedBytes += RecordBytes(r).size();
            } else {
                live.push_back(r);
                liveOffsets.push_back(static_cast<uint32_t>(bytes.size() - 1024));
            }
            bytes += RecordBytes(r);
        }
        WriteFileBytes(DatabaseFilePath(), bytes);
        ASSERT_TRUE(OpenAsWorker());
        ASSERT_EQ(engine->LoadIndex(1), 0);
        window->Pump();
        window->Clear();
    }
    uint32_t OffsetInIndex(const RawRecord& r)
    {
        IndexEntry* entry = *engine->FindIndexEntry(r.identifier, r.path.c_str(), static_cast<uint32_t>(r.path.size()));
        return entry ? entry->recordOffset : 0xFFFFFFFFu;
    }
    void ExpectUntouched(const char* what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(ReadFileBytes(DatabaseFilePath()) == bytes, true) << "Database.dat changed";
        EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
        EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
        for (size_t i = 0; i < live.size(); ++i)
            EXPECT_EQ(OffsetInIndex(live[i]), liveOffsets[i]) << Narrow(live[i].path);
        EXPECT_EQ(engine->State, ENGINE_ACTIVE);
        EXPECT_FALSE(engine->CorruptionPending());
        // The next wake-up opens the file: no storage change is seen.
        if (engine->DatabaseFileOpen())
            engine->CloseDatabase();
        EXPECT_TRUE(OpenAsWorker());
        EXPECT_EQ(engine->State, ENGINE_ACTIVE);
        EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 0u);
    }

    std::string bytes;
    std::vector<RawRecord> live;
    std::vector<uint32_t> liveOffsets;
    size_t freedBytes = 0;
    HANDLE holder = INVALID_HANDLE_VALUE;
};

TEST_F(Compact, DropsExactlyTheFreedRecords)
{
    Build(60);
    ASSERT_EQ(engine->CompactDatabase(), 0);
    window->Pump();
    const std::string after = ReadFileBytes(DatabaseFilePath());
    EXPECT_EQ(after.size(), bytes.size() - freedBytes);
    EXPECT_EQ(after.substr(0, 1024) == bytes.substr(0, 1024), true) << "the header changed";
    size_t at = 1024;
    for (const RawRecord& expected : live) {
        RawRecord got;
        size_t size = 0;
        ASSERT_TRUE(ParseRecord(after, at, &got, &size));
        EXPECT_EQ(got.path, expected.path);
        EXPECT_EQ(got.flags, expected.flags);
        EXPECT_EQ(got.checksum, expected.checksum);
        EXPECT_EQ(OffsetInIndex(expected), at - 1024) << Narrow(expected.path);
        at += size;
    }
    EXPECT_EQ(at, after.size());
    EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
    EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    // Reopened, and recorded at the size it has, so the next opening sees no change.
    ASSERT_TRUE(engine->DatabaseFileOpen());
    EXPECT_EQ(engine->DatabaseSizeBytes, after.size());
    engine->CloseDatabase();
    EXPECT_TRUE(OpenAsWorker());
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    // Every record reads back at its entry's offset.
    for (const RawRecord& expected : live) {
        DWORD length = 0;
        const BackupRecord* read = engine->ReadRecord(OffsetInIndex(expected), &length);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(std::wstring(read->path), expected.path);
    }
}

struct GiveUp {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> after;
};

TEST_F(Compact, GivingUpKeepsTheDatabaseAndItsOffsets)
{
    const std::vector<GiveUp> cases = {
        {"abort before the first record", [this] { ++engine->AbortCounter; }, nullptr},
        {"abort in the middle",
         [this] {
             g_abortEngine = engine;
             g_stepsBeforeAbort = 12;
             engine->RewriteStepHook = AbortAtStep;
         },
         nullptr},
        {"a damaged record in the middle",
         [this] {
             // Another writer damages one record's path after the load.
             engine->CloseDatabase();
             bytes[1024 + liveOffsets[20] + 70] ^= 0x01;
             WriteFileBytes(DatabaseFilePath(), bytes);
             ASSERT_TRUE(OpenAsWorker());
         },
         nullptr},
        {"Database.dat held open elsewhere, so the swap fails",
         [this] {
             holder = CreateFileW(DatabaseFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
             ASSERT_NE(holder, INVALID_HANDLE_VALUE);
         },
         [this] { CloseHandle(holder); }},
    };
    for (const GiveUp& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        bytes.clear();
        live.clear();
        liveOffsets.clear();
        freedBytes = 0;
        Build(40);
        c.arrange();
        EXPECT_EQ(engine->CompactDatabase(), 0);
        window->Pump();
        EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
        engine->RewriteStepHook = nullptr;
        g_stepsBeforeAbort = -1;
        engine->AbortCounter = 0;
        if (c.after)
            c.after();
        ExpectUntouched(c.what);
    }
}

TEST_F(Compact, AFailingWriteOnAFullDriveKeepsTheDatabase)
{
    if (!SmallDriveIsLimited()) GTEST_SKIP() << "the session has no small drive";
    delete engine;
    storage = FreshFolder(kSmallDrive);
    engine = new CBackupEngine;
    engine->NotifyWindow = window->hwnd;
    ASSERT_EQ(engine->SetStorageLocation(Narrow(storage).c_str()), 0);
    Build(6000);
    // Fill the drive, leaving far less room than the compacted file needs.
    const std::wstring filler = storage + L"filler.bin";
    HANDLE fill = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(fill, INVALID_HANDLE_VALUE);
    std::string chunk(1 << 16, 'f');
    DWORD written = 0;
    while (WriteFile(fill, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) && written == chunk.size()) {
    }
    LARGE_INTEGER fillSize;
    ASSERT_TRUE(GetFileSizeEx(fill, &fillSize));
    fillSize.QuadPart -= 65536;
    ASSERT_TRUE(SetFilePointerEx(fill, fillSize, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(fill));
    CloseHandle(fill);

    EXPECT_EQ(engine->CompactDatabase(), 0);
    window->Pump();
    EXPECT_GE(window->CountError(ERR_WRITE_DATABASE), 1u);
    ExpectUntouched("full drive");
    DeleteFileW(filler.c_str());
}

}  // namespace
