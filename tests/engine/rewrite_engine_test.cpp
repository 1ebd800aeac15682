// Compaction and rebuild requested from a started engine (its own worker thread): the request
// runs, the file on disk is what the test's reader expects, and the engine stays Active over its
// next wake-ups.
#include "EngineRig.h"
#include "StoredCopyForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace enginerig;
using namespace testsupport;

namespace {

class RewriteEngine : public enginerig::StartedEngineTest {
protected:
    void Start()
    {
        EngineIni ini;
        ini.general = "MaxVersions=5\nCompression=6\n";
        WriteConfig(ini);
        StartAndRead();
        window->ClearMessages();
    }
    // Runs a request to its end; false on time-out.
    bool RunToEnd(int (CBackupEngine::*request)(), int op)
    {
        window->ClearMessages();
        if ((engine.get()->*request)() != REQUEST_QUEUED)
            return false;
        return window->WaitForMessage(WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(op)) &&
               WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; });
    }
    std::string DatabaseBytes() { return ReadFileBytes(storageFolder + L"Database.dat"); }
    void ExpectStillActive()
    {
        // Two more wake-ups: the opening sees no change of the storage.
        ASSERT_TRUE(RunToEnd(&CBackupEngine::RequestValidate, OP_VALIDATE));
        ASSERT_TRUE(RunToEnd(&CBackupEngine::RequestValidate, OP_VALIDATE));
        EXPECT_EQ(engine->State, ENGINE_ACTIVE);
        EXPECT_EQ(CountMessages(window->Messages(), WM_ENGINE_ERROR, ERR_STORAGE_CHANGED), 0u);
    }
};

TEST_F(RewriteEngine, CompactionShrinksTheFileOnTheWorker)
{
    std::string bytes = enginerig::HeaderBytes();
    size_t freed = 0;
    for (uint32_t i = 0; i < 30; ++i) {
        enginerig::RawRecord r = enginerig::Record(L"W:\\c\\f" + std::to_wstring(i) + L".txt", i + 1);
        if (i % 2) {
            r.flags |= RF_FREE;
            freed += enginerig::RecordBytes(r).size();
        }
        bytes += enginerig::RecordBytes(r);
    }
    WriteFileBytes(storageFolder + L"Database.dat", bytes);
    Start();
    ASSERT_EQ(engine->Counters().filesStored, 15);
    // The start notes the storage's form in the header; compaction keeps the header as it is.
    const std::string header = DatabaseBytes().substr(0, 1024);
    ASSERT_TRUE(RunToEnd(&CBackupEngine::RequestCompact, OP_COMPACT));
    const std::string after = DatabaseBytes();
    EXPECT_EQ(after.size(), bytes.size() - freed);
    EXPECT_EQ(after.substr(0, 1024), header);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    EXPECT_EQ(engine->Counters().filesStored, 15);
    ASSERT_TRUE(RunToEnd(&CBackupEngine::RequestCompact, OP_COMPACT));
    EXPECT_EQ(DatabaseBytes(), after);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    EXPECT_EQ(CountMessages(window->Messages(), WM_ENGINE_ERROR, ERR_STORAGE_CHANGED), 0u);
}

TEST_F(RewriteEngine, RebuildMakesTheRecordsOfTheSlotsOnTheWorker)
{
    WriteFileBytes(storageFolder + L"Database.dat", enginerig::HeaderBytes());
    const std::wstring copy = storageFolder + L"X2\\W\\docs\\a.txt";
    CreateDirectoryW((storageFolder + L"X2").c_str(), nullptr);
    CreateDirectoryW((storageFolder + L"X2\\W").c_str(), nullptr);
    CreateDirectoryW((storageFolder + L"X2\\W\\docs").c_str(), nullptr);
    WriteFileBytes(copy, StoredCopyForm("the content of a", 6));
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    Start();
    ASSERT_EQ(engine->Counters().filesStored, 0);
    ASSERT_TRUE(RunToEnd(&CBackupEngine::RequestRebuild, OP_REBUILD));
    const std::string after = DatabaseBytes();
    enginerig::RawRecord r;
    size_t size = 0;
    ASSERT_TRUE(enginerig::ParseRecord(after, 1024, &r, &size));
    EXPECT_EQ(r.path, L"W:\\docs\\a.txt");
    EXPECT_EQ(r.slot, 2u);
    EXPECT_EQ(r.versions, 1u);
    EXPECT_EQ(r.checksum, ContentAdler("the content of a"));
    EXPECT_EQ(1024 + size, after.size());
    EXPECT_EQ(engine->Counters().filesStored, 1);
    ExpectStillActive();
}

}  // namespace
