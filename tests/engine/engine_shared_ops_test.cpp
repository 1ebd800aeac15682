// The small operations the engine's parts share: free space, file times, the timer's interval.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class EngineSharedOpsTest : public StartedEngineTest {};

TEST(EngineTimerInterval, IsTheBackupFrequencyInMinutesButAtLeastFiveSecondsAndNeverInfinite)
{
    struct Case {
        int32_t minutes;
        DWORD ms;
    } cases[] = {
        {0, 5000},
        {1, 60000},
        {90, 5400000},
        {71582, 4294920000u},       // the last that fits in 32-bit milliseconds
        {71583, INFINITE - 1},      // 32-bit milliseconds would wrap to 12 seconds here
        {INT32_MAX, INFINITE - 1},
        {-1, INFINITE - 1},         // minutes taken unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimerIntervalMs(c.minutes), c.ms) << c.minutes;
}

TEST_F(EngineSharedOpsTest, FreeSpaceIsThatOfTheStorageDriveOnceTheStorageIsSet)
{
    EXPECT_EQ(engine->GetFreeSpaceKB(0), 0u);
    WriteConfig({});
    ASSERT_EQ(StartEngine(), 0);
    ULARGE_INTEGER available{}, total{};
    DWORD kb = engine->GetFreeSpaceKB(0);
    ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &available, &total, nullptr));
    // Other tests write on the same drive meanwhile: compare to a megabyte or so.
    uint64_t expected = (available.QuadPart + 512) / 1024;
    uint64_t clamped = expected > 0xFFFFFFFFu ? 0xFFFFFFFFu : expected;
    EXPECT_NEAR(static_cast<double>(kb), static_cast<double>(clamped), 64 * 1024.0);
    EXPECT_GT(kb, 0u);
}

TEST_F(EngineSharedOpsTest, ReadersOfTheStoragePathsNeverMeetALocationBeingSetAgain)
{
    // The status bar reads the free space every second, the report views the stored paths,
    // while the worker may set the location again (a state switch, a parameter change).
    engine->Settings.MaxVersions = 3;
    const std::string base = Narrow(storageFolder);
    ASSERT_EQ(engine->SetStorageLocation(base.c_str()), 0);
    std::vector<BYTE> image(RecordSize(12));
    auto* record = reinterpret_cast<BackupRecord*>(image.data());
    record->length = 12;
    wmemcpy(record->path, L"W:\\Docs\\a.tx", 13);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, unset{0}, strangePaths{0};
    std::thread reader([&] {
        while (!stop) {
            if (engine->GetFreeSpaceKB(0) == 0)
                ++unset;
            const std::wstring path = engine->GetVersionPath(record, 0);
            if (path.compare(0, storageFolder.size(), storageFolder) != 0 ||
                path.find(L"X0\\W\\Docs\\a.tx") == std::wstring::npos)
                ++strangePaths;
            ++reads;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        // Folders of changing length, so that the buffers must grow now and then.
        const std::string folder = i % 2 ? base : base + std::string(1 + i % 200, 'd') + "\\";
        ASSERT_EQ(engine->SetStorageLocation(folder.c_str()), 0);
    }
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(unset.load(), 0) << "free space asked while the storage seemed unset";
    EXPECT_EQ(strangePaths.load(), 0) << "stored paths outside the storage";
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    // A refused location leaves no storage set, and readers see none.
    EXPECT_EQ(engine->SetStorageLocation("relative\\"), 1);
    EXPECT_EQ(engine->GetFreeSpaceKB(0), 0u);
    EXPECT_EQ(std::wstring(engine->GetVersionPath(record, 0)), L"W:\\Docs\\a.tx");
}

TEST_F(EngineSharedOpsTest, SetFileTimesGivesAnExistingFileTheTime)
{
    std::wstring file = workFolder + L"timed.txt";
    WriteFileBytes(file, "content");
    FILETIME time{0x12345600, 0x01D00000};
    EXPECT_EQ(SetFileTimesX(file.c_str(), time), 1);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &time), 0);
    EXPECT_EQ(CompareFileTime(&data.ftLastAccessTime, &time), 0);
    EXPECT_EQ(SetFileTimesX((workFolder + L"missing.txt").c_str(), time), 0);
    EXPECT_FALSE(FileExists(workFolder + L"missing.txt"));
}

TEST_F(EngineSharedOpsTest, GrowableBuffersGrowToTheNeedAndKeepTheirContent)
{
    char* buffer = nullptr;
    DWORD capacity = 0;
    ASSERT_EQ(EnsureCapacity(&buffer, &capacity, 10), 0);
    EXPECT_EQ(capacity, 10u);
    memcpy(buffer, "012345678", 10);
    char* kept = buffer;
    ASSERT_EQ(EnsureCapacity(&buffer, &capacity, 4), 0);
    EXPECT_EQ(buffer, kept);
    EXPECT_EQ(capacity, 10u);
    ASSERT_EQ(EnsureCapacity(&buffer, &capacity, 100000), 0);
    EXPECT_EQ(capacity, 100000u);
    EXPECT_STREQ(buffer, "012345678");
    free(buffer);
}

TEST_F(EngineSharedOpsTest, PendingCountFollowsTheActivityList)
{
    AddNode(LIST_ACTIVITY, L"W:\\a.txt", RF_FREE);
    AddNode(LIST_ACTIVITY, L"W:\\b.txt", RF_FREE);
    engine->CountPending();
    EXPECT_EQ(engine->Counters().filesPending, 2);
    std::atomic<LONG> counter = 5;
    EXPECT_EQ(AddToCounter(&counter, -7), 5);
    EXPECT_EQ(counter, -2);
}

}  // namespace
