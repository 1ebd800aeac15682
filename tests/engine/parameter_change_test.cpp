// Applying changed settings to a storage: the rings re-slotted for another number of versions
// (checked against the test's own ring model), every version re-stored on a change between
// verbatim and compressed copies, a re-store failing half-way, and new backup locations.
#include "EngineRig.h"
#include "StoredCopyForm.h"
#include "TrackerTestSupport.h"

#include <cstring>
#include <map>

using namespace enginerig;
using namespace testsupport;

namespace {


class ParameterTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        work = FreshFolder(kWorkDrive);
        engine->State = ENGINE_ACTIVE;
    }
    size_t File(const std::wstring& name, uint32_t versions, uint32_t slot, uint16_t flags = RF_BACKED_UP)
    {
        std::vector<std::string> v;
        for (uint32_t k = 0; k < versions; ++k)
            v.push_back(SampleContent(2000 + 3000 * k, static_cast<uint32_t>(records.size() * 10 + k)));
        return AddFile(work + name, v, slot, flags);
    }
    // Stages the working settings with the given form, at the storage's own place or another.
    void Stage(int ring, int level, const std::wstring& place = L"")
    {
        engine->StagedSettings = engine->Settings;
        engine->StagedSettings.MaxVersions = ring;
        engine->StagedSettings.Compression = level;
        const std::string location = Narrow(place.empty() ? storage : place);
        ASSERT_EQ(engine->StagedLocation.Ensure(static_cast<DWORD>(location.size() + 1)), 0);
        memcpy(engine->StagedLocation.data, location.c_str(), location.size() + 1);
    }
    int Change(bool compressionChanged, bool move = false)
    {
        const int result = engine->ChangeParameters(false, compressionChanged, move);
        window->Pump();
        return result;
    }
    std::wstring work;
};

TEST_F(ParameterTest, AnotherNumberOfVersionsFollowsTheRingModel)
{
    const struct {
        int from, to;
        uint32_t versions;
    } changes[] = {{5, 3, 5}, {5, 3, 2}, {3, 5, 3}, {3, 5, 2}};
    for (const auto& change : changes) {
        for (uint32_t current = 0; current < static_cast<uint32_t>(change.from); ++current) {
            SCOPED_TRACE(std::to_string(change.from) + " -> " + std::to_string(change.to) + ", " +
                         std::to_string(change.versions) + " versions, slot " + std::to_string(current));
            ForgetStorage(true);
            UseSettings(change.from, 6);
            const size_t f = File(L"ring.doc", change.versions, current);
            std::vector<std::string> stored;  // by version
            for (uint32_t k = 0; k < change.versions; ++k)
                stored.push_back(ReadFileBytes(
                    VersionFile(records[f].path, (current + change.from - k) % change.from)));
            OpenStorage();
            Stage(change.to, 6);
            EXPECT_EQ(Change(false), 0);

            // The model: the newest versions kept, the newest in the old slot (or its remainder
            // in a smaller ring), each older one slot below.
            const uint32_t kept = std::min<uint32_t>(change.versions, change.to);
            const uint32_t newCurrent = change.to > change.from ? current : current % change.to;
            const RawRecord now = RecordNow(f);
            EXPECT_EQ(now.versions, kept);
            EXPECT_EQ(now.slot, newCurrent);
            uint32_t sizeKB = 0;
            std::map<uint32_t, bool> used;
            for (uint32_t k = 0; k < kept; ++k) {
                const uint32_t slot = (newCurrent + change.to - k) % change.to;
                used[slot] = true;
                EXPECT_SAME_BYTES(ReadFileBytes(VersionFile(records[f].path, slot)), stored[k]);
                sizeKB += static_cast<uint32_t>((stored[k].size() + 512) / 1024);
            }
            for (uint32_t slot = 0; slot < 5; ++slot) {
                if (!used[slot]) {
                    EXPECT_FALSE(FileExists(VersionFile(records[f].path, slot))) << "slot " << slot;
                }
            }
            EXPECT_EQ(now.sizeKB, sizeKB);
            EXPECT_EQ(engine->Settings.MaxVersions, change.to);
            ForgetStorage(false);
        }
    }
}

TEST_F(ParameterTest, EveryVersionTakesTheNewFormAndKeepsItsTime)
{
    const struct {
        int from, to;
        bool abort;
    } changes[] = {{0, 6, false}, {6, 0, false}, {0, 6, true}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::to_string(change.from) + " -> " + std::to_string(change.to) +
                     (change.abort ? " with an Abort" : ""));
        ForgetStorage(true);
        UseSettings(5, change.from);
        const size_t a = File(L"a.doc", 3, 1);
        const size_t b = File(L"sub\\b.doc", 5, 4);
        const size_t empty = AddFile(work + L"empty.doc", {std::string()}, 0);
        OpenStorage();
        Stage(5, change.to);
        if (change.abort) {
            engine->CopyChunkHookContext = engine;
            engine->CopyChunkHook = [](void* context, uint64_t) { static_cast<CBackupEngine*>(context)->AbortCounter = 1; };
        }
        EXPECT_EQ(Change(true), 0);
        engine->CopyChunkHook = nullptr;
        engine->AbortCounter = 0;
        LONG total = 0;
        for (size_t f : {a, b, empty}) {
            SCOPED_TRACE(f);
            const RawRecord now = RecordNow(f);
            uint32_t sizeKB = 0;
            for (uint32_t k = 0; k < records[f].versions; ++k) {
                const std::wstring file = VersionFile(records[f].path, (records[f].slot + 5 - k) % 5);
                const std::string stored = ReadFileBytes(file);
                bool trailer = false;
                EXPECT_SAME_BYTES(StoredCopyContent(stored, &trailer), contents[f][k]);
                EXPECT_EQ(trailer, change.to != 0) << "version " << k;
                EXPECT_EQ(LastWriteOf(file), VersionTime(f, k));
                EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
                sizeKB += static_cast<uint32_t>((stored.size() + 512) / 1024);
            }
            EXPECT_EQ(now.sizeKB, sizeKB);
            EXPECT_EQ(now.flags & RF_COMPRESSED, change.to ? RF_COMPRESSED : 0);
            EXPECT_EQ(now.flags & RF_CORRUPTED, 0);
            EXPECT_EQ(now.checksum, records[f].checksum);
            total += static_cast<LONG>(sizeKB);
        }
        EXPECT_EQ(engine->StorageUsedKB, total);
        EXPECT_EQ(engine->Settings.Compression, change.to);
        EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));
        EXPECT_FALSE(FileExists(storage + L"Convert.tmp"));
        EXPECT_GE(window->Count(WM_ENGINE_OP_FINISHED), 1u);
        ForgetStorage(false);
    }
}

TEST_F(ParameterTest, ARestoreFailingHalfWayMarksTheRecordDamaged)
{
    UseSettings(5, 0);
    const size_t f = File(L"a.doc", 3, 2);
    const size_t fine = File(L"fine.doc", 2, 0);
    OpenStorage();
    Stage(5, 6);
    // Another process holds the middle version open: its copy cannot take its place.
    HeldFileProcess holder(L"read", VersionFile(records[f].path, 1));
    ASSERT_TRUE(holder.Ready());
    EXPECT_EQ(Change(true), 0);
    holder.Release();
    EXPECT_GE(window->CountError(ERR_WRITE_FILE), 1u);
    EXPECT_EQ(RecordNow(f).flags & RF_CORRUPTED, RF_CORRUPTED);
    EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[f].path), 1u);
    EXPECT_EQ(RecordNow(fine).flags & (RF_CORRUPTED | RF_COMPRESSED), RF_COMPRESSED);
    // Nothing was lost: each version is whole, in the one form or the other.
    for (uint32_t k = 0; k < 3; ++k) {
        bool trailer = false;
        EXPECT_SAME_BYTES(StoredCopyContent(ReadFileBytes(VersionFile(records[f].path, (2 + 5 - k) % 5)), &trailer),
                          contents[f][k]);
    }
    EXPECT_FALSE(FileExists(storage + L"Convert.tmp"));
}

TEST_F(ParameterTest, ANewLocationWithMoveCarriesOnlyTheStoragesItems)
{
    const size_t f = File(L"a.doc", 2, 1);
    OpenStorage();
    WriteFileBytes(storage + L"README.TXT", "readme");
    WriteFileBytes(storage + L"letter.txt", "the user's own");
    CreateDirectoryW((storage + L"Photos").c_str(), nullptr);
    WriteFileBytes(storage + L"Photos\\p.jpg", "jpeg");
    const std::string database = ReadFileBytes(DatabaseFilePath());
    const std::wstring place = FreshFolder(kTargetDrive) + L"New\\";
    Stage(5, 6, place);
    EXPECT_EQ(Change(false, true), 0);
    EXPECT_EQ(Narrow(place), std::string(engine->StorageFolder));
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 0u);
    EXPECT_EQ(ReadFileBytes(place + L"README.TXT"), "readme");
    EXPECT_EQ(ReadFileBytes(place + L"Database.dat").substr(1024), database.substr(1024));
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t slot = (1 + 5 - k) % 5;
        const std::wstring moved = place + L"X" + std::to_wstring(slot) + VersionFile(records[f].path, slot).substr(storage.size() + 2);
        bool trailer = false;
        EXPECT_SAME_BYTES(StoredCopyContent(ReadFileBytes(moved), &trailer), contents[f][k]);
        EXPECT_FALSE(FileExists(VersionFile(records[f].path, slot)));
    }
    // The user's files stay where they are.
    EXPECT_EQ(ReadFileBytes(storage + L"letter.txt"), "the user's own");
    EXPECT_EQ(ReadFileBytes(storage + L"Photos\\p.jpg"), "jpeg");
    EXPECT_FALSE(FileExists(place + L"letter.txt"));
    EXPECT_FALSE(FileExists(storage + L"Database.dat"));
    EXPECT_FALSE(FileExists(storage + L"X1"));
    // The engine works on at the new place: the record is still found and its path served.
    EXPECT_NE(*engine->FindIndexEntry(records[f].identifier, records[f].path.c_str(),
                                      static_cast<uint32_t>(records[f].path.size())),
              nullptr);
}

TEST_F(ParameterTest, ANewLocationWhoseDatabaseHoldsRecordsIsRefused)
{
    File(L"a.doc", 1, 0);
    OpenStorage();
    const std::wstring place = FreshFolder(kTargetDrive);
    const std::string theirs = HeaderBytes() + RecordBytes(Record(L"W:\\theirs.doc"));
    WriteFileBytes(place + L"Database.dat", theirs);
    Stage(5, 6, place);
    EXPECT_EQ(Change(false, true), 1);
    EXPECT_EQ(ReadFileBytes(place + L"Database.dat"), theirs);
    EXPECT_EQ(Narrow(storage), std::string(engine->StorageFolder));
    EXPECT_TRUE(FileExists(DatabaseFilePath()));
    EXPECT_GE(window->CountError(ERR_WRITE_FILE), 1u);
}

TEST_F(ParameterTest, AMoveWithAFileHeldOpenIsMovedBack)
{
    const size_t f = File(L"a.doc", 3, 2);
    OpenStorage();
    const std::wstring place = FreshFolder(kTargetDrive) + L"New\\";
    Stage(5, 6, place);
    HeldFileProcess holder(L"read", VersionFile(records[f].path, 1));
    ASSERT_TRUE(holder.Ready());
    EXPECT_EQ(Change(false, true), 1);
    holder.Release();
    EXPECT_GE(window->CountError(ERR_WRITE_FILE), 1u);
    EXPECT_EQ(Narrow(storage), std::string(engine->StorageFolder));
    EXPECT_TRUE(FileExists(DatabaseFilePath()));
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_TRUE(FileExists(VersionFile(records[f].path, (2 + 5 - k) % 5))) << k;
    EXPECT_FALSE(FileExists(place + L"Database.dat"));
}

TEST_F(ParameterTest, ANewLocationWithoutMoveOpensTheStorageFoundThere)
{
    const size_t mine = File(L"mine.doc", 1, 0);
    OpenStorage();
    std::vector<BYTE> shown = FolderImage(work.substr(0, work.size() - 1));
    ASSERT_EQ(engine->ReadFolderContents(AsRecord(shown), 0), 0);
    window->Pump();
    ASSERT_EQ(ListCount(LIST_BACKED_UP, records[mine].path), 1u);
    // The other storage holds one record of its own.
    const std::wstring place = FreshFolder(kTargetDrive);
    RawRecord theirs = Record(work + L"theirs.doc");
    theirs.flags = RF_BACKED_UP | RF_NOT_MATCHING;
    WriteFileBytes(place + L"Database.dat", HeaderBytes() + RecordBytes(theirs));
    window->Clear();
    Stage(5, 6, place);
    EXPECT_EQ(Change(false, false), 0);
    EXPECT_EQ(Narrow(place), std::string(engine->StorageFolder));
    EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 0u);
    EXPECT_EQ(ListCount(LIST_BACKED_UP, records[mine].path), 0u);
    EXPECT_EQ(ListCount(LIST_EXCEPTIONS, theirs.path), 1u);
    EXPECT_EQ(engine->FilesStored, 1);
    // The removal of the listed record was sent, not posted.
    EXPECT_GE(window->Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_BACKED_UP)), 1u);
    EXPECT_EQ(WaitForSingleObject(engine->NewReportsEvent, 0), WAIT_OBJECT_0);
    // The old storage stays as it was.
    EXPECT_TRUE(FileExists(DatabaseFilePath()));
}

TEST_F(ParameterTest, AReachedLimitIsAnnouncedAfterTheChange)
{
    File(L"a.doc", 3, 2);
    OpenStorage();
    Stage(5, 6);
    engine->StagedSettings.MaxTotalSizeKB = 1;
    EXPECT_EQ(Change(false), 0);
    EXPECT_EQ(window->Count(WM_ENGINE_STORAGE_FULL), 1u);
    for (const SeenMessage& m : window->seen) {
        if (m.message == WM_ENGINE_STORAGE_FULL) {
            EXPECT_EQ(m.wParam, STORAGE_FULL_TOTAL_SIZE);
        }
    }
}

}  // namespace
