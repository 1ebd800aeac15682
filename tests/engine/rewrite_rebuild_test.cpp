// The rebuild from the stored copies alone, the conversion of an old storage, and the repair at
// the next opening of a swap that a process did not finish. Stored copies and database files
// are written and read back by the test's own code.
#include "EngineRig.h"

#include <map>
#include <set>
#include <utility>

using namespace enginerig;
using namespace testsupport;

namespace {

struct Expected {
    uint32_t slot;
    uint32_t versions;
};

class Rebuild : public RestoreTest {
protected:
    // A stored copy of path in slot, written as the engine stores it (read-only, timed).
    std::wstring Put(const std::wstring& path, uint32_t slot, const std::string& content, uint64_t time)
    {
        const std::wstring file = VersionFile(path, slot);
        MakeFolders(file);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(file, StoredForm(content, compression));
        SetLastWrite(file, time);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        return file;
    }
    static void MakeFolders(const std::wstring& file)
    {
        for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
            CreateDirectoryW((L"\\\\?\\" + file.substr(0, at)).c_str(), nullptr);
    }
    // The records of Database.dat by path, read by the test's reader.
    std::map<std::wstring, RawRecord> RecordsNow(std::string* header = nullptr)
    {
        const std::string bytes = ReadFileBytes(DatabaseFilePath());
        if (header)
            *header = bytes.substr(0, 1024);
        std::map<std::wstring, RawRecord> out;
        size_t at = 1024, size = 0;
        RawRecord r;
        while (at < bytes.size() && ParseRecord(bytes, at, &r, &size)) {
            EXPECT_EQ(out.count(r.path), 0u) << "two records of " << Narrow(r.path);
            out[r.path] = r;
            at += size;
        }
        EXPECT_EQ(at, bytes.size()) << "a record does not parse";
        return out;
    }
    size_t Removals(int list) const { return window->Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, list)); }
    size_t Nodes(int list) const
    {
        size_t n = 0;
        for (const ListNode* node = engine->FirstNode(list); node; node = node->next)
            ++n;
        return n;
    }
    // The database reads back clean, and a validation finds nothing.
    void ExpectCleanAfterwards()
    {
        engine->CloseDatabase();
        ASSERT_TRUE(OpenAsWorker());
        for (int list = 0; list < 4; ++list)
            engine->ClearList(list, 0);
        engine->DropIndex();
        engine->FilesStored = 0;
        engine->StorageUsedKB = 0;
        window->Clear();
        ASSERT_EQ(engine->LoadIndex(1), 0);
        EXPECT_FALSE(engine->CorruptionPending());
        EXPECT_EQ(window->CountError(ERR_DATABASE_CORRUPTED), 0u);
        EXPECT_EQ(engine->ValidateDatabase(), 0);
        window->Pump();
        EXPECT_EQ(Nodes(LIST_EXCEPTIONS), 0u) << "validation marked a record";
        for (const auto& [path, r] : RecordsNow())
            EXPECT_EQ(r.flags & RF_CORRUPTED, 0) << Narrow(path);
    }
};

TEST_F(Rebuild, MakesTheRecordsTheSlotsHold)
{
    // The old database: one record in the exceptions, one waiting change.
    const size_t kept = AddFile(L"C:\\r\\kept.txt", {SampleContent(3000, 1), SampleContent(2000, 2)}, 3,
                                RF_BACKED_UP | RF_NOT_MATCHING);
    AddFile(L"C:\\r\\wait.txt", {SampleContent(1000, 3)}, 0, uint16_t{0});
    OpenStorage();
    ASSERT_EQ(Nodes(LIST_EXCEPTIONS), 1u);
    ASSERT_EQ(Nodes(LIST_ACTIVITY), 1u);
    (void)kept;

    std::map<std::wstring, Expected> expected = {{L"C:\\r\\kept.txt", {3, 2}}, {L"C:\\r\\wait.txt", {0, 1}}};
    // Copies in slots 1, 2 and 3, the one in slot 2 newest: slots 2 and 1 are counted.
    Put(L"C:\\r\\ring.txt", 1, SampleContent(500, 4), kBaseTime + 1000 * kSecond);
    Put(L"C:\\r\\ring.txt", 2, SampleContent(600, 5), kBaseTime + 3000 * kSecond);
    Put(L"C:\\r\\ring.txt", 3, SampleContent(700, 6), kBaseTime + 2000 * kSecond);
    expected[L"C:\\r\\ring.txt"] = {2, 2};
    Put(L"C:\\r\\one.txt", 4, SampleContent(800, 7), kBaseTime + 10 * kSecond);
    expected[L"C:\\r\\one.txt"] = {4, 1};
    Put(L"\\\\srv\\pub\\net.doc", 0, SampleContent(900, 8), kBaseTime + 20 * kSecond);
    expected[L"\\\\srv\\pub\\net.doc"] = {0, 1};
    // No record may hold these: a desktop.ini directly in the slot folder, a folder "CD".
    WriteFileBytes(storage + L"X0\\desktop.ini", "[.ShellClassInfo]\r\n");
    CreateDirectoryW((storage + L"X0\\CD").c_str(), nullptr);
    WriteFileBytes(storage + L"X0\\CD\\x.txt", "x");
    // A folder of 262 characters is passed over; the rest of its slot is not.
    const std::wstring slot1 = storage + L"X1\\C\\";
    const std::wstring longFolder = slot1 + std::wstring(262 - slot1.size(), L'l');
    ASSERT_EQ(longFolder.size(), 262u);
    MakeFolders(longFolder + L"\\f.txt");
    WriteFileBytes(L"\\\\?\\" + longFolder + L"\\f.txt", "in a long folder");
    Put(L"C:\\r\\after.txt", 1, SampleContent(100, 9), kBaseTime + 30 * kSecond);
    expected[L"C:\\r\\after.txt"] = {1, 1};
    // Two paths with one identifier stay two records.
    const auto [first, second] = CollidingPaths(L"C:\\col\\");
    Put(first, 0, SampleContent(100, 10), kBaseTime + 40 * kSecond);
    Put(second, 0, SampleContent(100, 11), kBaseTime + 41 * kSecond);
    expected[first] = {0, 1};
    expected[second] = {0, 1};

    window->Clear();
    ASSERT_EQ(engine->RebuildDatabase(0), 0);
    window->Pump();

    std::string header;
    const std::map<std::wstring, RawRecord> now = RecordsNow(&header);
    EXPECT_EQ(header.substr(0, 64), std::string(DATABASE_HEADER_TEXT, 64));
    EXPECT_EQ(header.substr(64), std::string(960, '\0')) << "owner fields are not zero";
    ASSERT_EQ(now.size(), expected.size());
    uint32_t sumKB = 0;
    for (const auto& [path, want] : expected) {
        SCOPED_TRACE(Narrow(path));
        auto found = now.find(path);
        ASSERT_NE(found, now.end());
        const RawRecord& r = found->second;
        EXPECT_EQ(r.slot, want.slot);
        EXPECT_EQ(r.versions, want.versions);
        EXPECT_EQ(r.flags, RF_BACKED_UP | RF_COMPRESSED);
        EXPECT_EQ(r.lastBackup, r.versionStart);
        EXPECT_EQ(r.lastBackup, LastWriteOf(VersionFile(path, want.slot)));
        EXPECT_EQ(r.attributes, 0x21);
        EXPECT_NE(r.checksum, 0u);
        sumKB += r.sizeKB;
    }
    EXPECT_EQ(now.at(L"C:\\r\\ring.txt").checksum, Adler(SampleContent(600, 5)));
    EXPECT_EQ(engine->Counters().filesStored, static_cast<LONG>(expected.size()));
    EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(sumKB));
    // Lists 1 to 3 emptied with their removals; the waiting change is a new report again.
    for (int list : {LIST_EXCEPTIONS, LIST_BACKED_UP, LIST_SIMILAR})
        EXPECT_EQ(Nodes(list), 0u) << list;
    EXPECT_EQ(Removals(LIST_EXCEPTIONS), 1u);
    ASSERT_EQ(Nodes(LIST_ACTIVITY), 1u);
    EXPECT_EQ(std::wstring(engine->FirstNode(LIST_ACTIVITY)->record.path), L"C:\\r\\wait.txt");
    EXPECT_TRUE(engine->FirstNode(LIST_ACTIVITY)->record.flags & RF_FREE);
    EXPECT_EQ(Removals(LIST_ACTIVITY), 1u);
    EXPECT_EQ(WaitForSingleObject(engine->NewReportsEvent, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
    EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    ExpectCleanAfterwards();
}

TEST_F(Rebuild, ALockedDatabaseKeepsTheOldOne)
{
    AddFile(L"C:\\r\\a.txt", {SampleContent(100, 1)}, 0);
    AddFile(L"C:\\r\\b.txt", {SampleContent(100, 2)}, 1);
    OpenStorage();
    Put(L"C:\\r\\new.txt", 2, SampleContent(100, 3), kBaseTime + 5 * kSecond);
    const std::string before = ReadFileBytes(DatabaseFilePath());
    HANDLE holder = CreateFileW(DatabaseFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(engine->RebuildDatabase(0), 1);
    CloseHandle(holder);
    window->Pump();
    EXPECT_EQ(ReadFileBytes(DatabaseFilePath()) == before, true);
    EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
    EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
    EXPECT_EQ(engine->Counters().filesStored, 2);
    for (size_t f = 0; f < records.size(); ++f) {
        IndexEntry* entry = *engine->FindIndexEntry(records[f].identifier, records[f].path.c_str(),
                                                    static_cast<uint32_t>(records[f].path.size()));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->recordOffset, offsets[f]);
    }
    EXPECT_EQ(engine->FirstNode(LIST_ACTIVITY), nullptr);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    engine->CloseDatabase();
    EXPECT_TRUE(OpenAsWorker());
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 0u);
}

// An old storage: a header-less database and the old folder names.
class Convert : public Rebuild {
protected:
    void WriteOldDatabase()
    {
        std::string old(56, '\0');
        old[39] = 1;
        const std::wstring path = L"C:\\x";
        old[48] = static_cast<char>(path.size());
        for (size_t i = 0; i < path.size(); ++i)
            old[50 + 2 * i] = static_cast<char>(path[i]);
        old += std::string(200, 'o');
        WriteFileBytes(DatabaseFilePath(), old);
    }
    // A stored copy of an old storage: without the trailer unless given one.
    std::wstring PutOld(const std::wstring& folder, const std::wstring& path, const std::string& content,
                        uint64_t time, bool withTrailer)
    {
        std::wstring file = storage + folder + L"\\" + VersionFile(path, 0).substr(storage.size() + 3);
        MakeFolders(file);
        std::string stored = StoredForm(content, compression);
        if (!withTrailer)
            stored.resize(stored.size() - 16);
        WriteFileBytes(file, stored);
        SetLastWrite(file, time);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        return file;
    }
    static bool HasValidTrailer(const std::string& bytes)
    {
        if (bytes.size() < 16 || bytes.compare(bytes.size() - 4, 4, "TSBF") != 0)
            return false;
        return U32(bytes, bytes.size() - 16) == 0 && U32(bytes, bytes.size() - 12) == 0 &&
               U32(bytes, bytes.size() - 8) == Adler(bytes.substr(0, bytes.size() - 16));
    }
};

TEST_F(Convert, MovesTheOldFoldersAndRebuildsWithTrailers)
{
    UseSettings(12, 6);
    WriteOldDatabase();
    // Ver00000 to Ver0000A, then a gap: Ver0000C stays.
    std::map<std::wstring, std::string> contents;
    for (int n = 0; n <= 10; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"Ver%05X", n);
        const std::string content = SampleContent(400 + n, 20 + n);
        contents[std::wstring(L"X") + std::to_wstring(n)] = content;
        PutOld(name, L"C:\\w\\f.txt", content, kBaseTime + (n + 1) * 100 * kSecond, n == 3);
    }
    PutOld(L"Ver0000C", L"C:\\w\\g.txt", "stays", kBaseTime, false);
    const std::wstring withTrailer = storage + L"X3\\C\\w\\f.txt";
    const std::string hadTrailer = StoredForm(contents[L"X3"], 6);
    window->replies.push_back(0);  // yes, convert
    ASSERT_TRUE(OpenAsWorker());
    window->Pump();
    EXPECT_EQ(window->CountQuestion(Q_OLD_DATABASE), 1u);
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 0u);
    for (int n = 0; n <= 10; ++n) {
        wchar_t oldName[16];
        swprintf(oldName, 16, L"Ver%05X", n);
        EXPECT_EQ(GetFileAttributesW((storage + oldName).c_str()), INVALID_FILE_ATTRIBUTES) << n;
        const std::wstring copy = storage + L"X" + std::to_wstring(n) + L"\\C\\w\\f.txt";
        const std::string bytes = ReadFileBytes(copy);
        EXPECT_TRUE(HasValidTrailer(bytes)) << n;
        EXPECT_EQ(LastWriteOf(copy), kBaseTime + (n + 1) * 100 * kSecond) << n;
        EXPECT_TRUE(GetFileAttributesW(copy.c_str()) & FILE_ATTRIBUTE_READONLY) << n;
    }
    EXPECT_EQ(ReadFileBytes(withTrailer) == hadTrailer, true) << "a copy with a trailer changed";
    EXPECT_NE(GetFileAttributesW((storage + L"Ver0000C").c_str()), INVALID_FILE_ATTRIBUTES);
    const auto now = RecordsNow();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->second.slot, 10u);
    EXPECT_EQ(now.begin()->second.versions, 11u);
    EXPECT_EQ(now.begin()->second.checksum, Adler(contents[L"X10"]));
    // Each copy kept its own time: a second rebuild picks the same current slot.
    engine->CloseDatabase();
    ASSERT_TRUE(OpenAsWorker());
    ASSERT_EQ(engine->RebuildDatabase(0), 0);
    EXPECT_EQ(RecordsNow().begin()->second.slot, 10u);
    ExpectCleanAfterwards();
}

TEST_F(Convert, TheSecondPatternStopsAtTheFirstMissingNumber)
{
    UseSettings(5, 6);
    WriteOldDatabase();
    WriteFileBytes(storage + L"X0000000", "a file of such a name is passed over");
    PutOld(L"X0000001", L"C:\\w\\h.txt", SampleContent(300, 1), kBaseTime + kSecond, false);
    PutOld(L"X0000003", L"C:\\w\\h.txt", SampleContent(300, 2), kBaseTime + 2 * kSecond, false);
    window->replies.push_back(0);
    ASSERT_TRUE(OpenAsWorker());
    EXPECT_TRUE(FileExists(storage + L"X1\\C\\w\\h.txt"));
    EXPECT_NE(GetFileAttributesW((storage + L"X0000003").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(FileExists(storage + L"X0000000"));
    const auto now = RecordsNow();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->second.slot, 1u);
    // The database read that follows the opening holds each record once.
    ASSERT_EQ(engine->LoadIndex(1), 0);
    EXPECT_EQ(engine->Counters().filesStored, 1);
    EXPECT_EQ(engine->IndexLiveEntries, 1u);
}

TEST_F(Convert, AFailedRebuildMovesTheFoldersBack)
{
    UseSettings(5, 6);
    WriteOldDatabase();
    const std::string oldDatabase = ReadFileBytes(DatabaseFilePath());
    PutOld(L"Ver00000", L"C:\\w\\h.txt", SampleContent(300, 1), kBaseTime + kSecond, false);
    PutOld(L"Ver00001", L"C:\\w\\h.txt", SampleContent(300, 2), kBaseTime + 2 * kSecond, false);
    // The new database cannot be created.
    CreateDirectoryW((storage + L"Databas$.dat").c_str(), nullptr);
    window->replies.push_back(0);
    window->defaultReply = REPLY_SWITCH_TO_STOPPED;
    EXPECT_FALSE(OpenAsWorker());
    EXPECT_GE(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 1u);
    EXPECT_TRUE(FileExists(storage + L"Ver00000\\C\\w\\h.txt"));
    EXPECT_TRUE(FileExists(storage + L"Ver00001\\C\\w\\h.txt"));
    EXPECT_EQ(GetFileAttributesW((storage + L"X0").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((storage + L"X1").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadFileBytes(DatabaseFilePath()) == oldDatabase, true);
}

// What a process that ended in the middle of a swap leaves, repaired at the next opening.
TEST_F(Rebuild, TheNextOpeningRepairsAnUnfinishedSwap)
{
    AddFile(L"C:\\r\\a.txt", {SampleContent(100, 1)}, 0);
    OpenStorage();
    const std::string database = ReadFileBytes(DatabaseFilePath());
    engine->CloseDatabase();
    engine->DatabaseSizeKB = 0;  // the next start of the program
    // Between the two moves: the old file aside, the new one not yet in place.
    ASSERT_TRUE(MoveFileW(DatabaseFilePath().c_str(), (storage + L"Databas%.dat").c_str()));
    WriteFileBytes(storage + L"Databas$.dat", HeaderBytes());
    ASSERT_TRUE(OpenAsWorker());
    EXPECT_EQ(ReadFileBytes(DatabaseFilePath()) == database, true);
    EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
    EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 0u);
    engine->CloseDatabase();
    engine->DatabaseSizeKB = 0;
    // After the second move: the old file aside is stray.
    WriteFileBytes(storage + L"Databas%.dat", "old");
    ASSERT_TRUE(OpenAsWorker());
    EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
    EXPECT_EQ(ReadFileBytes(DatabaseFilePath()) == database, true);
}

}  // namespace

namespace {

// A process that ends before any file operation of a compaction or a rebuild leaves a storage
// whose next opening has every record of before (or, once the new file took the old one's
// place, every record of the rewrite), and no temporary file.
TEST_F(Rebuild, NoEndOfTheProcessLosesTheDatabase)
{
    AddFile(L"C:\\k\\a.txt", {SampleContent(200, 1), SampleContent(300, 2)}, 1);
    AddFile(L"C:\\k\\b.txt", {SampleContent(200, 3)}, 3);
    RawRecord freed = Record(L"C:\\k\\freed.txt", 4);
    freed.flags |= RF_FREE;
    records.push_back(freed);
    contents.push_back({});
    times.push_back({});
    AddFile(L"C:\\k\\c.txt", {SampleContent(200, 5)}, 0);
    OpenStorage();
    Put(L"C:\\k\\only-stored.txt", 2, SampleContent(100, 6), kBaseTime + 500 * kSecond);
    engine->CloseDatabase();
    const std::string database = ReadFileBytes(DatabaseFilePath());
    const std::set<std::wstring> before = {L"C:\\k\\a.txt", L"C:\\k\\b.txt", L"C:\\k\\c.txt"};
    std::set<std::wstring> rebuilt = before;
    rebuilt.insert(L"C:\\k\\only-stored.txt");

    for (const char* op : {"compact", "rebuild"}) {
        const std::set<std::wstring>& after = std::string(op) == "compact" ? before : rebuilt;
        bool finished = false;
        int ended = 0;
        for (int n = 0; n < 200 && !finished; ++n) {
            SCOPED_TRACE(std::string(op) + " ended before file operation " + std::to_string(n));
            WriteFileBytes(DatabaseFilePath(), database);
            const ProcessResult run = RunProgram(FixturePath(L"fixture_rewritekill.exe"),
                                                 L"\"" + storage.substr(0, storage.size() - 1) + L"\" " + Widen(op) + L" " + std::to_wstring(n) + L" " +
                                                     std::to_wstring(maxVersions) + L" " + std::to_wstring(compression));
            ASSERT_TRUE(run.finished);
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 7) << run.exitCode;
            finished = run.exitCode == 0;
            ended += !finished;
            // The next start of the program.
            delete engine;
            engine = new CBackupEngine;
            engine->NotifyWindow = window->hwnd;
            ASSERT_EQ(engine->SetStorageLocation(Narrow(storage).c_str()), 0);
            UseSettings(maxVersions, compression);
            window->Clear();
            ASSERT_TRUE(OpenAsWorker());
            EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 0u);
            ASSERT_EQ(engine->LoadIndex(1), 0);
            EXPECT_FALSE(engine->CorruptionPending());
            std::set<std::wstring> paths;
            for (const auto& [path, r] : RecordsNow())
                if (!(r.flags & RF_FREE))
                    paths.insert(path);
            EXPECT_TRUE(paths == before || paths == after) << paths.size() << " records";
            if (finished) {
                EXPECT_TRUE(paths == after);
            }
            EXPECT_FALSE(FileExists(storage + L"Databas$.dat"));
            EXPECT_FALSE(FileExists(storage + L"Databas%.dat"));
            engine->CloseDatabase();
        }
        EXPECT_TRUE(finished) << op << " never ended by itself";
        // Every file operation of the swap and of the writes was a place to end at.
        EXPECT_GE(ended, 6) << op;
        printf("%s: ended before each of %d file operations\n", op, ended);
    }
}

}  // namespace

namespace {

// A damaged storage without a usable database: flipped bits, a truncated copy, missing slots.
TEST_F(Rebuild, ADamagedStorageRebuildsWhatItHolds)
{
    UseSettings(4, 6);
    const std::wstring work = FreshFolder(kWorkDrive);
    const std::wstring target = FreshFolder(kTargetDrive);
    struct Planted {
        std::wstring name;
        std::vector<uint32_t> slots;  // oldest first
        int flipped = -1;             // index into slots
        int truncated = -1;
        uint32_t current;
        uint32_t versions;
        bool damaged;
    };
    const std::vector<Planted> plan = {
        {L"intact.txt", {0, 1, 2}, -1, -1, 2, 3, false},
        {L"flipped.txt", {0, 1, 2, 3}, 1, -1, 3, 4, true},
        {L"gap.txt", {3, 1}, -1, -1, 1, 1, false},  // slot 0 missing: the ring stops behind slot 1
        {L"cut.txt", {0, 1, 2}, -1, 2, 2, 3, true},
    };
    std::map<std::wstring, std::map<uint32_t, std::string>> stored;  // path -> slot -> content
    uint64_t time = kBaseTime;
    uint32_t seed = 50;
    for (const Planted& p : plan) {
        const std::wstring path = work + p.name;
        for (size_t i = 0; i < p.slots.size(); ++i) {
            const std::string content = SampleContent(3000 + 100 * i, ++seed);
            const std::wstring file = Put(path, p.slots[i], content, time += 100 * kSecond);
            stored[path][p.slots[i]] = content;
            if (static_cast<int>(i) == p.flipped || static_cast<int>(i) == p.truncated) {
                std::string bytes = ReadFileBytes(file);
                if (static_cast<int>(i) == p.flipped)
                    bytes[bytes.size() / 2] ^= 0x10;
                else
                    bytes.resize(bytes.size() / 2);
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
                WriteFileBytes(file, bytes);
                SetLastWrite(file, time);
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
                stored[path].erase(p.slots[i]);  // not an intact version
            }
        }
    }
    // No usable database: the opening made an empty one.
    UseDatabase("");
    ASSERT_EQ(engine->RebuildDatabase(0), 0);
    window->Pump();
    const auto now = RecordsNow();
    ASSERT_EQ(now.size(), plan.size());
    for (const Planted& p : plan) {
        SCOPED_TRACE(Narrow(p.name));
        const RawRecord& r = now.at(work + p.name);
        EXPECT_EQ(r.slot, p.current);
        EXPECT_EQ(r.versions, p.versions);
    }
    window->Clear();
    ASSERT_EQ(engine->ValidateDatabase(), 0);
    window->Pump();
    for (const Planted& p : plan)
        EXPECT_EQ((RecordsNow().at(work + p.name).flags & RF_CORRUPTED) != 0, p.damaged) << Narrow(p.name);
    // Every intact version restores (the originals are gone: each restore is agreed to).
    window->defaultReply = 0;
    for (const Planted& p : plan) {
        const std::wstring path = work + p.name;
        const RawRecord r = RecordsNow().at(path);
        IndexEntry* entry = *engine->FindIndexEntry(r.identifier, path.c_str(), static_cast<uint32_t>(path.size()));
        ASSERT_NE(entry, nullptr);
        for (uint32_t k = 0; k < r.versions; ++k) {
            const uint32_t slot = (r.slot + 4 - k) % 4;
            auto intact = stored[path].find(slot);
            if (intact == stored[path].end())
                continue;
            SCOPED_TRACE(Narrow(p.name) + " version " + std::to_string(k));
            const std::wstring into = target + L"v" + std::to_wstring(k) + L"\\";
            CreateDirectoryW(into.c_str(), nullptr);
            std::vector<BYTE> image = EngineImage(r);
            EXPECT_EQ(engine->RestoreVersion(AsRecord(image), k, entry->recordOffset,
                                             static_cast<DWORD>(work.size()), into.c_str()), 0);
            EXPECT_SAME_BYTES(ReadFileBytes(into + p.name), intact->second);
        }
    }
}

}  // namespace
