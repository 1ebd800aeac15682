// The engine's life: construction, Start, Shutdown and destruction on real drives.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class EngineLifeTest : public StartedEngineTest {};

// What a constructed engine tells the user interface before Start: Active, nothing stored or
// pending, no free space without a storage, nothing waiting or running; a Shutdown then has no
// thread to end and leaves an engine that is destroyed cleanly.
TEST_F(EngineLifeTest, ConstructedEngineIsActiveWithNothingWaitingOrRunning)
{
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    const EngineCounters counters = engine->Counters();
    EXPECT_EQ(counters.storageUsedKB, 0);
    EXPECT_EQ(counters.databaseSizeKB, 0);
    EXPECT_EQ(counters.filesStored, 0);
    EXPECT_EQ(counters.filesPending, 0);
    EXPECT_EQ(engine->GetFreeSpaceKB(0), 0u);  // no storage yet
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
    EXPECT_EQ(engine->Requests.RunningCode(), OP_NONE);
    engine->Shutdown();
    EXPECT_EQ(engine->WorkerThread, nullptr);
    EXPECT_EQ(engine->DriverThread, nullptr);
    EXPECT_EQ(engine->TimerThread, nullptr);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    engine.reset();
}

TEST_F(EngineLifeTest, StartReadAndShutdownEndEveryThread)
{
    WriteConfig({});
    ASSERT_EQ(StartEngine(), 0);
    EXPECT_NE(engine->WorkerThread, nullptr);
    EXPECT_NE(engine->TimerThread, nullptr);
    EXPECT_NE(engine->DriverThread, nullptr);
    // The location gained its "\" and the storage paths follow it.
    EXPECT_EQ(Widen(settings.BackupLocation), storageFolder);
    EXPECT_EQ(engine->StorageSet, 1);

    ASSERT_TRUE(ReadDatabase());
    auto messages = window->Messages();
    ASSERT_EQ(CountMessages(messages, WM_ENGINE_OP_STARTED, OP_READ_DATABASE), 1u);
    EXPECT_EQ(engine->ResumeDriverThread(), 0);

    HANDLE worker = nullptr;
    DuplicateHandle(GetCurrentProcess(), engine->WorkerThread, GetCurrentProcess(), &worker, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    engine->Shutdown();
    EXPECT_EQ(engine->WorkerThread, nullptr);
    EXPECT_EQ(engine->DriverThread, nullptr);
    EXPECT_EQ(engine->TimerThread, nullptr);
    EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_OBJECT_0);
    CloseHandle(worker);
    engine->Shutdown();  // a second call does nothing
    engine.reset();
}

TEST_F(EngineLifeTest, ShutdownEndsADriverThreadThatWasNeverReleased)
{
    WriteConfig({});
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_TRUE(ReadDatabase());
    engine->Shutdown();
    EXPECT_EQ(engine->DriverThread, nullptr);
}

// Bytes in use in every heap of the process.
uint64_t HeapBytesInUse()
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    uint64_t busy = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        HeapLock(heaps[i]);
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                busy += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

// Open handles of the process, found by asking every handle value of the usual range.
size_t OpenHandles()
{
    size_t open = 0;
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            ++open;
    }
    return open;
}

TEST_F(EngineLifeTest, RepeatedLivesLeaveNoHandlesOrMemoryBehind)
{
    WriteConfig({});
    auto oneLife = [&] {
        auto life = std::make_unique<CBackupEngine>();
        ASSERT_EQ(life->Start(&settings, window->Handle()), 0);
        window->ClearMessages();
        ASSERT_EQ(life->RequestReadDatabase(1), 0);
        ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));
        ASSERT_EQ(life->ResumeDriverThread(), 0);
        life->Shutdown();
    };
    oneLife();  // the first life makes the process-wide things (tracker, window classes)
    window->ClearMessages();
    const size_t handlesBefore = OpenHandles();
    const uint64_t bytesBefore = HeapBytesInUse();
    ASSERT_GT(bytesBefore, 0u);
    for (int i = 0; i < 5; ++i)
        oneLife();
    window->ClearMessages();
    // Each life holds ten events and mutexes, three threads, two devices and three 128 KB
    // buffers; five lives that leaked any of it would show.
    EXPECT_LE(OpenHandles(), handlesBefore + 1);
    EXPECT_LT(HeapBytesInUse(), bytesBefore + 64 * 1024);
}

TEST_F(EngineLifeTest, FailedStartEndsCleanlyAndShutdownAsksNothing)
{
    // A location that is neither a drive nor a network path is refused by the storage setup.
    EngineIni ini;
    WriteConfig(ini);
    char* location = settings.BackupLocation;
    strcpy(location, "Relative");  // the record's buffer is longer than this
    EXPECT_EQ(StartEngine(), 1);
    EXPECT_EQ(engine->WorkerThread, nullptr);
    engine->Shutdown();
    auto messages = window->Messages();
    EXPECT_EQ(CountMessages(messages, WM_ENGINE_QUESTION), 0u);
}

TEST_F(EngineLifeTest, ShutdownMergesOnlyAfterAStartThatSucceeded)
{
    // Without Database.dat the storage is unavailable: a Shutdown after a successful start asks
    // about it once (the main window still exists here), one after a failed start does not.
    DeleteFileW((storageFolder + L"Database.dat").c_str());
    WriteConfig({});
    window->SetAnswer(Q_STORAGE_UNAVAILABLE, REPLY_SWITCH_TO_STOPPED);
    ASSERT_EQ(StartEngine(), 0);
    engine->Shutdown();
    EXPECT_GE(CountMessages(window->Messages(), WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE), 1u);
}

}  // namespace
