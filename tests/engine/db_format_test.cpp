// "Database.dat" as the engine writes and checks it, read back by the test's own reader.
#include "EngineRigDatabase.h"

#include <cstring>

using namespace enginerig;
using namespace testsupport;

namespace {

class DatabaseFormat : public UnstartedEngineTest {};

TEST_F(DatabaseFormat, WrittenRecordsReadBackFieldByField)
{
    UseDatabase(HeaderBytes());
    RawRecord a = Record(L"C:\\Docs\\Letter of March.txt", 3);
    a.flags = 0x0001 | 0x0004 | 0x0008 | 0x0010;  // backed up, compressed, encrypted, not matching
    a.cipher1 = 0;
    RawRecord b = Record(L"\\\\server\\share\\Reports\\q1.xls", 4);
    // Flags that belong to list images only must not reach the file.
    b.flags = 0x0002 | 0x0080 | 0x0200 | 0x0800 | 0x1000 | 0x2000 | 0x4000 | 0x8000;
    std::vector<BYTE> imageA = EngineImage(a), imageB = EngineImage(b);

    EXPECT_EQ(engine->WriteRecord(AsRecord(imageA), RECORD_APPEND, engine->DatabaseFile), 0u);
    const DWORD offsetB = engine->WriteRecord(AsRecord(imageB), RECORD_APPEND, engine->DatabaseFile);
    EXPECT_EQ(offsetB, imageA.size());
    EXPECT_EQ(window->CountError(ERR_WRITE_DATABASE), 0u);
    // The caller's image keeps its flags.
    EXPECT_EQ(AsRecord(imageB)->flags, b.flags);
    CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;

    const std::string file = ReadFileBytes(DatabaseFilePath());
    EXPECT_EQ(file.substr(0, 1024), HeaderBytes());
    ASSERT_EQ(file.size(), 1024 + imageA.size() + imageB.size());
    RawRecord readA, readB;
    size_t sizeA = 0, sizeB = 0;
    ASSERT_TRUE(ParseRecord(file, 1024, &readA, &sizeA));
    ASSERT_TRUE(ParseRecord(file, 1024 + sizeA, &readB, &sizeB));
    EXPECT_EQ(sizeA, 64 + 2 * a.path.size());
    for (const auto& [read, wrote] : {std::pair{readA, a}, std::pair{readB, b}}) {
        EXPECT_EQ(read.identifier, Identifier(wrote.path));
        EXPECT_EQ(read.lastBackup, wrote.lastBackup);
        EXPECT_EQ(read.versionStart, wrote.versionStart);
        EXPECT_EQ(read.checksum, wrote.checksum);
        EXPECT_EQ(read.slot, wrote.slot);
        EXPECT_EQ(read.versions, wrote.versions);
        EXPECT_EQ(read.sizeKB, wrote.sizeKB);
        EXPECT_EQ(read.attributes, wrote.attributes);
        EXPECT_EQ(read.format, 2);
        EXPECT_EQ(read.cipher1, 0u);
        EXPECT_EQ(read.cipher2, 0u);
        EXPECT_EQ(read.reserved, std::string(12, '\0'));
        EXPECT_EQ(read.path, wrote.path);
    }
    EXPECT_EQ(readA.flags, a.flags);
    EXPECT_EQ(readB.flags, 0x0002);
}

TEST_F(DatabaseFormat, ReadRecordGivesWhatTheFileHolds)
{
    RawRecord a = Record(L"D:\\a.txt", 1), b = Record(L"D:\\Folder\\b b.txt", 2);
    b.flags = 0x0001 | 0x0040;
    const std::string bytesA = RecordBytes(a);
    UseDatabase(HeaderBytes() + bytesA + RecordBytes(b));
    DWORD length = 0;
    const BackupRecord* record = engine->ReadRecord(static_cast<DWORD>(bytesA.size()), &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(length, 64 + 2 * b.path.size());
    EXPECT_EQ(std::wstring(record->path), b.path);
    EXPECT_EQ(record->identifier, b.identifier);
    EXPECT_EQ(record->flags, b.flags);
    EXPECT_EQ(record->versionCount, b.versions);
    EXPECT_EQ(record->sizeKB, b.sizeKB);
    record = engine->ReadRecord(0, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::wstring(record->path), a.path);
    EXPECT_TRUE(window->seen.empty());
}

TEST_F(DatabaseFormat, AppendingToAnEmptyFileStartsBehindTheHeaderArea)
{
    UseDatabase("");
    std::vector<BYTE> image = EngineImage(Record(L"E:\\x.doc"));
    EXPECT_EQ(engine->WriteRecord(AsRecord(image), RECORD_APPEND, engine->DatabaseFile), 0u);
    CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;
    const std::string file = ReadFileBytes(DatabaseFilePath());
    ASSERT_EQ(file.size(), 1024 + image.size());
    EXPECT_EQ(file.substr(0, 1024), std::string(1024, '\0'));
    EXPECT_EQ(file.substr(1024), std::string(image.begin(), image.end()));
}

TEST_F(DatabaseFormat, RewritingARecordChangesOnlyThatRecord)
{
    RawRecord a = Record(L"C:\\one.txt", 1), b = Record(L"C:\\two.txt", 2), c = Record(L"C:\\three.txt", 3);
    const std::string before = HeaderBytes() + RecordBytes(a) + RecordBytes(b) + RecordBytes(c);
    UseDatabase(before);
    b.versions = 4;
    b.flags = 0x0100;  // freed
    std::vector<BYTE> image = EngineImage(b);
    const DWORD offset = static_cast<DWORD>(RecordBytes(a).size());
    EXPECT_EQ(engine->WriteRecord(AsRecord(image), offset, engine->DatabaseFile), offset);
    CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;
    const std::string after = ReadFileBytes(DatabaseFilePath());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 1024 + offset), before.substr(0, 1024 + offset));
    EXPECT_EQ(after.substr(1024 + offset, image.size()), std::string(image.begin(), image.end()));
    EXPECT_EQ(after.substr(1024 + offset + image.size()), RecordBytes(c));
}

TEST_F(DatabaseFormat, FreeRecordsAreSkippedAndKeepLaterOffsets)
{
    RawRecord a = Record(L"C:\\a.txt", 1), b = Record(L"C:\\b.txt", 2), c = Record(L"C:\\c.txt", 3);
    UseDatabase(HeaderBytes() + RecordBytes(a) + RecordBytes(b) + RecordBytes(c));
    const DWORD offsetB = static_cast<DWORD>(RecordBytes(a).size());
    const DWORD offsetC = offsetB + static_cast<DWORD>(RecordBytes(b).size());
    // Free b the way the engine does: only its flags change.
    b.flags |= 0x0100;
    std::vector<BYTE> freed = EngineImage(b);
    ASSERT_EQ(engine->WriteRecord(AsRecord(freed), offsetB, engine->DatabaseFile), offsetB);

    ASSERT_EQ(engine->LoadIndex(1), 0);
    window->Pump();
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(a.sizeKB + c.sizeKB));
    IndexEntry* entryA = *engine->FindIndexEntry(a.identifier, a.path.c_str(), static_cast<uint32_t>(a.path.size()));
    IndexEntry* entryB = *engine->FindIndexEntry(b.identifier, b.path.c_str(), static_cast<uint32_t>(b.path.size()));
    IndexEntry* entryC = *engine->FindIndexEntry(c.identifier, c.path.c_str(), static_cast<uint32_t>(c.path.size()));
    ASSERT_NE(entryA, nullptr);
    EXPECT_EQ(entryB, nullptr);
    ASSERT_NE(entryC, nullptr);
    EXPECT_EQ(entryA->recordOffset, 0u);
    EXPECT_EQ(entryC->recordOffset, offsetC);
    EXPECT_EQ(entryC->versionCount, c.versions);
    EXPECT_EQ(entryC->lastBackup.dwLowDateTime, static_cast<DWORD>(c.lastBackup));
    EXPECT_EQ(entryC->lastBackup.dwHighDateTime, static_cast<DWORD>(c.lastBackup >> 32));
    DWORD length = 0;
    const BackupRecord* record = engine->ReadRecord(offsetC, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::wstring(record->path), c.path);
    // The freed record still reads (it passes the same rules).
    record = engine->ReadRecord(offsetB, &length);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->flags & RF_FREE);
    EXPECT_EQ(window->CountError(ERR_DATABASE_CORRUPTED), 0u);
    EXPECT_FALSE(engine->CorruptionPending());
}

TEST_F(DatabaseFormat, LoadFillsTheListsAnnouncesAndReportsProgress)
{
    RawRecord backedUp = Record(L"C:\\done.txt", 1);
    RawRecord waiting = Record(L"C:\\waiting.txt", 2);
    waiting.flags = 0;  // not backed up yet
    RawRecord deleted = Record(L"C:\\gone.txt", 3);
    deleted.flags = 0x0001 | 0x0020;
    RawRecord both = Record(L"C:\\both.txt", 4);
    both.flags = 0x0040;  // corrupted and waiting
    const std::string records = RecordBytes(backedUp) + RecordBytes(waiting) + RecordBytes(deleted) + RecordBytes(both);
    UseDatabase(HeaderBytes() + records);
    ResetEvent(engine->BackupNowEvent);
    ASSERT_EQ(engine->LoadIndex(1), 0);
    window->Pump();

    auto pathsOf = [&](int list) {
        std::vector<std::wstring> paths;
        for (const ListNode* n = engine->FirstNode(list); n; n = n->next)
            paths.push_back(n->record.path);
        return paths;
    };
    EXPECT_EQ(pathsOf(LIST_ACTIVITY), (std::vector<std::wstring>{waiting.path, both.path}));
    EXPECT_EQ(pathsOf(LIST_EXCEPTIONS), (std::vector<std::wstring>{deleted.path, both.path}));
    EXPECT_EQ(engine->Counters().filesPending, 2);
    EXPECT_EQ(WaitForSingleObject(engine->BackupNowEvent, 0), WAIT_OBJECT_0);
    // Every node is bound to its index entry and back.
    for (int list : {LIST_ACTIVITY, LIST_EXCEPTIONS})
        for (const ListNode* n = engine->FirstNode(list); n; n = n->next) {
            ASSERT_NE(n->index, nullptr);
            EXPECT_EQ(n->index->nodes[list], n);
        }
    EXPECT_EQ(window->Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)), 2u);
    EXPECT_EQ(window->Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS)), 2u);
    ASSERT_GE(window->seen.size(), 2u);
    EXPECT_EQ(window->seen.front().message, WM_ENGINE_OP_STARTED);
    EXPECT_EQ(window->seen.front().wParam, static_cast<WPARAM>(OP_READ_DATABASE));
    EXPECT_EQ(window->seen.front().lParam, static_cast<LPARAM>(records.size()));
    EXPECT_EQ(window->seen.back().message, WM_ENGINE_OP_FINISHED);
    EXPECT_EQ(window->seen.back().lParam, static_cast<LPARAM>(records.size()));
}

// Enough records for several blocks of index entries and long chains: after the load every
// record is found at its own offset, every list node and its entry point at each other, and
// entries made and freed afterwards live beside the loaded ones.
TEST_F(DatabaseFormat, LargeLoadFindsEveryRecordAndKeepsNodesBound)
{
    constexpr int kRecords = 9000;
    std::string bytes = HeaderBytes();
    std::vector<RawRecord> records;
    std::vector<DWORD> offsets;
    for (int i = 0; i < kRecords; ++i) {
        RawRecord r = Record(L"C:\\load\\d" + std::to_wstring(i % 37) + L"\\f" + std::to_wstring(i) + L".txt",
                             static_cast<uint32_t>(i + 1));
        if (i % 7 == 0)
            r.flags = 0;  // waiting
        else if (i % 11 == 0)
            r.flags = 0x0001 | 0x0020;  // original deleted
        offsets.push_back(static_cast<DWORD>(bytes.size() - DATABASE_HEADER_SIZE));
        bytes += RecordBytes(r);
        records.push_back(r);
    }
    UseDatabase(bytes);
    ASSERT_EQ(engine->LoadIndex(1), 0);
    window->Pump();
    ASSERT_EQ(engine->Counters().filesStored, kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const RawRecord& r = records[i];
        IndexEntry* entry = *engine->FindIndexEntry(r.identifier, r.path.c_str(), static_cast<uint32_t>(r.path.size()));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->recordOffset, offsets[i]) << i;
        EXPECT_EQ(entry->versionCount, r.versions) << i;
        EXPECT_EQ(entry->nodes[LIST_ACTIVITY] != nullptr, i % 7 == 0) << i;
        EXPECT_EQ(entry->nodes[LIST_EXCEPTIONS] != nullptr, i % 7 != 0 && i % 11 == 0) << i;
    }
    size_t bound = 0;
    for (int list : {LIST_ACTIVITY, LIST_EXCEPTIONS})
        for (const ListNode* n = engine->FirstNode(list); n; n = n->next) {
            ASSERT_NE(n->index, nullptr);
            EXPECT_EQ(n->index->nodes[list], n);
            EXPECT_EQ(n->index->identifier, n->record.identifier);
            ++bound;
        }
    size_t expected = 0;
    for (int i = 0; i < kRecords; ++i)
        expected += i % 7 == 0 || i % 11 == 0;
    EXPECT_EQ(bound, expected);

    // A new entry joins the end of a chain and is found there; the chain's loaded entries
    // still are; unlinked and freed, it is gone again.
    const RawRecord extra = Record(L"C:\\load\\extra.txt", 77);
    std::vector<BYTE> image = EngineImage(extra);
    const DWORD extraOffset = engine->WriteRecord(AsRecord(image), RECORD_APPEND, engine->DatabaseFile);
    ASSERT_EQ(extraOffset, static_cast<DWORD>(bytes.size() - DATABASE_HEADER_SIZE));
    IndexEntry* added = engine->NewIndexEntry();
    ASSERT_NE(added, nullptr);
    added->identifier = extra.identifier;
    added->recordOffset = extraOffset;
    IndexEntry** end = engine->FindIndexEntry(extra.identifier, extra.path.c_str(), static_cast<uint32_t>(extra.path.size()));
    ASSERT_EQ(*end, nullptr);
    *end = added;
    EXPECT_EQ(*engine->FindIndexEntry(extra.identifier, extra.path.c_str(), static_cast<uint32_t>(extra.path.size())),
              added);
    for (int i = 0; i < kRecords; ++i) {
        if ((records[i].identifier & INDEX_CHAIN_MASK) == (extra.identifier & INDEX_CHAIN_MASK)) {
            EXPECT_NE(*engine->FindIndexEntry(records[i].identifier, records[i].path.c_str(),
                                              static_cast<uint32_t>(records[i].path.size())),
                      nullptr);
        }
    }
    *engine->FindIndexEntry(extra.identifier, extra.path.c_str(), static_cast<uint32_t>(extra.path.size())) = nullptr;
    engine->FreeIndexEntry(added);
    EXPECT_EQ(*engine->FindIndexEntry(extra.identifier, extra.path.c_str(), static_cast<uint32_t>(extra.path.size())),
              nullptr);
    engine->ClearList(LIST_ACTIVITY, 0);
    engine->ClearList(LIST_EXCEPTIONS, 0);
    engine->DropIndex();
    EXPECT_TRUE(engine->IndexEntries().empty());
}

TEST_F(DatabaseFormat, FailedAppendLeavesTheFileAsLongAsBefore)
{
    if (!SmallDriveIsLimited()) GTEST_SKIP() << "the session has no small drive";
    // The storage on the small drive, with a database of a few records.
    delete engine;
    storage = FreshFolder(kSmallDrive);
    engine = new CBackupEngine;
    engine->NotifyWindow = window->hwnd;
    ASSERT_EQ(engine->SetStorageLocation(Narrow(storage).c_str()), 0);
    UseDatabase(HeaderBytes() + RecordBytes(Record(L"C:\\a.txt", 1)) + RecordBytes(Record(L"C:\\b.txt", 2)));

    // Fill the drive, then give back a little room: less than the record needs.
    const std::wstring filler = storage + L"filler.bin";
    HANDLE fill = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(fill, INVALID_HANDLE_VALUE);
    std::string chunk(1 << 20, 'f');
    DWORD written = 0;
    for (int i = 0; i < 64 && WriteFile(fill, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
                    written == chunk.size();
         ++i) {
    }
    chunk.assign(4096, 'f');
    while (WriteFile(fill, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) && written == chunk.size()) {
    }
    LARGE_INTEGER fillSize;
    ASSERT_TRUE(GetFileSizeEx(fill, &fillSize));
    fillSize.QuadPart -= 16384;
    ASSERT_TRUE(SetFilePointerEx(fill, fillSize, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(fill));
    CloseHandle(fill);

    LARGE_INTEGER before, after;
    ASSERT_TRUE(GetFileSizeEx(engine->DatabaseFile, &before));
    RawRecord big = Record(L"C:\\" + std::wstring(30000, L'n'), 9);
    std::vector<BYTE> image = EngineImage(big);
    EXPECT_EQ(engine->WriteRecord(AsRecord(image), RECORD_APPEND, engine->DatabaseFile), RECORD_APPEND);
    ASSERT_TRUE(GetFileSizeEx(engine->DatabaseFile, &after));
    EXPECT_EQ(after.QuadPart, before.QuadPart);
    ASSERT_EQ(window->CountError(ERR_WRITE_DATABASE), 1u);
    EXPECT_EQ(Widen(window->seen.back().ansiText), storage + L"Database.dat");

    // The file is whole: a record that fits goes in and the load sees all three.
    std::vector<BYTE> small = EngineImage(Record(L"C:\\c.txt", 3));
    const DWORD offset = engine->WriteRecord(AsRecord(small), RECORD_APPEND, engine->DatabaseFile);
    EXPECT_EQ(offset, static_cast<DWORD>(before.QuadPart - 1024));
    EXPECT_EQ(engine->LoadIndex(1), 0);
    EXPECT_EQ(engine->Counters().filesStored, 3);
    EXPECT_EQ(window->CountError(ERR_DATABASE_CORRUPTED), 0u);
    CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW(filler.c_str());
}

// ---- the header check ----

// The first record of an old header-less database: format byte 1 at 39, length at 48, path at 50.
std::string OldDatabaseBytes(size_t size, const std::wstring& path = L"C:\\old.txt")
{
    std::string s(size, '\0');
    s[39] = 1;
    const uint16_t length = static_cast<uint16_t>(path.size());
    memcpy(&s[48], &length, 2);
    memcpy(&s[50], path.data(), std::min<size_t>(2 * path.size(), size - 50));
    return s;
}

std::string FirstRecordBytes(uint8_t format, const std::wstring& path)
{
    RawRecord r = Record(path);
    r.format = format;
    return HeaderBytes() + RecordBytes(r);
}

struct HeaderCase {
    const char* what;
    std::string bytes;
    int usable;           // result of the check with the question answered "no"
    size_t oldQuestions;  // Q_OLD_DATABASE asked
};

TEST_F(DatabaseFormat, HeaderCheckTable)
{
    std::string otherText = HeaderBytes();
    otherText[10] = 'X';
    std::string shortLength = FirstRecordBytes(2, L"C:\\");
    shortLength[1024 + 60] = 2;
    const HeaderCase cases[] = {
        {"51 bytes, old record start", OldDatabaseBytes(51), 1, 0},
        // The old format's test reads 56 bytes (fixed part and three path characters).
        {"52 bytes, old record start", OldDatabaseBytes(52), 1, 0},
        {"56 bytes, old record start", OldDatabaseBytes(56), 1, 1},
        {"52 bytes of zeros", std::string(52, '\0'), 1, 0},
        {"1023 bytes, old record start", OldDatabaseBytes(1023), 1, 1},
        {"1023 bytes of header text", HeaderBytes().substr(0, 1023), 1, 0},
        {"1024 bytes, header", HeaderBytes(), 0, 0},
        {"1024 bytes, other text", otherText, 1, 0},
        {"1024 bytes, other text, old record start", OldDatabaseBytes(1024), 1, 1},
        {"2000 bytes, old network record", OldDatabaseBytes(2000, L"\\\\srv\\x"), 1, 1},
        {"old record with a bad path", OldDatabaseBytes(300, L"C;\\x"), 1, 0},
        {"old record with length 2", OldDatabaseBytes(300, L"C:"), 1, 0},
        {"header and record C:\\", FirstRecordBytes(2, L"C:\\"), 0, 0},
        {"header and network record", FirstRecordBytes(2, L"\\\\server\\s\\f"), 0, 0},
        {"header and record of length 2", shortLength, 1, 0},
        {"header and format 1 record", FirstRecordBytes(1, L"C:\\a"), 1, 0},
        {"header and record C:/", FirstRecordBytes(2, L"C:/a"), 1, 0},
        {"header and a cut first record", HeaderBytes() + std::string(40, '\x02'), 1, 0},
    };
    for (const HeaderCase& c : cases) {
        window->Clear();
        window->defaultReply = 1;  // "no" to the conversion
        UseDatabase(c.bytes);
        HANDLE handle = engine->DatabaseFile;
        EXPECT_EQ(engine->CheckDatabaseHeader(&handle), c.usable) << c.what;
        EXPECT_EQ(window->CountQuestion(Q_OLD_DATABASE), c.oldQuestions) << c.what;
        EXPECT_EQ(window->seen.size(), c.oldQuestions) << c.what;
        CloseHandle(engine->DatabaseFile);
        engine->DatabaseFile = INVALID_HANDLE_VALUE;
    }
    HANDLE none = INVALID_HANDLE_VALUE;
    EXPECT_EQ(engine->CheckDatabaseHeader(&none), 1);
}

TEST_F(DatabaseFormat, AcceptedConversionRenamesTheOldSlotFolders)
{
    for (const wchar_t* name : {L"Ver00000", L"Ver00001", L"Ver0000A", L"Ver0000C", L"X0000002", L"X0000004"})
        ASSERT_TRUE(CreateDirectoryW((storage + name).c_str(), nullptr));
    WriteFileBytes(storage + L"Ver00002", "a file of that name is passed over");
    UseDatabase(OldDatabaseBytes(400));
    window->defaultReply = 0;  // convert
    HANDLE handle = engine->DatabaseFile;
    engine->CheckDatabaseHeader(&handle);
    EXPECT_EQ(window->CountQuestion(Q_OLD_DATABASE), 1u);
    auto isFolder = [&](const wchar_t* name) {
        DWORD a = GetFileAttributesW((storage + name).c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    };
    // Ver00000 and Ver00001 move; Ver00002 is a file (passed over), Ver00003 is missing, so the
    // numbering ends there and Ver0000A and Ver0000C stay. X0000000 is missing: X0000002 stays.
    EXPECT_TRUE(isFolder(L"X0"));
    EXPECT_TRUE(isFolder(L"X1"));
    EXPECT_FALSE(isFolder(L"Ver00000"));
    EXPECT_TRUE(FileExists(storage + L"Ver00002"));
    EXPECT_TRUE(isFolder(L"Ver0000A"));
    EXPECT_TRUE(isFolder(L"X0000002"));
    CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;
}

// ---- opening ----

TEST_F(DatabaseFormat, MissingDatabaseIsCreatedEmptyAndTheQuestionRepeats)
{
    window->replies = {1, 1, ENGINE_LOGGING};  // Try Again twice, then Logging
    EXPECT_FALSE(OpenAsWorker());
    window->Pump();
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 3u);
    EXPECT_TRUE(FileExists(DatabaseFilePath()));
    EXPECT_EQ(ReadFileBytes(DatabaseFilePath()), "");  // the engine never writes a header itself
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
    EXPECT_EQ(window->Count(WM_ENGINE_STATE), 1u);

    // Outside Suspended and Active nothing is opened or asked.
    window->Clear();
    EXPECT_FALSE(OpenAsWorker());
    EXPECT_TRUE(window->seen.empty());
}

TEST_F(DatabaseFormat, StoppedReplyStopsAndAFixedFileOpens)
{
    window->replies = {ENGINE_STOPPED};
    EXPECT_FALSE(OpenAsWorker());
    EXPECT_EQ(engine->State, ENGINE_STOPPED);

    // Back in Active: the user puts a good database in place while the question is up.
    engine->State.exchange(ENGINE_SUSPENDED);
    window->Clear();
    window->replies = {1};
    window->onQuestion = [&](const SeenMessage&) { WriteFileBytes(DatabaseFilePath(), HeaderBytes()); };
    EXPECT_TRUE(OpenAsWorker());
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 1u);
    EXPECT_EQ(engine->State, ENGINE_SUSPENDED);
    // Shared for reading only: another writer is refused while the pass holds it.
    HANDLE other = CreateFileW(DatabaseFilePath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
}

TEST_F(DatabaseFormat, QuestionToAVanishedWindowEndsThePass)
{
    window->replies = {1};
    window->onQuestion = [&](const SeenMessage&) { DestroyWindow(window->hwnd); };
    EXPECT_FALSE(OpenAsWorker());
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 1u);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    // With the window gone nothing is asked at all.
    window->Clear();
    EXPECT_FALSE(OpenAsWorker());
    EXPECT_TRUE(window->seen.empty());
}

TEST_F(DatabaseFormat, ChangedStorageSwitchesToLogging)
{
    WriteFileBytes(DatabaseFilePath(), HeaderBytes() + RecordBytes(Record(L"C:\\a.txt")));
    // First pass: nothing recorded yet, no comparison.
    ASSERT_TRUE(OpenAsWorker());
    engine->CloseDatabase();  // records size and KB
    ASSERT_NE(engine->Counters().databaseSizeKB, 0);
    // Unchanged: opens.
    ASSERT_TRUE(OpenAsWorker());
    engine->CloseDatabase();
    window->Pump();
    window->Clear();

    // Another size (changed elsewhere).
    WriteFileBytes(DatabaseFilePath(), HeaderBytes() + RecordBytes(Record(L"C:\\a.txt")) + RecordBytes(Record(L"C:\\b.txt")));
    EXPECT_FALSE(OpenAsWorker());
    window->Pump();
    EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 1u);
    EXPECT_EQ(window->CountQuestion(Q_STORAGE_UNAVAILABLE), 0u);
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
}

TEST_F(DatabaseFormat, OtherMediumSwitchesToLogging)
{
    WriteFileBytes(DatabaseFilePath(), HeaderBytes());
    ASSERT_TRUE(OpenAsWorker());
    engine->CloseDatabase();
    EXPECT_EQ(engine->VolumeSerial, SessionDriveSerial(kStorageDrive));
    // As if the medium had been replaced by one with another serial and the same file.
    engine->VolumeSerial ^= 0x1111;
    window->Clear();
    EXPECT_FALSE(OpenAsWorker());
    window->Pump();
    EXPECT_EQ(window->CountError(ERR_STORAGE_CHANGED), 1u);
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
    // Entering Logging reset what was recorded: the next pass after Active compares nothing.
    engine->State.exchange(ENGINE_ACTIVE);
    EXPECT_EQ(engine->Counters().databaseSizeKB, 0);
    EXPECT_TRUE(OpenAsWorker());
}

}  // namespace
