// Restoring versions to the original place and into another folder: the ring, the stored
// forms, the target paths, the questions and their answers, and what a restore does to the
// record.
#include "EngineRig.h"

#include <cstring>

using namespace enginerig;
using namespace testsupport;

namespace {

class RestoreAtLevel : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        target = FreshFolder(kTargetDrive);
        window->defaultReply = 0;  // restore whatever is asked
    }
    std::wstring target;
};

// The three versions of the file under test: one that spans several read chunks (and fills
// the output buffer several times), one small, one empty.
std::vector<std::string> ThreeVersions()
{
    return {SampleContent(700 * 1024 + 17, 1), SampleContent(5000, 2), std::string()};
}

TEST_P(RestoreAtLevel, EveryVersionToTheOriginalPlace)
{
    const std::wstring path = work + L"docs\\report.txt";
    // Current slot 0 with 5 slots: version 1 lies in slot 4, version 2 in slot 3.
    const size_t file = AddFile(path, ThreeVersions(), 0);
    OpenStorage();
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        DeleteFileW(path.c_str());
        window->Clear();
        std::vector<BYTE> request = RequestImage(file);
        EXPECT_EQ(engine->RestoreItems(AsRecord(request), k, 0, nullptr), 0);
        window->Pump();
        EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][k]);
        EXPECT_EQ(LastWriteOf(path), VersionTime(file, k));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
        EXPECT_EQ(window->CountQuestion(Q_ORIGINAL_MISSING), 1u);
        EXPECT_EQ(window->CountError(ERR_COMPRESSED_DAMAGED) + window->CountError(ERR_READ_FILE), 0u);
        EXPECT_EQ(window->Count(WM_ENGINE_OP_STARTED), 1u);
        EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    }
    // Version 3 does not exist: nothing happens.
    DeleteFileW(path.c_str());
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreItems(AsRecord(request), 3, 0, nullptr), 0);
    EXPECT_FALSE(FileExists(path));
}

TEST_P(RestoreAtLevel, AllFilesIntoAnotherFolderKeepTheirPathsBelowIt)
{
    const std::wstring onDrive = work + L"a\\b\\one.dat";
    const std::wstring onShare = L"\\\\srv\\pub\\dir\\two.doc";
    const size_t first = AddFile(onDrive, {SampleContent(3000, 3), SampleContent(100, 4)}, 2);
    const size_t second = AddFile(onShare, {SampleContent(200000, 5)}, 4);
    OpenStorage();
    EXPECT_EQ(engine->RestoreItems(nullptr, 0, 0, target.c_str()), 0);
    // The drive letter becomes a folder; a network path goes below "_" and the server name.
    const std::wstring driveCopy = target + L"W" + onDrive.substr(2);
    const std::wstring shareCopy = target + L"_srv\\pub\\dir\\two.doc";
    EXPECT_SAME_BYTES(ReadFileBytes(driveCopy), contents[first][0]);
    EXPECT_SAME_BYTES(ReadFileBytes(shareCopy), contents[second][0]);
    EXPECT_EQ(window->CountQuestion(Q_ORIGINAL_MISSING), 2u);

    // Version 1 exists for the first file only; the other is passed over.
    EXPECT_EQ(engine->RestoreItems(nullptr, 1, 0, target.c_str()), 0);
    EXPECT_SAME_BYTES(ReadFileBytes(driveCopy), contents[first][1]);
    EXPECT_SAME_BYTES(ReadFileBytes(shareCopy), contents[second][0]);
}

TEST_P(RestoreAtLevel, KeptPrefixLeavesTheRestOfThePath)
{
    const std::wstring folder = work + L"projects\\";
    const std::wstring path = folder + L"alpha\\notes.txt";
    const size_t file = AddFile(path, {SampleContent(4000, 6)}, 1);
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    const std::wstring plainTarget = target.substr(0, target.size() - 1);  // no "\" at its end
    EXPECT_EQ(engine->RestoreItems(AsRecord(request), 0, static_cast<INT_PTR>(folder.size()), plainTarget.c_str()), 0);
    EXPECT_SAME_BYTES(ReadFileBytes(target + L"alpha\\notes.txt"), contents[file][0]);
}

TEST_P(RestoreAtLevel, AFolderEntrySelectsTheRecordsBelowIt)
{
    const size_t inside = AddFile(work + L"sel\\in.txt", {SampleContent(100, 7)}, 0);
    const size_t deeper = AddFile(work + L"sel\\sub\\deep.txt", {SampleContent(100, 8)}, 0);
    AddFile(work + L"selection.txt", {SampleContent(100, 9)}, 0);  // same start, not below
    AddFile(work + L"other\\out.txt", {SampleContent(100, 10)}, 0);
    OpenStorage();
    std::vector<BYTE> folder = FolderImage(work + L"sel");
    EXPECT_EQ(engine->RestoreItems(AsRecord(folder), 0, 0, target.c_str()), 0);
    const std::wstring base = target + L"W" + work.substr(2);
    EXPECT_SAME_BYTES(ReadFileBytes(base + L"sel\\in.txt"), contents[inside][0]);
    EXPECT_SAME_BYTES(ReadFileBytes(base + L"sel\\sub\\deep.txt"), contents[deeper][0]);
    EXPECT_FALSE(FileExists(base + L"selection.txt"));
    EXPECT_FALSE(FileExists(base + L"other\\out.txt"));
}

INSTANTIATE_LEVELS(RestoreAtLevel);

// ---- the questions ----

class RestoreQuestions : public RestoreTest {};

struct QuestionCase {
    const char* what;
    int original;        // 0 missing, 1 older than the stored copy, 2 newer, 3 as old
    LRESULT reply;
    int asked;           // the question expected, or -1 for none
    bool restored;
};

TEST_F(RestoreQuestions, TheUsersAnswerDecides)
{
    const QuestionCase cases[] = {
        {"missing, restore", 0, 0, Q_ORIGINAL_MISSING, true},
        {"missing, skip", 0, 1, Q_ORIGINAL_MISSING, false},
        {"newer, restore", 2, 0, Q_RESTORE_OVER_NEWER, true},
        {"newer, skip", 2, 1, Q_RESTORE_OVER_NEWER, false},
        {"older, no question", 1, 1, -1, true},
        {"as old, no question", 3, 1, -1, true},
    };
    const std::wstring work = FreshFolder(kWorkDrive);
    const std::wstring path = work + L"q.txt";
    const size_t file = AddFile(path, {SampleContent(9000, 11)}, 0);
    OpenStorage();
    const std::string mine = "the user's own newer text";
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(path.c_str());
        const uint64_t stored = VersionTime(file, 0);
        if (c.original)
            WriteOriginal(path, mine, c.original == 1 ? stored - 100 * kSecond : c.original == 2 ? stored + kSecond : stored);
        const uint64_t before = LastWriteOf(path);
        window->Clear();
        window->replies = {c.reply};
        std::vector<BYTE> request = RequestImage(file);
        engine->RestoreItems(AsRecord(request), 0, 0, nullptr);
        EXPECT_EQ(window->Count(WM_ENGINE_QUESTION), c.asked < 0 ? 0u : 1u);
        if (c.asked >= 0) {
            EXPECT_EQ(window->CountQuestion(c.asked), 1u);
            EXPECT_EQ(window->seen.back().message == WM_ENGINE_QUESTION ? window->seen.back().wideText : path, path);
        }
        if (c.restored) {
            EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][0]);
        } else if (c.original) {
            EXPECT_EQ(ReadFileBytes(path), mine);
            EXPECT_EQ(LastWriteOf(path), before);
        } else {
            EXPECT_FALSE(FileExists(path));
        }
    }
}

TEST_F(RestoreQuestions, TheReplacedFileLeavesNothingBesideIt)
{
    const std::wstring work = FreshFolder(kWorkDrive);
    const std::wstring path = work + L"kept.txt";
    const size_t file = AddFile(path, {SampleContent(150000, 14)}, 0);
    WriteOriginal(path, "old", VersionTime(file, 0) - 10 * kSecond);
    // What an interrupted restore may have left under the name of the copy beside the target.
    const std::wstring leftover = work + L"~kept.txt.~tr";
    WriteFileBytes(leftover, "someone else's");
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreItems(AsRecord(request), 0, 0, nullptr), 0);
    EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][0]);
    EXPECT_EQ(ReadFileBytes(leftover), "someone else's");
    WIN32_FIND_DATAW found;
    size_t files = 0;
    HANDLE find = FindFirstFileW((work + L"*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        files += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(files, 2u);
}

TEST_F(RestoreQuestions, AMissingFileInTheChosenFolderIsAskedAbout)
{
    const std::wstring work = FreshFolder(kWorkDrive);
    const std::wstring target = FreshFolder(kTargetDrive);
    const std::wstring path = work + L"elsewhere.txt";
    const size_t file = AddFile(path, {SampleContent(100, 12)}, 0);
    WriteOriginal(path, "still here", VersionTime(file, 0));
    OpenStorage();
    window->replies = {1};
    std::vector<BYTE> request = RequestImage(file);
    engine->RestoreItems(AsRecord(request), 0, static_cast<INT_PTR>(work.size()), target.c_str());
    EXPECT_EQ(window->CountQuestion(Q_ORIGINAL_MISSING), 1u);
    EXPECT_FALSE(FileExists(target + L"elsewhere.txt"));
}

TEST_F(RestoreQuestions, AReadOnlyTargetIsReplaced)
{
    const std::wstring work = FreshFolder(kWorkDrive);
    const std::wstring path = work + L"locked.txt";
    const size_t file = AddFile(path, {SampleContent(2000, 13)}, 0);
    WriteOriginal(path, "old", VersionTime(file, 0) - 50 * kSecond);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    engine->RestoreItems(AsRecord(request), 0, 0, nullptr);
    EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][0]);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// ---- the record ----

class RestoreRecord : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        work = FreshFolder(kWorkDrive);
        target = FreshFolder(kTargetDrive);
        window->defaultReply = 0;
    }
    std::wstring work;
    std::wstring target;
};

TEST_F(RestoreRecord, OnlyARestoreToTheOriginalPlaceSettlesTheRecord)
{
    const uint16_t states[] = {0, RF_DEFERRED, RF_BACKED_UP | RF_ORIGINAL_DELETED, RF_BACKED_UP | RF_NOT_MATCHING};
    std::vector<size_t> files;
    for (uint16_t flags : states)
        files.push_back(AddFile(work + L"state" + std::to_wstring(flags) + L".txt",
                                {SampleContent(3000, flags + 20), SampleContent(100, flags + 21)}, 1, flags));
    // A pending record's last backup is the time of its latest change, not of a stored version.
    for (size_t f : files)
        if (!(records[f].flags & RF_BACKED_UP))
            records[f].lastBackup += 500 * kSecond;
    OpenStorage();
    const std::string before = ReadFileBytes(DatabaseFilePath());

    // Into another folder: the originals are untouched, so the records are too.
    EXPECT_EQ(engine->RestoreItems(nullptr, 0, 0, target.c_str()), 0);
    EXPECT_SAME_BYTES(ReadFileBytes(DatabaseFilePath()), before);
    for (size_t f : files)
        EXPECT_SAME_BYTES(ReadFileBytes(target + L"W" + records[f].path.substr(2)), contents[f][0]);

    // To the original place: backed up again, and nothing left to settle.
    EXPECT_EQ(engine->RestoreItems(nullptr, 1, 0, nullptr), 0);
    for (size_t f : files) {
        SCOPED_TRACE(f);
        EXPECT_SAME_BYTES(ReadFileBytes(records[f].path), contents[f][1]);
        const RawRecord now = RecordNow(f);
        EXPECT_EQ(now.flags, RF_BACKED_UP);
        EXPECT_EQ(now.lastBackup, VersionTime(f, 0));  // the latest stored version's time
        EXPECT_EQ(now.slot, records[f].slot);
        EXPECT_EQ(now.versions, records[f].versions);
        IndexEntry* entry = *engine->FindIndexEntry(records[f].identifier, records[f].path.c_str(),
                                                    static_cast<uint32_t>(records[f].path.size()));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(FileTimeValueOf(entry->lastBackup), now.lastBackup);
        EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[f].path), 0u);
    }
    window->Pump();
    // The exception records left their list with a sent removal.
    size_t removed = 0;
    for (const SeenMessage& m : window->seen)
        removed += m.message == ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_EXCEPTIONS);
    EXPECT_EQ(removed, 2u);
}

TEST_F(RestoreRecord, ARequestActsOnTheCurrentRecordNotOnItsCopy)
{
    const std::wstring path = work + L"moving.txt";
    const size_t file = AddFile(path, {SampleContent(1000, 30), SampleContent(900, 31)}, 3);
    OpenStorage();
    // The request was made when the file had only its older version in slot 2.
    std::vector<BYTE> stale = RequestImage(file);
    BackupRecord* copy = AsRecord(stale);
    copy->currentSlot = 2;
    copy->versionCount = 1;
    copy->flags = 0;
    copy->contentChecksum = Adler(contents[file][1]);
    const std::string before = ReadFileBytes(DatabaseFilePath());
    EXPECT_EQ(engine->RestoreItems(copy, 0, 0, nullptr), 0);
    EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][0]);  // the latest, in slot 3
    EXPECT_SAME_BYTES(ReadFileBytes(DatabaseFilePath()), before);  // nothing to settle, nothing written
}

TEST_F(RestoreRecord, AQuestionNobodyCanAnswerSkipsTheFile)
{
    const std::wstring path = work + L"asked.txt";
    const size_t file = AddFile(path, {SampleContent(1000, 33)}, 0);
    WriteOriginal(path, "newer", VersionTime(file, 0) + 100 * kSecond);
    OpenStorage();
    // The window that would answer is gone (the program is ending).
    DestroyWindow(window->hwnd);
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 1);
    EXPECT_EQ(ReadFileBytes(path), "newer");
}

TEST_F(RestoreRecord, AFileWithoutRecordIsPassedOver)
{
    const size_t file = AddFile(work + L"gone.txt", {SampleContent(100, 32)}, 0);
    OpenStorage();
    RawRecord other = records[file];
    other.path = work + L"never-stored.txt";
    other.identifier = Identifier(other.path);
    std::vector<BYTE> request = EngineImage(other);
    EXPECT_EQ(engine->RestoreItems(AsRecord(request), 0, 0, nullptr), 0);
    EXPECT_FALSE(FileExists(other.path));
    EXPECT_FALSE(FileExists(records[file].path));
    window->Pump();
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
}

// ---- target paths ----

TEST(RestoreTargetPath, Table)
{
    struct Case {
        const wchar_t* path;
        DWORD prefix;
        const wchar_t* destination;
        const wchar_t* expected;  // nullptr: none
    };
    const Case cases[] = {
        {L"C:\\Docs\\a.txt", 0, nullptr, L"C:\\Docs\\a.txt"},
        {L"C:\\Docs\\a.txt", 0, L"T:\\out\\", L"T:\\out\\C\\Docs\\a.txt"},
        {L"\\\\srv\\pub\\x.doc", 0, L"T:\\out\\", L"T:\\out\\_srv\\pub\\x.doc"},
        {L"C:\\Docs\\a.txt", 8, L"T:\\out\\", L"T:\\out\\a.txt"},
        {L"C:\\Docs\\a.txt", 7, L"T:\\out\\", L"T:\\out\\a.txt"},      // at the backslash
        {L"C:\\Docs\\a.txt", 3, L"T:\\out", L"T:\\out\\Docs\\a.txt"},   // "\" added
        {L"C:\\Docs\\a.txt", 13, L"T:\\out\\", nullptr},                // nothing left
        {L"C:\\Docs\\a.txt", 40, L"T:\\out\\", nullptr},
        {L"C:\\x\\...\\a.txt", 5, L"T:\\out\\", nullptr},               // "..." would climb
        {L"C:\\x\\. .\\a.txt", 5, L"T:\\out\\", nullptr},
        {L"C:\\x\\...\\a.txt", 0, L"T:\\out\\", nullptr},
        {L"C:\\x\\a..b\\a.txt", 5, L"T:\\out\\", L"T:\\out\\a..b\\a.txt"},
    };
    CBackupEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.path) + " " + std::to_string(c.prefix));
        const WCHAR* got = engine.RestoreTargetPath(c.path, c.prefix, c.destination);
        if (!c.expected)
            EXPECT_EQ(got, nullptr) << Narrow(got ? got : L"");
        else
            EXPECT_EQ(std::wstring(got ? got : L"(none)"), c.expected);
    }
}

}  // namespace
