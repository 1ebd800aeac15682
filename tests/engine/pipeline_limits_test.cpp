// The storage limits: MaxFileSize keeps large files out, MaxTotalSize and FreeSpaceLimit stop
// the batch with a storage-full report, and a file the storage drive cannot hold (checked before
// the copy, or found while writing) is deferred without touching what is stored. The drive tests
// run on the small drive F:, a tmpfs that really fills up.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

class PipelineFileSize : public PipelineTest {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.maxFileSizeKB = 10;
        return s;
    }
};

TEST_F(PipelineFileSize, FilesOverMaxFileSizeAreNotTakenIn)
{
    // (bytes + 512) / 1024 over the whole size: 10 KB + 511 bytes is 10 KB, + 512 is 11 KB.
    const std::wstring fits = WriteOriginal(L"fits.bin", std::string(10 * 1024 + 511, 'a'));
    const std::wstring over = WriteOriginal(L"over.bin", std::string(10 * 1024 + 512, 'b'));
    EXPECT_NE(ReportPath(*engine, fits), nullptr);
    EXPECT_EQ(ReportPath(*engine, over), nullptr);
    ASSERT_EQ(engine->MergePending(), 0);
    enginerig::RawRecord record;
    EXPECT_TRUE(LiveRecord(storage, fits, &record));
    EXPECT_FALSE(LiveRecord(storage, over, &record));
}

class PipelineTotalSize : public PipelineTest {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = 0;
        s.maxTotalSizeKB = 150;
        return s;
    }
};

TEST_F(PipelineTotalSize, ReachingMaxTotalSizeStopsTheBatch)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(WriteOriginal(L"part" + std::to_wstring(i) + L".bin",
                                      MixedContent(100 * 1024, 40 + i), MinutesAgo(20)));
    ReportAndMerge(paths);
    Forget();
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE), 1u);
    EXPECT_TRUE(Live(paths[0]).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(paths[1]).flags & RF_BACKED_UP);
    EXPECT_EQ(Live(paths[2]).flags, 0) << "not tried: neither stored nor deferred";
    EXPECT_TRUE(SameBytes(Stored(paths[0], 1), ReadFileBytes(paths[0])));
    EXPECT_TRUE(SameBytes(Stored(paths[1], 1), ReadFileBytes(paths[1])));
    EXPECT_EQ(engine->Counters().storageUsedKB, 200);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
}

// The storage on the small drive.
class PipelineSmallDrive : public PipelineTest {
protected:
    void SetUp() override
    {
        if (!SmallDriveIsLimited())
            GTEST_SKIP() << "F: is not a small drive of its own in this session";
        PipelineTest::SetUp();
    }
    wchar_t StorageDrive() const override { return kSmallDrive; }
    RigSettings Settings() const override
    {
        RigSettings s = PipelineTest::Settings();
        s.compression = level;
        s.timeWindow = 0;
        return s;
    }
    uint64_t FreeBytes() const
    {
        ULARGE_INTEGER available{}, total{}, free{};
        EXPECT_TRUE(GetDiskFreeSpaceExW(L"F:\\", &available, &total, &free));
        return available.QuadPart;
    }
    int32_t level = 0;
};

TEST_F(PipelineSmallDrive, ReachingFreeSpaceLimitStopsTheBatch)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(WriteOriginal(L"chunk" + std::to_wstring(i) + L".bin",
                                      MixedContent(1000 * 1024, 60 + i), MinutesAgo(20)));
    ReportAndMerge(paths);
    engine->Settings.FreeSpaceLimitKB = static_cast<int32_t>(engine->GetFreeSpaceKB(1)) - 1500;
    Forget();
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE), 1u);
    EXPECT_TRUE(Live(paths[0]).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(paths[1]).flags & RF_BACKED_UP);
    EXPECT_EQ(Live(paths[2]).flags, 0);
    EXPECT_TRUE(SameBytes(Stored(paths[1], 1), ReadFileBytes(paths[1])));
}

TEST_F(PipelineSmallDrive, FileOfTheFreeSpaceIsDeferredAndTheBatchGoesOn)
{
    const std::wstring big = WriteOriginal(L"big.bin", "first, small version", MinutesAgo(3000));
    ReportAndMerge({big});
    ASSERT_EQ(engine->BackupPending(1), 0);
    const enginerig::RawRecord before = Live(big);

    const std::wstring small = WriteOriginal(L"small.txt", "fits easily", MinutesAgo(20));
    ReportAndMerge({small});
    // Exactly the free space in KB: the size must be below it.
    const DWORD freeKB = engine->GetFreeSpaceKB(1);
    WriteFileBytes(big, MixedContent(static_cast<size_t>(freeKB) * 1024, 7));
    SetLastWriteValue(big, MinutesAgo(2000));
    ReportAndMerge({big});
    ASSERT_EQ(engine->GetFreeSpaceKB(1), freeKB);
    Forget();

    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_GE(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE), 1u);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    const enginerig::RawRecord after = Live(big);
    EXPECT_EQ(after.flags & (RF_DEFERRED | RF_BACKED_UP), RF_DEFERRED);
    EXPECT_EQ(after.slot, before.slot);
    EXPECT_EQ(after.versions, before.versions);
    EXPECT_EQ(after.checksum, before.checksum);
    EXPECT_TRUE(SameBytes(Stored(big, before.slot), "first, small version"));
    EXPECT_TRUE(Live(small).flags & RF_BACKED_UP) << "the batch went on with the next file";
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));
}

TEST_F(PipelineSmallDrive, DriveFillingDuringTheCopyFailsItCleanly)
{
    level = 6;
    engine->Compressor.SetLevel(6, ENGINE_COPY_BUFFER_SIZE);
    const std::wstring path = WriteOriginal(L"noise.bin", "a version that is kept", MinutesAgo(3000));
    ReportAndMerge({path});
    ASSERT_EQ(engine->BackupPending(1), 0);
    const enginerig::RawRecord before = Live(path);

    // Bytes that do not compress, a little below the free space: the check before the copy
    // passes, but the stream with its block headers and the trailer does not fit.
    std::string noise(static_cast<size_t>(FreeBytes() - 520), '\0');
    uint32_t x = 99;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    WriteFileBytes(path, noise);
    SetLastWriteValue(path, MinutesAgo(2000));
    ReportAndMerge({path});
    Forget();

    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_ERROR, ERR_WRITE_FILE), 1u);
    const enginerig::RawRecord after = Live(path);
    EXPECT_EQ(after.flags & (RF_DEFERRED | RF_BACKED_UP), RF_DEFERRED);
    EXPECT_EQ(after.slot, before.slot);
    EXPECT_EQ(after.checksum, before.checksum);
    EXPECT_TRUE(SameBytes(Stored(path, before.slot), "a version that is kept"));
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));
    ASSERT_TRUE(RestartEngine(*engine));
    EXPECT_NE(ActivityNode(path), nullptr);
}

// The storage's free-space query fails for a while, as a share's may for a moment.
class PipelineFreeSpaceUnknown : public PipelineTest {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = 0;
        s.freeSpaceLimitKB = 1024;
        return s;
    }
    static BOOL WINAPI FailingQuery(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER)
    {
        SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
};

TEST_F(PipelineFreeSpaceUnknown, AFailedQueryMakesTheStorageUnavailableForThePassAndDeletesNothing)
{
    // Two files with two versions each, then a change of both.
    const std::wstring first = WriteOriginal(L"first.txt", "first, version 1", MinutesAgo(30));
    const std::wstring second = WriteOriginal(L"second.txt", "second, version 1", MinutesAgo(30));
    ReportAndMerge({first, second});
    ASSERT_EQ(engine->BackupPending(1), 0);
    WriteFileBytes(first, "first, version 2");
    WriteFileBytes(second, "second, version 2");
    SetLastWriteValue(first, MinutesAgo(20));
    SetLastWriteValue(second, MinutesAgo(20));
    ReportAndMerge({first, second});
    ASSERT_EQ(engine->BackupPending(1), 0);
    const enginerig::RawRecord before = Live(first);
    ASSERT_EQ(before.versions, 2u);
    WriteFileBytes(first, "first, version 3");
    WriteFileBytes(second, "second, version 3");
    SetLastWriteValue(first, MinutesAgo(10));
    SetLastWriteValue(second, MinutesAgo(10));
    ReportAndMerge({first, second});
    Forget();

    window->SetAnswer(Q_STORAGE_UNAVAILABLE, 1);  // try again (later)
    engine->GetDiskFreeSpaceExAFn = FailingQuery;
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    // Not a full storage: nothing that would delete old versions is said, the storage is
    // reported unavailable once, and nothing is stored or lost.
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL), 0u);
    EXPECT_EQ(Count(WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE), 1u);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    for (const std::wstring& path : {first, second}) {
        const enginerig::RawRecord record = Live(path);
        EXPECT_FALSE(record.flags & RF_BACKED_UP);
        EXPECT_EQ(record.versions, 2u);
    }
    EXPECT_TRUE(SameBytes(Stored(first, before.slot), "first, version 2"));
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));

    // The next pass, with the query answering again, stores the changes.
    engine->GetDiskFreeSpaceExAFn = nullptr;
    Forget();
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_QUESTION), 0u);
    for (const std::wstring& path : {first, second}) {
        const enginerig::RawRecord record = Live(path);
        EXPECT_TRUE(record.flags & RF_BACKED_UP);
        EXPECT_EQ(record.versions, 3u);
    }
    EXPECT_TRUE(SameBytes(Stored(first, Live(first).slot), "first, version 3"));
}

}  // namespace
