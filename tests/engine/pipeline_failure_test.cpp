// A backup that fails at any of its steps (the temporary copy, moving the old version aside,
// moving the new one into its slot, writing the record) leaves the previous stored version and
// the record as they were, keeps the database loadable, and stores the change once the obstacle
// is gone.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

// Every file of the storage but the database, with its bytes.
void CollectFiles(const std::wstring& folder, std::map<std::wstring, std::string>* files)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(path + L"\\", files);
        else if (name != L"Database.dat")
            (*files)[path] = ReadFileBytes(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A folder (with a file in it, so nothing can delete it) where the engine wants a file.
void BlockWithFolder(const std::wstring& path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    WriteFileBytes(path + L"\\keep", "in the way");
}

struct FailureCase {
    const char* name;
    int32_t maxVersions;
    int32_t timeWindow;
    // What makes the step fail: a path the engine needs, or the database opened read-only.
    enum Obstacle { TEMPORARY, ASIDE, NEXT_SLOT, DATABASE } obstacle;
};

class PipelineFailure : public PipelineTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.maxVersions = GetParam().maxVersions;
        s.timeWindow = GetParam().timeWindow;
        return s;
    }

    std::wstring ObstaclePath(const std::wstring& original, const enginerig::RawRecord& record) const
    {
        switch (GetParam().obstacle) {
        case FailureCase::TEMPORARY:
            return storage + L"Backup.tmp";
        case FailureCase::ASIDE:
            return storage + L"Backup$.tmp";
        case FailureCase::NEXT_SLOT:
            return VersionFile(storage, original, (record.slot + 1) % GetParam().maxVersions);
        default:
            return L"";
        }
    }

    void SwapInReadOnlyDatabase()
    {
        engine->CloseDatabase();
        engine->DatabaseFile = CreateFileW((storage + L"Database.dat").c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(engine->DatabaseFileOpen());
    }

    void SwapBackWritableDatabase()
    {
        engine->CloseDatabase();
        engine->DatabaseFile = engine->OpenDatabase();
        ASSERT_TRUE(engine->DatabaseFileOpen());
    }
};

TEST_P(PipelineFailure, FailedStepKeepsThePreviousVersion)
{
    const FailureCase& c = GetParam();
    const std::string v1 = MixedContent(70000, 11);
    const std::string v2 = MixedContent(90000, 12);
    const std::wstring path = WriteOriginal(L"Work\\thesis.doc", v1, MinutesAgo(3 * 1440));
    ReportAndMerge({path});
    ASSERT_EQ(engine->BackupPending(1), 0);
    const enginerig::RawRecord before = Live(path);
    ASSERT_TRUE(before.flags & RF_BACKED_UP);
    std::map<std::wstring, std::string> filesBefore;
    CollectFiles(storage, &filesBefore);
    const LONG usedBefore = engine->Counters().storageUsedKB;

    // The next change, an hour later: inside the day window, outside a zero one.
    WriteFileBytes(path, v2);
    SetLastWriteValue(path, MinutesAgo(3 * 1440 - 60));
    ReportAndMerge({path});
    const std::wstring obstacle = ObstaclePath(path, before);
    if (c.obstacle == FailureCase::DATABASE)
        SwapInReadOnlyDatabase();
    else
        BlockWithFolder(obstacle);
    Forget();

    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();

    // The step's failure was reported.
    const UINT error = WM_ENGINE_ERROR;
    bool reported = false;
    for (const enginerig::EngineMessage& m : Messages()) {
        if (m.message != error)
            continue;
        if (c.obstacle == FailureCase::DATABASE)
            reported = reported || m.wParam == ERR_WRITE_DATABASE;
        else
            reported = reported || m.wParam == ERR_WRITE_FILE;
    }
    EXPECT_TRUE(reported);

    // The previous version and the record are what they were; nothing of the attempt is left.
    const enginerig::RawRecord after = Live(path);
    EXPECT_EQ(after.slot, before.slot);
    EXPECT_EQ(after.versions, before.versions);
    EXPECT_EQ(after.checksum, before.checksum);
    EXPECT_EQ(after.sizeKB, before.sizeKB);
    EXPECT_EQ(after.versionStart, before.versionStart);
    EXPECT_FALSE(after.flags & RF_BACKED_UP) << "the change is still to be stored";
    EXPECT_TRUE(SameBytes(Stored(path, before.slot), v1));
    std::map<std::wstring, std::string> filesAfter;
    CollectFiles(storage, &filesAfter);
    if (!obstacle.empty())
        filesAfter.erase(obstacle + L"\\keep");
    EXPECT_EQ(filesAfter, filesBefore);
    EXPECT_EQ(engine->Counters().storageUsedKB, usedBefore);
    ListNode* entry = ActivityNode(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->record.currentSlot, before.slot);
    EXPECT_EQ(entry->record.versionCount, before.versions);
    EXPECT_EQ(entry->index->versionCount, before.versions);

    // The database still loads, with the change pending.
    if (c.obstacle == FailureCase::DATABASE)
        SwapBackWritableDatabase();
    ASSERT_TRUE(RestartEngine(*engine));
    ASSERT_NE(ActivityNode(path), nullptr);
    EXPECT_TRUE(SameBytes(Stored(path, before.slot), v1));

    // Without the obstacle the change is stored.
    if (!obstacle.empty()) {
        ASSERT_TRUE(RemoveTree(obstacle));
    }
    ASSERT_EQ(engine->BackupPending(1), 0);
    const enginerig::RawRecord stored = Live(path);
    EXPECT_TRUE(stored.flags & RF_BACKED_UP);
    EXPECT_EQ(stored.checksum, Adler(v2));
    EXPECT_TRUE(SameBytes(Stored(path, stored.slot), v2));
    if (c.timeWindow == 0 && c.maxVersions > 1) {
        EXPECT_EQ(stored.versions, 2u);
        EXPECT_TRUE(SameBytes(Stored(path, before.slot), v1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PipelineFailure,
    ::testing::Values(FailureCase{"TemporaryCopy", 5, 0, FailureCase::TEMPORARY},
                      FailureCase{"AsideMoveInsideWindow", 5, 1440, FailureCase::ASIDE},
                      FailureCase{"AsideMoveFullRing", 1, 0, FailureCase::ASIDE},
                      FailureCase{"MoveIntoNextSlot", 5, 0, FailureCase::NEXT_SLOT},
                      FailureCase{"RecordWriteNewSlot", 5, 0, FailureCase::DATABASE},
                      FailureCase{"RecordWriteInsideWindow", 5, 1440, FailureCase::DATABASE},
                      FailureCase{"RecordWriteFullRing", 1, 0, FailureCase::DATABASE}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
