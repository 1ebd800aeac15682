// A reported change travels into the storage: the report becomes a record, the batch stores the
// file into its ring of versions, and the stored copy, the record and the messages say what
// happened. Everything is read back from the files themselves.
#include <gtest/gtest.h>

#include "ActivityTimes.h"
#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;
using enginerig::EngineMessage;

namespace {

struct LevelCase {
    const char* name;
    int32_t compression;
};

class PipelineStore : public PipelineTest, public ::testing::WithParamInterface<LevelCase> {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = GetParam().compression;
        return s;
    }
};

TEST_P(PipelineStore, ReportedChangeIsMergedAndStored)
{
    const std::string content = MixedContent(300 * 1024 + 77, 5);
    const uint64_t changed = MinutesAgo(10);
    const std::wstring path = WriteOriginal(L"Docs\\Report.txt", content, changed);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
    // Hidden lives in extended attributes, which not every Linux file system keeps.
    const DWORD originalAttributes = GetFileAttributesW(path.c_str());

    ListNode* report = ReportPath(*engine, path);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->record.flags, RF_FREE);
    EXPECT_EQ(report->record.identifier, 0u);
    ASSERT_EQ(engine->MergePending(), 0);

    // Merged: a record of its own, waiting.
    enginerig::RawRecord merged = Live(path);
    EXPECT_EQ(merged.identifier, enginerig::Identifier(path));
    EXPECT_EQ(merged.lastBackup, changed);
    EXPECT_EQ(merged.versionStart, changed);
    EXPECT_EQ(merged.flags, 0);
    EXPECT_EQ(merged.versions, 0u);
    EXPECT_EQ(merged.format, 2);
    ListNode* entry = ActivityNode(path);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->index, nullptr);
    EXPECT_EQ(entry->index->nodes[LIST_ACTIVITY], entry);
    EXPECT_EQ(engine->Counters().filesStored, 1);
    Flush();
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)), 1u);
    window->ClearMessages();

    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();

    enginerig::RawRecord stored = Live(path);
    EXPECT_EQ(stored.flags, RF_BACKED_UP | (GetParam().compression ? RF_COMPRESSED : 0));
    EXPECT_EQ(stored.checksum, Adler(content));
    EXPECT_EQ(stored.slot, 1u) << "a new record's first version goes to the slot after 0";
    EXPECT_EQ(stored.versions, 1u);
    EXPECT_EQ(stored.attributes, FILE_ATTRIBUTE_READONLY | (originalAttributes & 0x3E));
    EXPECT_TRUE(stored.attributes & FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(stored.lastBackup, changed);
    EXPECT_EQ(stored.versionStart, changed);
    EXPECT_EQ(stored.cipher1, 0u);

    const std::wstring copy = VersionFile(storage, path, 1);
    EXPECT_TRUE(SameBytes(Stored(path, 1), content));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data));
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(LastWriteOf(copy), changed);
    const uint64_t storedBytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    EXPECT_EQ(stored.sizeKB, SizeInKB(storedBytes));
    EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(stored.sizeKB));
    if (GetParam().compression == 0) {
        EXPECT_EQ(storedBytes, content.size());
    }
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));

    // The index entry follows the record; the entry stays shown (its change is 10 minutes old).
    ASSERT_EQ(ActivityNode(path), entry);
    EXPECT_EQ(entry->record.flags, stored.flags);
    EXPECT_EQ(FileTimeValue(entry->index->lastBackup), changed);
    EXPECT_EQ(entry->index->versionCount, 1u);

    const std::vector<EngineMessage> messages = Messages();
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[0].message, WM_ENGINE_OP_STARTED);
    EXPECT_EQ(messages[0].wParam, static_cast<WPARAM>(OP_BACKUP_ALL));
    EXPECT_EQ(messages[0].lParam, 1);
    EXPECT_EQ(messages[1].message, WM_ENGINE_STATE);
    EXPECT_EQ(messages[1].wParam, static_cast<WPARAM>(ENGINE_WRITING));
    EXPECT_EQ(messages[1].lParam, STATE_DISPLAY_ONLY);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 1u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STATE, ENGINE_ACTIVE), 1u);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);

    // A new start finds the stored file as it was left.
    ASSERT_TRUE(RestartEngine(*engine));
    EXPECT_EQ(engine->Counters().filesStored, 1);
    EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(stored.sizeKB));
    EXPECT_EQ(ActivityNode(path), nullptr) << "a stored file is not pending after a restart";
}

TEST_P(PipelineStore, EmptyOriginalIsStored)
{
    const std::wstring path = WriteOriginal(L"empty.dat", "", MinutesAgo(3));
    ReportAndMerge({path});
    ASSERT_EQ(engine->BackupPending(1), 0);
    enginerig::RawRecord record = Live(path);
    EXPECT_TRUE(record.flags & RF_BACKED_UP);
    EXPECT_EQ(record.checksum, 1u);
    EXPECT_TRUE(SameBytes(Stored(path, 1), ""));
    const std::string bytes = ReadFileBytes(VersionFile(storage, path, 1));
    EXPECT_EQ(bytes.size(), GetParam().compression ? 16u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, PipelineStore,
                         ::testing::Values(LevelCase{"Verbatim", 0}, LevelCase{"Deflate6", 6}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

class PipelineBatch : public PipelineTest {};

TEST_F(PipelineBatch, BackedUpEntryLeavesAnHourAfterItsChange)
{
    const std::wstring old = WriteOriginal(L"old.txt", "changed two hours ago", MinutesAgo(120));
    const std::wstring recent = WriteOriginal(L"recent.txt", "changed ten minutes ago", MinutesAgo(10));
    ReportAndMerge({old, recent});
    ASSERT_EQ(engine->BackupPending(0), 0);

    // Both stored; the old one leaves the list at once (its change is over an hour old), by a
    // sent removal while the record could still be read.
    EXPECT_TRUE(Live(old).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(recent).flags & RF_BACKED_UP);
    EXPECT_EQ(ActivityNode(old), nullptr);
    EXPECT_NE(ActivityNode(recent), nullptr);
    Flush();
    bool sentRemoval = false;
    for (const EngineMessage& m : Messages())
        if (m.message == ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY) && m.path == old)
            sentRemoval = m.sent && (m.flags & RF_BACKED_UP);
    EXPECT_TRUE(sentRemoval);
    EXPECT_EQ(engine->Counters().filesPending, 1);
}

TEST_F(PipelineBatch, AutomaticBatchWaitsForAChangeToSettle)
{
    struct Case {
        const char* name;
        int64_t secondsAgo;  // negative: in the future
        bool taken;
    };
    const Case cases[] = {
        {"justNow", 0, false},
        {"tenSecondsAgo", 10, true},
        {"twoHundredSecondsAhead", -200, false},
        {"fourHundredSecondsAhead", -400, true},
    };
    std::vector<std::wstring> paths;
    for (const Case& c : cases) {
        uint64_t when = MinutesAgo(0) - static_cast<uint64_t>(c.secondsAgo * 10000000ll);
        paths.push_back(WriteOriginal(Widen(c.name) + L".txt", c.name, when));
    }
    ReportAndMerge(paths);
    ASSERT_EQ(engine->BackupPending(0), 0);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ((Live(paths[i]).flags & RF_BACKED_UP) != 0, cases[i].taken) << cases[i].name;
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED, OP_AUTO_BACKUP), 1u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_AUTO_BACKUP), 1u);

    // A manual batch takes every waiting entry at once.
    ASSERT_EQ(engine->BackupPending(1), 0);
    for (const std::wstring& path : paths)
        EXPECT_TRUE(Live(path).flags & RF_BACKED_UP) << Narrow(path);
}

TEST_F(PipelineBatch, BatchWithNothingDueAnnouncesNothing)
{
    const std::wstring path = WriteOriginal(L"fresh.txt", "just written", MinutesAgo(0));
    ReportAndMerge({path});
    Forget();
    ASSERT_EQ(engine->BackupPending(0), 0);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED), 0u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED), 0u);
    EXPECT_EQ(Count(WM_ENGINE_STATE), 0u);
    EXPECT_EQ(engine->BatchRunning, 0);
}

TEST_F(PipelineBatch, BatchThatOnlyRemovesFinishesWithoutStarting)
{
    const std::wstring path = WriteOriginal(L"a.txt", "stored, then shown", MinutesAgo(30));
    ReportAndMerge({path});
    ASSERT_EQ(engine->BackupPending(1), 0);
    ASSERT_NE(ActivityNode(path), nullptr);
    // The change is now over an hour old.
    ActivityNode(path)->record.lastBackup = FileTimeOf(MinutesAgo(61));
    Forget();
    ASSERT_EQ(engine->BackupPending(0), 0);
    Flush();
    EXPECT_EQ(ActivityNode(path), nullptr);
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED), 0u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_AUTO_BACKUP), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STATE, ENGINE_ACTIVE), 1u);
}

TEST_F(PipelineBatch, DeletedOriginalsAreMarkedAndDroppedAfterADay)
{
    // Never stored and over a day old: marked at its first attempt, then dropped from the
    // database. Under a day old: marked and kept. With a version: never retried.
    const std::wstring dayOld = WriteOriginal(L"dayold.txt", "gone", MinutesAgo(2 * 1440));
    const std::wstring young = WriteOriginal(L"young.txt", "gone too", MinutesAgo(600));
    const std::wstring kept = WriteOriginal(L"kept.txt", "stored once", MinutesAgo(20));
    ReportAndMerge({kept});
    ASSERT_EQ(engine->BackupPending(1), 0);
    ReportAndMerge({dayOld, young});
    ReportAndMerge({kept});  // a new change of a stored file, then it goes
    ASSERT_NE(ActivityNode(kept), nullptr);
    for (const std::wstring& path : {dayOld, young, kept})
        ASSERT_TRUE(DeleteFileW(path.c_str()));
    ActivityNode(kept)->record.lastBackup = FileTimeOf(MinutesAgo(3 * 1440));

    ASSERT_EQ(engine->BackupPending(0), 0);
    enginerig::RawRecord record;
    EXPECT_FALSE(LiveRecord(storage, dayOld, &record)) << "dropped from the database";
    EXPECT_EQ(ActivityNode(dayOld), nullptr);
    EXPECT_TRUE(Live(young).flags & RF_ORIGINAL_DELETED);
    EXPECT_NE(ActivityNode(young), nullptr);
    EXPECT_TRUE(Live(kept).flags & RF_ORIGINAL_DELETED);
    EXPECT_EQ(Live(kept).versions, 1u);
    EXPECT_NE(ActivityNode(kept), nullptr);
    // The deleted ones are exceptions now.
    ASSERT_NE(ActivityNode(young)->index, nullptr);
    EXPECT_NE(ActivityNode(young)->index->nodes[LIST_EXCEPTIONS], nullptr);
    EXPECT_EQ(engine->Counters().filesStored, 2);

    // The next automatic batches leave both alone.
    Forget();
    ASSERT_EQ(engine->BackupPending(0), 0);
    Flush();
    EXPECT_NE(ActivityNode(young), nullptr);
    EXPECT_NE(ActivityNode(kept), nullptr);
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED), 0u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 0u);
}

TEST_F(PipelineBatch, OriginalOnAnAbsentDriveIsNotCountedDeleted)
{
    // No drive Q: in the session: the lookup fails, but that says nothing about the file.
    const std::wstring absent = L"Q:\\Projects\\plan.txt";
    ASSERT_EQ(GetFileAttributesW(L"Q:\\"), INVALID_FILE_ATTRIBUTES);
    ReportAndMerge({absent});
    ASSERT_EQ(engine->BackupPending(1), 0);
    enginerig::RawRecord record = Live(absent);
    EXPECT_EQ(record.flags & (RF_ORIGINAL_DELETED | RF_BACKED_UP), 0);
    EXPECT_NE(ActivityNode(absent), nullptr);
}

TEST_F(PipelineBatch, FileOpenForWritingIsDeferredUntilClosed)
{
    const std::wstring path = WriteOriginal(L"busy.doc", MixedContent(50000, 2), MinutesAgo(15));
    ReportAndMerge({path});
    {
        HeldFileProcess writer(L"write", path);
        ASSERT_TRUE(writer.Ready());
        Forget();
        ASSERT_EQ(engine->BackupPending(1), 0);
        Flush();
        enginerig::RawRecord record = Live(path);
        EXPECT_EQ(record.flags, RF_DEFERRED);
        EXPECT_EQ(record.versions, 0u);
        EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 1u);
        EXPECT_FALSE(FileExists(VersionFile(storage, path, 1)));

        // Still busy: deferred already, nothing new to say.
        Forget();
        ASSERT_EQ(engine->BackupPending(1), 0);
        Flush();
        EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 0u);
        EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
        writer.Release();
    }
    ASSERT_EQ(engine->BackupPending(0), 0);
    enginerig::RawRecord record = Live(path);
    EXPECT_EQ(record.flags, RF_BACKED_UP | RF_COMPRESSED);
    EXPECT_TRUE(SameBytes(Stored(path, 1), ReadFileBytes(path)));
}

TEST_F(PipelineBatch, FailedMergeLeavesTheReportsForTheNextMerge)
{
    const std::wstring a = WriteOriginal(L"a.txt", "first", MinutesAgo(20));
    const std::wstring b = WriteOriginal(L"b.txt", "second", MinutesAgo(20));
    ASSERT_NE(ReportPath(*engine, a), nullptr);
    ASSERT_NE(ReportPath(*engine, b), nullptr);
    engine->CloseDatabase();
    engine->DatabaseFile = CreateFileW((storage + L"Database.dat").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(engine->DatabaseFileOpen());
    EXPECT_EQ(engine->MergePending(), 1);
    EXPECT_EQ(Count(WM_ENGINE_ERROR, ERR_WRITE_DATABASE), 1u) << "the walk ends at the first failure";
    for (const std::wstring& path : {a, b}) {
        ListNode* node = ActivityNode(path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->record.flags, RF_FREE) << "still a report";
        EXPECT_EQ(node->index, nullptr);
    }
    EXPECT_EQ(engine->Counters().filesStored, 0);
    EXPECT_TRUE(ReadRecords(storage).empty());

    engine->CloseDatabase();
    engine->DatabaseFile = engine->OpenDatabase();
    ASSERT_TRUE(engine->DatabaseFileOpen());
    ASSERT_EQ(engine->MergePending(), 0);
    EXPECT_EQ(ReadRecords(storage).size(), 2u);
    EXPECT_EQ(Live(a).flags, 0);
    EXPECT_EQ(Live(b).flags, 0);
    EXPECT_EQ(engine->Counters().filesStored, 2);
}

TEST_F(PipelineBatch, AbortEndsTheBatchBeforeTheNextFile)
{
    const std::wstring a = WriteOriginal(L"a.txt", "first", MinutesAgo(20));
    const std::wstring b = WriteOriginal(L"b.txt", "second", MinutesAgo(20));
    ReportAndMerge({a, b});
    ++engine->AbortCounter;
    ASSERT_EQ(engine->BackupPending(1), 0);
    EXPECT_FALSE(Live(a).flags & RF_BACKED_UP);
    EXPECT_FALSE(Live(b).flags & RF_BACKED_UP);
    EXPECT_EQ(engine->AbortCounter, 0) << "the batch clears the counter when it ends";
    EXPECT_EQ(engine->BatchRunning, 0);
    ASSERT_EQ(engine->BackupPending(1), 0);
    EXPECT_TRUE(Live(a).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(b).flags & RF_BACKED_UP);
}

}  // namespace
