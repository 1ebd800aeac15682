// Record rules at load time (damaged files stop the load at the damage), the path identifier,
// paths that share an identifier, and the folder test.
#include "EngineRigDatabase.h"

#include <clocale>
#include <cstring>
#include <random>

using namespace enginerig;
using namespace testsupport;

namespace {

// ---- the identifier ----

TEST(PathIdentifier, ExamplesAndCase)
{
    CBackupEngine engine;
    uint32_t id = 0;
    ASSERT_EQ(engine.PathId(L"C:\\A", &id), 0);
    EXPECT_EQ(id, 0xDAEE6CB4u);
    ASSERT_EQ(engine.PathId(L"c:\\a", &id), 0);
    EXPECT_EQ(id, 0xDAEE6CB4u);
    // The CRC covers the terminating zero: without it the value differs.
    const wchar_t bytes[] = L"C:\\A";
    EXPECT_NE(crc32(0, reinterpret_cast<const Bytef*>(bytes), 8), 0xDAEE6CB4u);
    for (const wchar_t* path : {L"\\\\server\\share\\Report 2023.XLS", L"D:\\Mixed\\CaSe\\file.Txt",
                                L"E:\\" L"\u00e9t\u00e9.doc"}) {
        ASSERT_EQ(engine.PathId(path, &id), 0);
        EXPECT_EQ(id, Identifier(path)) << Narrow(path);
    }
}

TEST(PathIdentifier, UpperCasingFollowsTheLocale)
{
    CBackupEngine engine;
    const char* saved = setlocale(LC_CTYPE, nullptr);
    const std::string restore = saved ? saved : "C";
    uint32_t lower = 0, upper = 0;
    // The run-time library's C locale upper-cases a to z only.
    setlocale(LC_CTYPE, "C");
    engine.PathId(L"C:\\\u00e9t\u00e9.doc", &lower);
    engine.PathId(L"C:\\\u00c9T\u00c9.DOC", &upper);
    EXPECT_NE(lower, upper);
    if (setlocale(LC_CTYPE, "English_United States.1252") || setlocale(LC_CTYPE, ".1252")) {
        engine.PathId(L"C:\\\u00e9t\u00e9.doc", &lower);
        engine.PathId(L"C:\\\u00c9T\u00c9.DOC", &upper);
        EXPECT_EQ(lower, upper);
    }
    setlocale(LC_CTYPE, restore.c_str());
}

// ---- damaged databases ----

class DatabaseDamage : public UnstartedEngineTest {};

struct DamageCase {
    const char* what;
    std::function<std::string()> damaged;  // the bytes of the damaged third record (or more)
    int error;                             // the error the load reports
};

RawRecord Fixed(const std::wstring& path)
{
    return Record(path, 5);
}

TEST_F(DatabaseDamage, LoadStopsAtTheDamagedRecordAndKeepsWhatCameBefore)
{
    const RawRecord first = Record(L"C:\\Docs\\first.txt", 1);
    RawRecord second = Record(L"\\\\srv\\pub\\second.doc", 2);
    second.flags = 0;  // waiting, so it also enters the activity list
    const RawRecord after = Record(L"C:\\Docs\\after.txt", 4);
    const std::string good = HeaderBytes() + RecordBytes(first) + RecordBytes(second);

    std::mt19937 random(1234);
    auto withPath = [](const std::wstring& path, bool fixIdentifier = true) {
        RawRecord r = Fixed(path);
        if (!fixIdentifier)
            r.identifier ^= 0x00010000;
        return RecordBytes(r);
    };
    const DamageCase cases[] = {
        {"torn record", [&] { return withPath(L"C:\\Docs\\torn.txt").substr(0, 70); }, ERR_DATABASE_CORRUPTED},
        {"torn fixed part", [&] { return withPath(L"C:\\Docs\\torn.txt").substr(0, 30); }, ERR_DATABASE_CORRUPTED},
        {"wrong identifier", [&] { return withPath(L"C:\\Docs\\wrong.txt", false); }, ERR_DATABASE_CORRUPTED},
        {"zero inside the path",
         [&] {
             std::string s = withPath(L"C:\\Docs\\zero.txt");
             s[62 + 2 * 5] = 0;
             s[62 + 2 * 5 + 1] = 0;
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"no terminator",
         [&] {
             std::string s = withPath(L"C:\\Docs\\noterm.txt");
             s[s.size() - 2] = 'x';
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"length beyond the file",
         [&] {
             std::string s = withPath(L"C:\\Docs\\long.txt");
             s[60] = '\xFF';
             s[61] = '\x7F';
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"length 2",
         [&] {
             std::string s = withPath(L"C:\\Docs\\short.txt");
             s[60] = 2;
             s[61] = 0;
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"length shorter than the path",
         [&] {
             std::string s = withPath(L"C:\\Docs\\shorter.txt");
             s[60] = static_cast<char>(s[60] - 1);
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"format 3",
         [&] {
             std::string s = withPath(L"C:\\Docs\\format.txt");
             s[39] = 3;
             return s;
         },
         ERR_DATABASE_CORRUPTED},
        {"dot-dot in a path", [&] { return withPath(L"C:\\Docs\\..\\..\\Windows\\win.ini"); }, ERR_DATABASE_CORRUPTED},
        {"dot-dot at the end", [&] { return withPath(L"C:\\Docs\\.."); }, ERR_DATABASE_CORRUPTED},
        {"dot component", [&] { return withPath(L"C:\\.\\Docs\\a.txt"); }, ERR_DATABASE_CORRUPTED},
        {"empty component", [&] { return withPath(L"C:\\Docs\\\\a.txt"); }, ERR_DATABASE_CORRUPTED},
        {"network dot-dot", [&] { return withPath(L"\\\\srv\\pub\\..\\..\\x"); }, ERR_DATABASE_CORRUPTED},
        {"network without share", [&] { return withPath(L"\\\\srv"); }, ERR_DATABASE_CORRUPTED},
        {"forward slash", [&] { return withPath(L"C:\\Docs/../a.txt"); }, ERR_DATABASE_CORRUPTED},
        {"wildcard in a name", [&] { return withPath(L"C:\\Docs\\a*.txt"); }, ERR_DATABASE_CORRUPTED},
        {"colon in a name", [&] { return withPath(L"C:\\Docs\\a:stream"); }, ERR_DATABASE_CORRUPTED},
        {"control character", [&] { return withPath(L"C:\\Docs\\a\x01.txt"); }, ERR_DATABASE_CORRUPTED},
        {"drive that is no letter", [&] { return withPath(L"1:\\a.txt"); }, ERR_DATABASE_CORRUPTED},
        {"drive root alone", [&] { return withPath(L"C:\\"); }, ERR_DATABASE_CORRUPTED},
        {"relative path", [&] { return withPath(L"Docs\\a.txt"); }, ERR_DATABASE_CORRUPTED},
        {"random bytes",
         [&] {
             std::string s(300, '\0');
             for (char& c : s) c = static_cast<char>(random());
             return s;
         },
         ERR_DATABASE_CORRUPTED},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int list = 0; list < LIST_COUNT; ++list)
            engine->ClearList(list, 0);
        engine->DropIndex();
        engine->FilesStored = 0;
        engine->StorageUsedKB = 0;
        engine->CorruptionFlag.exchange(0);
        if (engine->DatabaseFile != INVALID_HANDLE_VALUE) CloseHandle(engine->DatabaseFile);
        window->Clear();
        UseDatabase(good + c.damaged() + RecordBytes(after));

        EXPECT_EQ(engine->LoadIndex(1), 0);
        window->Pump();
        EXPECT_EQ(window->CountError(c.error), 1u);
        for (const SeenMessage& s : window->seen) {
            if (s.message == WM_ENGINE_ERROR) {
                EXPECT_EQ(Widen(s.ansiText), DatabaseFilePath());
            }
        }
        EXPECT_TRUE(engine->CorruptionPending());
        EXPECT_EQ(engine->Counters().filesStored, 2);
        EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(first.sizeKB + second.sizeKB));
        EXPECT_NE(*engine->FindIndexEntry(first.identifier, first.path.c_str(), static_cast<uint32_t>(first.path.size())), nullptr);
        EXPECT_NE(*engine->FindIndexEntry(second.identifier, second.path.c_str(), static_cast<uint32_t>(second.path.size())), nullptr);
        EXPECT_EQ(*engine->FindIndexEntry(after.identifier, after.path.c_str(), static_cast<uint32_t>(after.path.size())), nullptr);
        ASSERT_NE(engine->FirstNode(LIST_ACTIVITY), nullptr);
        EXPECT_EQ(std::wstring(engine->FirstNode(LIST_ACTIVITY)->record.path), second.path);
        EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    }
}

TEST_F(DatabaseDamage, UnreadableFileReportsAReadError)
{
    WriteFileBytes(DatabaseFilePath(), HeaderBytes() + RecordBytes(Record(L"C:\\a.txt")));
    // A handle without read access makes every read call fail.
    engine->DatabaseFile = CreateFileW(DatabaseFilePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(engine->DatabaseFileOpen());
    EXPECT_EQ(engine->LoadIndex(1), 0);
    window->Pump();
    EXPECT_EQ(window->CountError(ERR_READ_DATABASE), 1u);
    EXPECT_EQ(window->CountError(ERR_DATABASE_CORRUPTED), 0u);
    EXPECT_EQ(engine->Counters().filesStored, 0);
    // A partial index leaves normal operation as damage does.
    EXPECT_TRUE(engine->CorruptionPending());
}

TEST_F(DatabaseDamage, RandomDamageNeverCrashesAndLoadsOnlyValidRecords)
{
    std::vector<RawRecord> records;
    std::string bytes = HeaderBytes();
    for (int i = 0; i < 40; ++i) {
        records.push_back(Record(L"C:\\Folder " + std::to_wstring(i % 7) + L"\\file" + std::to_wstring(i) + L".dat", i));
        bytes += RecordBytes(records.back());
    }
    std::mt19937 random(99);
    for (int round = 0; round < 150; ++round) {
        std::string damaged = bytes;
        const int changes = 1 + random() % 6;
        for (int i = 0; i < changes; ++i)
            damaged[1024 + random() % (damaged.size() - 1024)] = static_cast<char>(random());
        if (random() % 3 == 0)
            damaged.resize(1024 + random() % (damaged.size() - 1024));
        for (int list = 0; list < LIST_COUNT; ++list)
            engine->ClearList(list, 0);
        engine->DropIndex();
        engine->FilesStored = 0;
        if (engine->DatabaseFile != INVALID_HANDLE_VALUE) CloseHandle(engine->DatabaseFile);
        window->Clear();
        UseDatabase(damaged);
        ASSERT_EQ(engine->LoadIndex(1), 0);
        window->Pump();
        EXPECT_LE(window->CountError(ERR_DATABASE_CORRUPTED), 1u);
        // Whatever was loaded is a valid record whose path the identifier belongs to.
        DWORD loaded = 0;
        for (const IndexEntry* e : engine->IndexEntries()) {
            DWORD length = 0;
            const BackupRecord* r = engine->ReadRecord(e->recordOffset, &length);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->identifier, Identifier(r->path));
            ++loaded;
        }
        EXPECT_EQ(static_cast<LONG>(loaded), engine->Counters().filesStored);
    }
}

// ---- paths that share an identifier ----

class SharedIdentifier : public UnstartedEngineTest {};

TEST_F(SharedIdentifier, TwoPathsStayTwoRecordsWithTheirOwnVersions)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    const auto [pathA, pathB] = CollidingPaths(folder);
    ASSERT_NE(pathA, pathB);
    WriteFileBytes(pathA, "content of A");
    WriteFileBytes(pathB, "content of B, which is different");
    uint32_t idA = 0, idB = 0;
    ASSERT_EQ(engine->PathId(pathA.c_str(), &idA), 0);
    ASSERT_EQ(engine->PathId(pathB.c_str(), &idB), 0);
    ASSERT_EQ(idA, idB) << "the search must give one identifier";

    RawRecord a = Record(pathA, 2), b = Record(pathB, 3);
    a.versions = 2;
    a.slot = 1;
    b.versions = 4;
    b.slot = 3;
    b.flags = 0x0001 | 0x0020;  // B also sits in the exceptions list
    const std::string bytesA = RecordBytes(a);
    UseDatabase(HeaderBytes() + bytesA + RecordBytes(b));
    ASSERT_EQ(engine->LoadIndex(1), 0);
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_FALSE(engine->CorruptionPending());

    // Each path finds its own entry: A by reading its record (no list holds it), B by its node.
    IndexEntry** linkA = engine->FindIndexEntry(idA, pathA.c_str(), static_cast<uint32_t>(pathA.size()));
    IndexEntry** linkB = engine->FindIndexEntry(idB, pathB.c_str(), static_cast<uint32_t>(pathB.size()));
    ASSERT_NE(*linkA, nullptr);
    ASSERT_NE(*linkB, nullptr);
    EXPECT_NE(*linkA, *linkB);
    EXPECT_EQ((*linkA)->recordOffset, 0u);
    EXPECT_EQ((*linkA)->versionCount, 2u);
    EXPECT_EQ((*linkB)->recordOffset, bytesA.size());
    EXPECT_EQ((*linkB)->versionCount, 4u);
    EXPECT_EQ((*linkB)->nodes[LIST_EXCEPTIONS], engine->FirstNode(LIST_EXCEPTIONS));
    // The lookup is case-blind like the identifier.
    std::wstring upperA = pathA;
    for (wchar_t& c : upperA) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(*engine->FindIndexEntry(idA, upperA.c_str(), static_cast<uint32_t>(upperA.size())), *linkA);

    // A third path with that identifier is new: the lookup ends at the empty end of the chain,
    // where a new entry goes.
    const std::wstring pathC = folder + L"other-file.txt";
    RawRecord c = Record(pathC, 6);
    c.identifier = idA;  // as if it collided too
    IndexEntry** end = engine->FindIndexEntry(idA, pathC.c_str(), static_cast<uint32_t>(pathC.size()));
    EXPECT_EQ(*end, nullptr);
    std::vector<BYTE> imageC = EngineImage(c);
    const DWORD offsetC = engine->WriteRecord(AsRecord(imageC), RECORD_APPEND, engine->DatabaseFile);
    ASSERT_NE(offsetC, RECORD_APPEND);
    IndexEntry* entryC = engine->NewIndexEntry();
    ASSERT_NE(entryC, nullptr);
    entryC->identifier = idA;
    entryC->recordOffset = offsetC;
    *end = entryC;
    EXPECT_EQ(*engine->FindIndexEntry(idA, pathC.c_str(), static_cast<uint32_t>(pathC.size())), entryC);
    EXPECT_EQ(*engine->FindIndexEntry(idA, pathA.c_str(), static_cast<uint32_t>(pathA.size())), *linkA);

    // Each keeps its own stored versions.
    const std::wstring versionA = engine->StoragePath(pathA.c_str(), a.slot, StoragePathBuffer::Engine);
    const std::wstring versionB = engine->StoragePath(pathB.c_str(), b.slot, StoragePathBuffer::VersionPath);
    EXPECT_NE(versionA, versionB);
}

// ---- the folder test ----

TEST(PathUnder, FolderAndTopLevelTable)
{
    CBackupEngine engine;
    auto image = [](const std::wstring& path) { return EngineImage(Record(path)); };
    struct Case {
        const wchar_t* folder;  // nullptr: the top level
        const wchar_t* record;
        int allDepths;
        int result;
        int position;  // index of the position in the record path, -1 none
    };
    const Case cases[] = {
        {L"C:\\Docs", L"C:\\Docs\\a.txt", 0, 1, -1},
        {L"C:\\Docs", L"c:\\DOCS\\a.txt", 0, 1, -1},
        {L"C:\\Docs", L"C:\\Docs\\Sub\\a.txt", 0, 0, 11},
        {L"C:\\Docs", L"C:\\Docs\\Sub\\a.txt", 1, 1, -1},
        {L"C:\\Docs", L"C:\\Docsx\\a.txt", 0, 0, -1},
        {L"C:\\Docs", L"C:\\Docsx\\a.txt", 1, 0, -1},
        {L"C:\\Docs", L"C:\\Doc", 1, 0, -1},
        {L"C:", L"C:\\a.txt", 0, 1, -1},
        {L"C:", L"C:\\Docs\\a.txt", 0, 0, 7},
        {L"\\\\srv", L"\\\\srv\\pub\\x.doc", 0, 0, 9},
        {L"\\\\srv\\pub", L"\\\\srv\\pub\\x.doc", 0, 1, -1},
        {nullptr, L"C:\\Docs\\a.txt", 0, 0, 2},
        {nullptr, L"\\\\srv\\pub\\x.doc", 0, 0, 5},
        {nullptr, L"C:\\Docs\\a.txt", 1, 1, -1},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> folder = c.folder ? image(c.folder) : std::vector<BYTE>{};
        std::vector<BYTE> record = image(c.record);
        const WCHAR* position = reinterpret_cast<const WCHAR*>(1);
        const int result = engine.PathUnder(c.folder ? AsRecord(folder) : nullptr, AsRecord(record), c.allDepths, &position);
        EXPECT_EQ(result, c.result) << Narrow(c.folder ? c.folder : L"(top)") << " " << Narrow(c.record);
        const WCHAR* expected = c.position < 0 ? nullptr : AsRecord(record)->path + c.position;
        EXPECT_EQ(position, expected) << Narrow(c.record);
    }
}

}  // namespace
