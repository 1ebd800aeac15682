// The pipeline inside a started engine: a change reported through the change tracker reaches the
// storage by the driver-report thread, the merge and the automatic batch of the worker; the
// request slot runs OP_BACKUP_ALL, OP_BACKUP_FILES and OP_CLEAR_ACTIVITY; a new start finds
// what the last one stored.
#include <gtest/gtest.h>

#include "FileNameList.h"
#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

class PipelineEngine : public StartedEngineTest {
protected:
    std::wstring Storage() const { return storageFolder; }
    bool StoredRecord(const std::wstring& path, enginerig::RawRecord* record)
    {
        return enginerig::LiveRecord(storageFolder, path, record) && (record->flags & RF_BACKED_UP);
    }
    // Waits until the database holds a stored version of the path (the engine keeps the file
    // open only within a worker pass; reading it in between is what another program would see).
    bool WaitStored(const std::wstring& path, enginerig::RawRecord* record, DWORD timeoutMs = 60000)
    {
        return WaitUntil([&] { return StoredRecord(path, record); }, timeoutMs);
    }
};

TEST_F(PipelineEngine, ReportedChangeIsStoredByTheAutomaticBatch)
{
    EngineIni ini;
    ini.general = "Compression=6\nTimeWindow=0\nMaxVersions=3\nBackupFrequency=0\n";
    WriteConfig(ini);
    StartAndRead();

    const std::string content = enginerig::MixedContent(150000, 21);
    const std::wstring path = workFolder + L"Notes\\plan.txt";
    CreateDirectoryW((workFolder + L"Notes").c_str(), nullptr);
    WriteFileBytes(path, content);
    AgeFile(path, 120);
    InjectReports({path});

    enginerig::RawRecord record;
    ASSERT_TRUE(WaitStored(path, &record));
    EXPECT_EQ(record.checksum, enginerig::Adler(content));
    EXPECT_EQ(record.versions, 1u);
    std::string stored;
    ASSERT_TRUE(enginerig::StoredContent(enginerig::VersionFile(storageFolder, path, record.slot), true, &stored));
    EXPECT_TRUE(enginerig::SameBytes(stored, content));
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_AUTO_BACKUP));
    EXPECT_GE(CountMessages(window->Messages(), WM_ENGINE_STATE, ENGINE_WRITING), 1u);

    // A second change of the file: a new version in the next slot.
    const std::string changed = enginerig::MixedContent(160000, 22);
    WriteFileBytes(path, changed);
    AgeFile(path, 60);
    InjectReports({path});
    ASSERT_TRUE(WaitUntil([&] {
        return enginerig::LiveRecord(storageFolder, path, &record) && record.versions == 2 &&
               (record.flags & RF_BACKED_UP);
    }, 60000));
    ASSERT_TRUE(enginerig::StoredContent(enginerig::VersionFile(storageFolder, path, record.slot), true, &stored));
    EXPECT_TRUE(enginerig::SameBytes(stored, changed));
}

TEST_F(PipelineEngine, BackupAllAndClearActivityThroughTheRequestSlot)
{
    EngineIni ini;
    // Automatic batches only every 60 minutes: what is stored here is stored by the requests.
    ini.general = "Compression=0\nBackupFrequency=60\n";
    WriteConfig(ini);
    StartAndRead();

    const std::wstring a = workFolder + L"a.txt";
    const std::wstring b = workFolder + L"b.txt";
    WriteFileBytes(a, "first");
    WriteFileBytes(b, "second");
    InjectReports({a, b});
    ASSERT_TRUE(WaitForActivity(a));
    ASSERT_TRUE(WaitForActivity(b));
    ASSERT_TRUE(WaitUntil([&] {
        return (ActivityFlags(a) & RF_FREE) == 0 && (ActivityFlags(b) & RF_FREE) == 0;
    })) << "merged";

    window->ClearMessages();
    ASSERT_EQ(engine->RequestBackupAll(), 0);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL));
    enginerig::RawRecord record;
    EXPECT_TRUE(StoredRecord(a, &record));
    EXPECT_TRUE(StoredRecord(b, &record));
    EXPECT_EQ(ActivityPaths().size(), 2u) << "shown for an hour after their change";

    ASSERT_EQ(engine->RequestClearActivity(nullptr, 1), 0);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_CLEAR_ACTIVITY));
    EXPECT_TRUE(ActivityPaths().empty());
    EXPECT_TRUE(StoredRecord(a, &record));
}

TEST_F(PipelineEngine, FileListsThroughTheRequestSlot)
{
    EngineIni ini;
    ini.general = "Compression=6\nBackupFrequency=60\n";
    WriteConfig(ini);
    StartAndRead();
    const std::wstring a = workFolder + L"chosen.txt";
    WriteFileBytes(a, enginerig::MixedContent(70000, 9));

    CFileNameList** lists = new CFileNameList*[1];
    lists[0] = new CFileNameList("W:", 0, 0, 1024);
    ASSERT_EQ(lists[0]->Append(Narrow(a).c_str(), 69), 0);
    window->ClearMessages();
    ASSERT_EQ(engine->RequestBackupFiles(lists, 1), REQUEST_QUEUED);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL));
    enginerig::RawRecord record;
    ASSERT_TRUE(StoredRecord(a, &record));
    EXPECT_TRUE(ActivityPaths().empty()) << "a chosen file's entry leaves once it is stored";
}

TEST_F(PipelineEngine, ShutdownMergesTheLastReportsAndTheNextStartStoresThem)
{
    EngineIni ini;
    ini.general = "Compression=6\nBackupFrequency=60\n";
    WriteConfig(ini);
    StartAndRead();
    const std::wstring path = workFolder + L"late.txt";
    WriteFileBytes(path, "changed just before the end");
    AgeFile(path, 120);
    InjectReports({path});
    ASSERT_TRUE(WaitForActivity(path));
    engine->Shutdown();
    engine.reset();

    enginerig::RawRecord record;
    ASSERT_TRUE(enginerig::LiveRecord(storageFolder, path, &record)) << "merged by the shutdown";
    EXPECT_FALSE(record.flags & RF_BACKED_UP);

    // The next start finds it pending, and the pass that reads the database backs it up (the
    // next automatic batch would be an hour away).
    engine = std::make_unique<CBackupEngine>();
    window->ClearMessages();
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_TRUE(ReadDatabase());
    ASSERT_TRUE(WaitUntil([&] { return StoredRecord(path, &record); }, 20000));
}

}  // namespace
