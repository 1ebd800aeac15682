// Moving and renaming backups: a file without a backup at its new path, a merge onto an existing
// backup checked against a ring model of the test's own, and folder moves with their edge cases.
#include "EngineRig.h"
#include "TrackerTestSupport.h"

#include <algorithm>
#include <map>

using namespace enginerig;
using namespace testsupport;

namespace {

class MoveTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        UseSettings(5, 6);
        work = FreshFolder(kWorkDrive);
    }
    size_t File(const std::wstring& name, uint32_t versions, uint32_t slot, uint16_t flags = RF_BACKED_UP)
    {
        std::vector<std::string> v;
        for (uint32_t k = 0; k < versions; ++k)
            v.push_back(SampleContent(3000 + 1500 * k, static_cast<uint32_t>(records.size() * 10 + k)));
        return AddFile(work + name, v, slot, flags);
    }
    uint32_t Slot(size_t f, uint32_t k) const
    {
        return (records[f].slot + static_cast<uint32_t>(maxVersions) - k) % static_cast<uint32_t>(maxVersions);
    }
    // Every record of the file in file order.
    std::vector<RawRecord> AllRecords()
    {
        const std::string bytes = ReadFileBytes(DatabaseFilePath());
        std::vector<RawRecord> all;
        for (size_t at = 1024; at < bytes.size();) {
            RawRecord r;
            size_t size = 0;
            if (!ParseRecord(bytes, at, &r, &size))
                break;
            all.push_back(r);
            at += size;
        }
        return all;
    }
    // The live record of a path, or one with an empty path.
    RawRecord LiveRecord(const std::wstring& path)
    {
        for (const RawRecord& r : AllRecords())
            if (!(r.flags & RF_FREE) && r.path == path)
                return r;
        return RawRecord{};
    }
    size_t LiveCount()
    {
        size_t n = 0;
        for (const RawRecord& r : AllRecords())
            n += !(r.flags & RF_FREE);
        return n;
    }
    bool AnyVersionUnder(const std::wstring& path)
    {
        for (int slot = 0; slot < maxVersions; ++slot)
            if (FileExists(VersionFile(path, static_cast<uint32_t>(slot))))
                return true;
        return false;
    }
    int Move(std::vector<BYTE>& image, const std::wstring& to)
    {
        int result = engine->MoveItems(AsRecord(image), to.c_str());
        window->Pump();
        return result;
    }
    std::wstring work;
};

TEST_F(MoveTest, RenameWithoutBackupAtTheNewPathKeepsEverySlot)
{
    const size_t f = File(L"old\\deep\\a.doc", 3, 1);
    const size_t other = File(L"other.doc", 1, 0);
    OpenStorage();
    std::map<uint32_t, std::string> stored;
    for (uint32_t k = 0; k < 3; ++k)
        stored[Slot(f, k)] = ReadFileBytes(VersionFile(records[f].path, Slot(f, k)));
    const LONG usedBefore = engine->StorageUsedKB;
    const std::wstring to = work + L"new\\b.doc";
    std::vector<BYTE> request = RequestImage(f);
    EXPECT_EQ(Move(request, to), 0);

    for (const auto& [slot, bytes] : stored) {
        SCOPED_TRACE(slot);
        EXPECT_SAME_BYTES(ReadFileBytes(VersionFile(to, slot)), bytes);
        EXPECT_FALSE(FileExists(VersionFile(records[f].path, slot)));
    }
    // The old folders went with their last file.
    EXPECT_FALSE(FileExists(storage + L"X1\\W" + work.substr(2) + L"old"));
    EXPECT_EQ(RecordNow(f).flags & RF_FREE, RF_FREE);
    const std::vector<RawRecord> all = AllRecords();
    ASSERT_EQ(all.size(), 3u);  // appended
    EXPECT_EQ(all.back().path, to);
    EXPECT_EQ(all.back().identifier, Identifier(to));
    EXPECT_EQ(all.back().versions, 3u);
    EXPECT_EQ(all.back().slot, 1u);
    EXPECT_EQ(all.back().sizeKB, records[f].sizeKB);
    EXPECT_EQ(all.back().lastBackup, records[f].lastBackup);
    EXPECT_EQ(engine->FilesStored, 2);
    EXPECT_EQ(engine->StorageUsedKB, usedBefore);
    EXPECT_EQ(LiveRecord(records[other].path).versions, 1u);
    EXPECT_NE(*engine->FindIndexEntry(Identifier(to), to.c_str(), static_cast<uint32_t>(to.size())), nullptr);
    EXPECT_EQ(*engine->FindIndexEntry(records[f].identifier, records[f].path.c_str(),
                                      static_cast<uint32_t>(records[f].path.size())),
              nullptr);
}

TEST_F(MoveTest, APendingRecordMovedWhileTheTargetFolderIsShownIsStillBackedUp)
{
    const size_t f = File(L"a.doc", 2, 0, 0);  // its latest change was never stored
    File(L"shown\\c.doc", 1, 0);
    OpenStorage();
    std::vector<BYTE> shown = FolderImage(work + L"shown");
    ASSERT_EQ(engine->ReadFolderContents(AsRecord(shown), 0), 0);
    window->Pump();
    const std::wstring to = work + L"shown\\a.doc";
    std::vector<BYTE> request = RequestImage(f);
    EXPECT_EQ(Move(request, to), 0);
    EXPECT_EQ(ListCount(LIST_ACTIVITY, to), 1u);
    EXPECT_EQ(ListCount(LIST_BACKED_UP, to), 1u);
    EXPECT_EQ(ListCount(LIST_ACTIVITY, records[f].path), 0u);
}

// A file's version as the merge model sees it.
struct ModelVersion {
    uint64_t time;     // seconds after the base; 0 missing
    bool fromTarget;
    uint32_t k;        // its index on its side
};

// Newest first, equal times the target's, a missing file ends its side, at most `ring` kept.
std::vector<ModelVersion> MergeModel(const std::vector<uint64_t>& source, const std::vector<uint64_t>& target,
                                     size_t ring)
{
    std::vector<ModelVersion> out;
    size_t s = 0;
    size_t t = 0;
    while (out.size() < ring) {
        const bool sHas = s < source.size() && source[s] != 0;
        const bool tHas = t < target.size() && target[t] != 0;
        if (!sHas && !tHas)
            break;
        if (sHas && (!tHas || source[s] > target[t])) {
            out.push_back({source[s], false, static_cast<uint32_t>(s)});
            ++s;
        } else {
            out.push_back({target[t], true, static_cast<uint32_t>(t)});
            ++t;
        }
    }
    return out;
}

struct MergeCase {
    const char* what;
    std::vector<uint64_t> source;  // seconds, newest first; 0 = that version file is missing
    std::vector<uint64_t> target;
    bool sourcePending;
};

TEST_F(MoveTest, MergeFollowsTheRingModel)
{
    const MergeCase cases[] = {
        {"interleaved with equal times", {50, 30, 20}, {60, 40, 30, 10}, false},
        {"the source newer than all", {90, 80, 70}, {40, 30, 20, 10}, false},
        {"the target newer than all", {9, 8, 7}, {40, 30, 20, 10}, false},
        {"a source version missing", {50, 0, 20}, {60, 40, 30, 10}, false},
        {"a target version missing", {50, 30, 20}, {60, 40, 0, 10}, false},
        {"short histories", {50}, {60}, false},
        {"the source pending", {50, 30, 20}, {60, 40, 30, 10}, true},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetStorage(true);
        work = FreshFolder(kWorkDrive, Widen(c.what).substr(0, 8));
        const size_t r = File(L"r.doc", static_cast<uint32_t>(c.source.size()), 1,
                              c.sourcePending ? 0 : RF_BACKED_UP);
        const size_t t = File(L"t.doc", static_cast<uint32_t>(c.target.size()), 3);
        // The times and the missing files the case names, and what each version file holds.
        std::map<std::pair<bool, uint32_t>, std::string> bytes;
        std::map<std::pair<bool, uint32_t>, uint32_t> kb;
        for (int side = 0; side < 2; ++side) {
            const size_t f = side ? t : r;
            const std::vector<uint64_t>& stamps = side ? c.target : c.source;
            for (uint32_t k = 0; k < stamps.size(); ++k) {
                const std::wstring file = VersionFile(records[f].path, Slot(f, k));
                if (stamps[k] == 0) {
                    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(file.c_str());
                    continue;
                }
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                SetLastWrite(file, kBaseTime + stamps[k] * kSecond);
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
                bytes[{side != 0, k}] = ReadFileBytes(file);
                kb[{side != 0, k}] = static_cast<uint32_t>((bytes[{side != 0, k}].size() + 512) / 1024);
            }
        }
        records[r].lastBackup = kBaseTime + c.source[0] * kSecond + 5;
        OpenStorage();
        const LONG usedBefore = engine->StorageUsedKB;
        const std::vector<ModelVersion> model = MergeModel(c.source, c.target, 5);

        std::vector<BYTE> request = RequestImage(r);
        EXPECT_EQ(Move(request, records[t].path), 0);

        uint32_t sum = 0;
        for (uint32_t i = 0; i < model.size(); ++i) {
            SCOPED_TRACE(i);
            const std::wstring file = VersionFile(records[t].path, (3 + 5 - i) % 5);
            const std::pair<bool, uint32_t> key{model[i].fromTarget, model[i].k};
            EXPECT_SAME_BYTES(ReadFileBytes(file), bytes[key]);
            EXPECT_EQ(LastWriteOf(file), kBaseTime + model[i].time * kSecond);
            sum += kb[key];
        }
        for (uint32_t i = static_cast<uint32_t>(model.size()); i < 5; ++i)
            EXPECT_FALSE(FileExists(VersionFile(records[t].path, (3 + 5 - i) % 5))) << "slot of position " << i;
        EXPECT_FALSE(AnyVersionUnder(records[r].path));
        const RawRecord merged = RecordNow(t);
        EXPECT_EQ(merged.versions, model.size());
        EXPECT_EQ(merged.sizeKB, sum);
        EXPECT_EQ(merged.slot, 3u);
        EXPECT_EQ(RecordNow(r).flags & RF_FREE, RF_FREE);
        EXPECT_EQ(engine->FilesStored, 1);
        EXPECT_EQ(engine->StorageUsedKB,
                  usedBefore - static_cast<LONG>(records[r].sizeKB + records[t].sizeKB) + static_cast<LONG>(sum));
        if (!model.empty() && !model[0].fromTarget) {
            EXPECT_EQ(merged.checksum, records[r].checksum);
        }

        if (c.sourcePending) {
            EXPECT_EQ(merged.flags & RF_BACKED_UP, 0);
            EXPECT_EQ(merged.lastBackup, records[r].lastBackup);
            EXPECT_EQ(ListCount(LIST_ACTIVITY, records[t].path), 1u);
        } else {
            EXPECT_EQ(merged.flags & RF_BACKED_UP, RF_BACKED_UP);
            EXPECT_EQ(ListCount(LIST_ACTIVITY, records[t].path), 0u);
        }
        ForgetStorage(false);  // the next case writes its own file
    }
}

TEST_F(MoveTest, AFolderIntoItsOwnSubfolderEnds)
{
    File(L"sel\\a.doc", 2, 0);
    File(L"sel\\sub\\b.doc", 1, 0);
    OpenStorage();
    std::vector<BYTE> folder = FolderImage(work + L"sel");
    EXPECT_EQ(Move(folder, work + L"sel\\sub\\deeper"), 0);
    EXPECT_EQ(LiveCount(), 2u);
    EXPECT_EQ(LiveRecord(work + L"sel\\sub\\deeper\\a.doc").versions, 2u);
    EXPECT_EQ(LiveRecord(work + L"sel\\sub\\deeper\\sub\\b.doc").versions, 1u);
    EXPECT_EQ(engine->FilesStored, 2);
}

TEST_F(MoveTest, AFolderIntoAnExistingSiblingIsListedOnce)
{
    File(L"sel\\a.doc", 2, 0);
    File(L"other\\c.doc", 1, 0);
    OpenStorage();
    std::vector<BYTE> shown = FolderImage(work.substr(0, work.size() - 1));
    ASSERT_EQ(engine->ReadFolderContents(AsRecord(shown), 0), 0);
    window->Pump();
    ASSERT_EQ(ListCount(LIST_BACKED_UP, work + L"sel"), 1u);
    ASSERT_EQ(ListCount(LIST_BACKED_UP, work + L"other"), 1u);
    std::vector<BYTE> folder = FolderImage(work + L"sel");
    EXPECT_EQ(Move(folder, work + L"other"), 0);
    EXPECT_EQ(ListCount(LIST_BACKED_UP, work + L"sel"), 0u);
    EXPECT_EQ(ListCount(LIST_BACKED_UP, work + L"other"), 1u);
    EXPECT_EQ(LiveRecord(work + L"other\\a.doc").versions, 2u);
}

TEST_F(MoveTest, ACaseOnlyRenameIsRefused)
{
    const size_t f = File(L"a.doc", 2, 0);
    OpenStorage();
    std::vector<BYTE> request = RequestImage(f);
    EXPECT_EQ(Move(request, work + L"A.DOC"), 0);
    EXPECT_EQ(RecordNow(f).flags & RF_FREE, 0);
    EXPECT_EQ(LiveCount(), 1u);
    EXPECT_TRUE(FileExists(VersionFile(records[f].path, 0)));
    EXPECT_TRUE(FileExists(VersionFile(records[f].path, 4)));
}

TEST_F(MoveTest, TheMoveActsOnTheRecordAsItNowStands)
{
    const size_t f = File(L"a.doc", 3, 2);
    OpenStorage();
    // The request was made when the file had one version.
    RawRecord older = records[f];
    older.versions = 1;
    older.slot = 0;
    older.sizeKB = 1;
    std::vector<BYTE> request = EngineImage(older);
    const std::wstring to = work + L"b.doc";
    EXPECT_EQ(Move(request, to), 0);
    const RawRecord moved = LiveRecord(to);
    EXPECT_EQ(moved.versions, 3u);
    EXPECT_EQ(moved.slot, 2u);
    EXPECT_EQ(moved.sizeKB, records[f].sizeKB);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_TRUE(FileExists(VersionFile(to, Slot(f, k)))) << k;
}

TEST_F(MoveTest, AFolderWithOneRecordFailingStaysListed)
{
    const size_t a = File(L"sel\\a.doc", 2, 0);
    const size_t b = File(L"sel\\b.doc", 3, 2);
    OpenStorage();
    std::vector<BYTE> folder = FolderImage(work + L"sel");
    ASSERT_NE(engine->CreateNode(LIST_BACKED_UP, AsRecord(folder)), nullptr);
    // Another process holds b's middle version open, so it cannot be moved.
    HeldFileProcess holder(L"read", VersionFile(records[b].path, Slot(b, 1)));
    ASSERT_TRUE(holder.Ready());
    EXPECT_EQ(Move(folder, work + L"moved"), 0);
    holder.Release();
    EXPECT_GE(window->CountError(ERR_WRITE_FILE), 1u);
    EXPECT_EQ(ListCount(LIST_BACKED_UP, work + L"sel"), 1u);
    EXPECT_EQ(LiveRecord(work + L"moved\\a.doc").versions, 2u);
    // b stays whole under its old path: the version moved before the failure came back.
    EXPECT_EQ(RecordNow(b).flags & RF_FREE, 0);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_TRUE(FileExists(VersionFile(records[b].path, Slot(b, k)))) << k;
    EXPECT_FALSE(AnyVersionUnder(work + L"moved\\b.doc"));
    EXPECT_EQ(RecordNow(a).flags & RF_FREE, RF_FREE);
}

}  // namespace
