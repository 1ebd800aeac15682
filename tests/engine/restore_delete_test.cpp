// Deleting backups (one file, a folder, only those whose original is gone), deleting old
// versions, pruning down to MaxTotalSize, and the two calls of the user-interface thread.
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class DeleteTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        UseSettings(3, 0);  // verbatim: every version's size in KB is its content's
        work = FreshFolder(kWorkDrive);
    }
    // A file of `versions` versions of `kb` KB each, with its original in place.
    size_t File(const std::wstring& name, uint32_t versions, uint32_t kb, uint32_t slot = 2)
    {
        std::vector<std::string> v;
        for (uint32_t k = 0; k < versions; ++k)
            v.push_back(SampleContent(kb * 1024, static_cast<uint32_t>(records.size() * 10 + k)));
        const size_t f = AddFile(work + name, v, slot);
        WriteOriginal(records[f].path, v[0], VersionTime(f, 0));
        return f;
    }
    // The version files of a file that exist now, latest first.
    std::vector<uint32_t> StoredVersions(size_t f)
    {
        std::vector<uint32_t> found;
        for (uint32_t k = 0; k < records[f].versions; ++k)
            if (FileExists(VersionFile(records[f].path, (records[f].slot + 3 - k) % 3)))
                found.push_back(k);
        return found;
    }
    bool InIndex(size_t f)
    {
        return *engine->FindIndexEntry(records[f].identifier, records[f].path.c_str(),
                                       static_cast<uint32_t>(records[f].path.size())) != nullptr;
    }
    std::wstring work;
};

TEST_F(DeleteTest, OneFileGoesWholeWithItsEmptyFolders)
{
    const size_t doomed = File(L"deep\\er\\doomed.txt", 3, 4);
    const size_t kept = File(L"kept.txt", 2, 5);
    OpenStorage();
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_EQ(engine->Counters().storageUsedKB, 3 * 4 + 2 * 5);
    std::vector<BYTE> request = RequestImage(doomed);
    EXPECT_EQ(engine->DeleteItems(AsRecord(request), 1), 0);  // the flag does not matter here
    EXPECT_EQ(StoredVersions(doomed), std::vector<uint32_t>{});
    EXPECT_FALSE(FileExists(storage + L"X2\\W" + work.substr(2) + L"deep"));
    EXPECT_EQ(RecordNow(doomed).flags & RF_FREE, RF_FREE);
    EXPECT_FALSE(InIndex(doomed));
    EXPECT_TRUE(InIndex(kept));
    EXPECT_EQ(StoredVersions(kept), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(engine->Counters().filesStored, 1);
    EXPECT_EQ(engine->Counters().storageUsedKB, 2 * 5);
    EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[doomed].path), 0u);
}

TEST_F(DeleteTest, AFolderLeavesTheListsOnlyWhenAllOfItWent)
{
    const size_t a = File(L"sel\\a.txt", 1, 1);
    const size_t b = File(L"sel\\sub\\b.txt", 2, 1);
    const size_t outside = File(L"selection.txt", 1, 1);
    OpenStorage();
    std::vector<BYTE> folder = FolderImage(work + L"sel");
    ASSERT_NE(engine->CreateNode(LIST_BACKED_UP, AsRecord(folder)), nullptr);

    // An Abort before the walk: nothing goes, and the folder stays listed.
    engine->AbortCounter = 1;
    EXPECT_EQ(engine->DeleteItems(AsRecord(folder), 0), 0);
    engine->AbortCounter = 0;
    EXPECT_TRUE(InIndex(a));
    EXPECT_EQ(ListCount(LIST_BACKED_UP, work + L"sel"), 1u);

    EXPECT_EQ(engine->DeleteItems(AsRecord(folder), 0), 0);
    EXPECT_FALSE(InIndex(a));
    EXPECT_FALSE(InIndex(b));
    EXPECT_TRUE(InIndex(outside));
    EXPECT_EQ(ListCount(LIST_BACKED_UP, work + L"sel"), 0u);
    EXPECT_EQ(engine->Counters().filesStored, 1);
    EXPECT_EQ(engine->Counters().storageUsedKB, 1);
}

TEST_F(DeleteTest, OnlyOrphansGoesOnlyForOriginalsReallyGone)
{
    const size_t present = File(L"present.txt", 1, 2);
    const size_t deleted = File(L"deleted.txt", 2, 2);
    DeleteFileW(records[deleted].path.c_str());
    const size_t folderGone = File(L"old\\inside.txt", 1, 2);
    DeleteFileW(records[folderGone].path.c_str());
    RemoveDirectoryW((work + L"old").c_str());
    const size_t unreachable = AddFile(L"Q:\\far\\away.txt", {SampleContent(2048, 5)}, 0);
    OpenStorage();
    EXPECT_EQ(engine->DeleteItems(nullptr, 1), 0);
    EXPECT_TRUE(InIndex(present));
    EXPECT_FALSE(InIndex(deleted));
    EXPECT_FALSE(InIndex(folderGone));
    EXPECT_TRUE(InIndex(unreachable));
    EXPECT_EQ(StoredVersions(unreachable).size(), 1u);
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_EQ(engine->Counters().storageUsedKB, 2 + 2);
}

TEST_F(DeleteTest, OldVersionsOfEveryFileWhileWithinTheLimit)
{
    const size_t three = File(L"three.txt", 3, 2);
    const size_t one = File(L"one.txt", 1, 2);
    const size_t marked = File(L"marked.txt", 3, 2);
    records[marked].flags |= RF_CORRUPTED;
    OpenStorage();
    EXPECT_EQ(engine->DeleteOldVersions(nullptr), 0);
    EXPECT_EQ(StoredVersions(three), std::vector<uint32_t>{0});
    EXPECT_EQ(RecordNow(three).versions, 1u);
    EXPECT_EQ(RecordNow(three).sizeKB, 2u);
    EXPECT_EQ(RecordNow(three).slot, records[three].slot);  // the latest stays where it was
    EXPECT_EQ(StoredVersions(one), std::vector<uint32_t>{0});
    EXPECT_EQ(StoredVersions(marked).size(), 3u);  // a damaged record is left for the user
    EXPECT_EQ(engine->Counters().storageUsedKB, 2 + 2 + 6);

    // A single file chosen by the user: its flags are not looked at.
    std::vector<BYTE> request = RequestImage(marked);
    EXPECT_EQ(engine->DeleteOldVersions(AsRecord(request)), 0);
    EXPECT_EQ(StoredVersions(marked), std::vector<uint32_t>{0});
}

TEST_F(DeleteTest, ARequestActsOnTheCurrentRecord)
{
    const size_t f = File(L"grown.txt", 3, 2);
    OpenStorage();
    // Asked for when the file had one version; two more were stored since.
    std::vector<BYTE> stale = RequestImage(f);
    AsRecord(stale)->versionCount = 1;
    AsRecord(stale)->sizeKB = 2;
    EXPECT_EQ(engine->DeleteOldVersions(AsRecord(stale)), 0);
    EXPECT_EQ(StoredVersions(f), std::vector<uint32_t>{0});
    EXPECT_EQ(RecordNow(f).versions, 1u);
    EXPECT_EQ(RecordNow(f).sizeKB, 2u);
    EXPECT_EQ(engine->Counters().storageUsedKB, 2);
}

TEST_F(DeleteTest, PruneTakesTheOldestHistoriesFirstAndNeverTheLastVersion)
{
    const size_t oldest = File(L"oldest.txt", 3, 20);
    const size_t older = File(L"older.txt", 2, 20);
    const size_t single = File(L"single.txt", 1, 20);
    const size_t newest = File(L"newest.txt", 3, 20);
    OpenStorage();
    ASSERT_EQ(engine->Counters().storageUsedKB, 180);
    engine->Settings.MaxTotalSizeKB = 130;
    engine->AbortCounter = 1;  // the prune does not stop for it
    EXPECT_EQ(engine->DeleteOldVersions(nullptr), 0);
    engine->AbortCounter = 0;
    window->Pump();
    EXPECT_EQ(StoredVersions(oldest), std::vector<uint32_t>{0});
    EXPECT_EQ(StoredVersions(older), std::vector<uint32_t>{0});
    EXPECT_EQ(StoredVersions(single), std::vector<uint32_t>{0});
    EXPECT_EQ(StoredVersions(newest), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(engine->Counters().storageUsedKB, 120);
    EXPECT_EQ(window->Count(WM_ENGINE_NOTHING_TO_DELETE), 0u);
    ASSERT_GE(window->seen.size(), 2u);
    EXPECT_EQ(window->seen.front().message, WM_ENGINE_OP_STARTED);
    EXPECT_EQ(window->seen.front().lParam, 50);  // the excess
    EXPECT_EQ(window->seen.back().message, WM_ENGINE_OP_FINISHED);

    // Far over the limit: the last history is pruned too, then there is nothing left to take.
    window->Clear();
    engine->Settings.MaxTotalSizeKB = 10;
    EXPECT_EQ(engine->DeleteOldVersions(nullptr), 0);
    window->Pump();
    EXPECT_EQ(StoredVersions(newest), std::vector<uint32_t>{0});
    EXPECT_EQ(engine->Counters().storageUsedKB, 80);
    EXPECT_EQ(engine->Counters().filesStored, 4);
    EXPECT_EQ(window->Count(WM_ENGINE_NOTHING_TO_DELETE), 1u);
    for (size_t f : {oldest, older, single, newest}) {
        EXPECT_EQ(RecordNow(f).versions, 1u);
        EXPECT_EQ(RecordNow(f).sizeKB, 20u);
        EXPECT_SAME_BYTES(ReadFileBytes(VersionFile(records[f].path, records[f].slot)), contents[f][0]);
    }
}

TEST_F(DeleteTest, TheWalkEndsWhereTheFileEndedWhenItBegan)
{
    for (int i = 0; i < 3; ++i)
        File(L"w" + std::to_wstring(i) + L".txt", 1, 1);
    records[1].flags |= RF_FREE;
    OpenStorage();
    // A step that appends a record for each one it is given (as a move does) must not be given
    // the appended ones.
    struct Seen {
        std::vector<DWORD> offsets;
    } seen;
    const LPARAM total = static_cast<LPARAM>(ReadFileBytes(DatabaseFilePath()).size() - 1024);
    EXPECT_EQ(engine->WalkDatabase(OP_VALIDATE, nullptr,
                                   [](CBackupEngine& e, BackupRecord* record, DWORD offset, void* context) {
                                       static_cast<Seen*>(context)->offsets.push_back(offset);
                                       return e.WriteRecord(record, RECORD_APPEND, e.DatabaseFile) == RECORD_APPEND ? 1 : 0;
                                   },
                                   &seen),
              0);
    EXPECT_EQ(seen.offsets, (std::vector<DWORD>{offsets[0], offsets[2]}));
    window->Pump();
    ASSERT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    for (const SeenMessage& m : window->seen) {
        if (m.message == WM_ENGINE_OP_STARTED || m.message == WM_ENGINE_OP_FINISHED) {
            EXPECT_EQ(m.lParam, total);
        }
    }
}

// ---- the user-interface thread's calls ----

TEST_F(DeleteTest, TheSpinningFileComesAndGoes)
{
    const std::wstring spinning = storage + L"Spinning.tmp";
    engine->TouchSpinningFile();
    EXPECT_TRUE(FileExists(spinning));
    engine->TouchSpinningFile();
    EXPECT_FALSE(FileExists(spinning));
    // While the storage parameters change, the storage is left alone.
    engine->Requests.SetRunningForTest(ChangeParametersRequest{});
    engine->TouchSpinningFile();
    engine->Requests.SetRunningForTest(std::monostate{});
    EXPECT_FALSE(FileExists(spinning));
}

TEST_F(DeleteTest, VersionPaths)
{
    const size_t f = File(L"dir\\v.txt", 3, 1, 0);
    OpenStorage();
    std::vector<BYTE> image = RequestImage(f);
    // Slot 0 is current: version 1 lies in slot 2, version 2 in slot 1.
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(image), 0)), VersionFile(records[f].path, 0));
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(image), 1)), VersionFile(records[f].path, 2));
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(image), 2)), VersionFile(records[f].path, 1));
    // A folder: its stored folder when there is one, else its own path.
    std::vector<BYTE> stored = FolderImage(work + L"dir");
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(stored), 0)), VersionFile(work + L"dir", 0));
    std::vector<BYTE> missing = FolderImage(work + L"nothing-here");
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(missing), 0)), work + L"nothing-here");
    // Without a storage every record is shown by its own path.
    engine->StorageSet = 0;
    EXPECT_EQ(std::wstring(engine->GetVersionPath(AsRecord(image), 0)), records[f].path);
    engine->StorageSet = 1;
}

}  // namespace
