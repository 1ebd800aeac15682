// Comparing backups with their originals: unchanged, changed and deleted originals, originals
// out of reach or unreadable, and the flags going and coming.
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class Compare : public LevelTest {
protected:
    int Ring() const override { return 3; }
    size_t FileWithOriginal(const std::wstring& name, const std::string& stored, uint16_t flags = RF_BACKED_UP)
    {
        const size_t f = AddFile(work + name, {stored, SampleContent(50, 99)}, 2, flags);
        WriteOriginal(records[f].path, stored, VersionTime(f, 0));
        return f;
    }
    uint16_t FlagsNow(size_t f) { return RecordNow(f).flags; }
};

TEST_P(Compare, FlagsFollowTheOriginals)
{
    const std::string content = SampleContent(150 * 1024, 70);
    const size_t same = FileWithOriginal(L"same.txt", content);
    const size_t lastByte = FileWithOriginal(L"last-byte.txt", content);
    std::string changed = content;
    changed.back() ^= 1;
    WriteOriginal(records[lastByte].path, changed, VersionTime(lastByte, 0));
    const size_t longer = FileWithOriginal(L"longer.txt", content);
    WriteOriginal(records[longer].path, content + "!", VersionTime(longer, 0));
    const size_t empty = FileWithOriginal(L"empty.txt", std::string());
    const size_t gone = FileWithOriginal(L"gone.txt", content, RF_BACKED_UP | RF_NOT_MATCHING);
    DeleteFileW(records[gone].path.c_str());
    const size_t back = FileWithOriginal(L"back.txt", content, RF_BACKED_UP | RF_ORIGINAL_DELETED);
    // On a drive that is not there, and on a folder of a drive that is: only the second is gone.
    const size_t absentDrive = AddFile(L"Q:\\docs\\far.txt", {content}, 0);
    const size_t absentFolder = AddFile(work + L"no-such-folder\\x.txt", {content}, 0);
    OpenStorage();
    const std::string before = ReadFileBytes(DatabaseFilePath());

    EXPECT_EQ(engine->CompareItems(nullptr, 1), 0);
    window->Pump();
    EXPECT_EQ(window->Count(WM_ENGINE_ERROR), 0u);
    EXPECT_EQ(FlagsNow(same), RF_BACKED_UP);
    EXPECT_EQ(FlagsNow(lastByte), RF_BACKED_UP | RF_NOT_MATCHING);
    EXPECT_EQ(FlagsNow(longer), RF_BACKED_UP | RF_NOT_MATCHING);
    EXPECT_EQ(FlagsNow(empty), RF_BACKED_UP);
    EXPECT_EQ(FlagsNow(gone), RF_BACKED_UP | RF_ORIGINAL_DELETED);
    EXPECT_EQ(FlagsNow(back), RF_BACKED_UP);
    EXPECT_EQ(FlagsNow(absentFolder), RF_BACKED_UP | RF_ORIGINAL_DELETED);
    // Out of reach: nothing is known, nothing changes.
    const size_t size = 64 + 2 * records[absentDrive].path.size();
    EXPECT_SAME_BYTES(ReadFileBytes(DatabaseFilePath()).substr(1024 + offsets[absentDrive], size),
                      before.substr(1024 + offsets[absentDrive], size));
    EXPECT_FALSE(FileExists(engine->BackupTmpPath.data));

    for (size_t f : {lastByte, longer, gone, absentFolder})
        EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[f].path), 1u) << f;
    for (size_t f : {same, empty, back, absentDrive})
        EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[f].path), 0u) << f;

    // Restoring the changed one and comparing again clears its mark.
    window->defaultReply = 0;
    std::vector<BYTE> request = RequestImage(lastByte);
    EXPECT_EQ(engine->RestoreItems(AsRecord(request), 0, 0, nullptr), 0);
    SetFileAttributesW(records[longer].path.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteOriginal(records[longer].path, content, VersionTime(longer, 0));
    EXPECT_EQ(engine->CompareItems(nullptr, 1), 0);
    EXPECT_EQ(FlagsNow(lastByte), RF_BACKED_UP);
    EXPECT_EQ(FlagsNow(longer), RF_BACKED_UP);
    EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[lastByte].path), 0u);
}

TEST_P(Compare, WithoutContentsOnlyPresenceCounts)
{
    const std::string content = SampleContent(2000, 71);
    const size_t changed = FileWithOriginal(L"changed.txt", content);
    WriteOriginal(records[changed].path, "different", VersionTime(changed, 0));
    const size_t gone = FileWithOriginal(L"gone.txt", content);
    DeleteFileW(records[gone].path.c_str());
    OpenStorage();
    EXPECT_EQ(engine->CompareItems(nullptr, 0), 0);
    EXPECT_EQ(FlagsNow(changed), RF_BACKED_UP);
    EXPECT_EQ(FlagsNow(gone), RF_BACKED_UP | RF_ORIGINAL_DELETED);
}

TEST_P(Compare, AnUnreadableOriginalLeavesTheFlag)
{
    const std::string content = SampleContent(3000, 72);
    const size_t f = FileWithOriginal(L"locked.txt", content, RF_BACKED_UP | RF_NOT_MATCHING);
    OpenStorage();
    HANDLE holder = CreateFileW(records[f].path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::vector<BYTE> request = RequestImage(f);
    EXPECT_EQ(engine->CompareItems(AsRecord(request), 1), 0);
    CloseHandle(holder);
    EXPECT_EQ(window->CountError(ERR_READ_FILE), 1u);
    EXPECT_EQ(FlagsNow(f), RF_BACKED_UP | RF_NOT_MATCHING);
    // Readable again, and equal: the mark goes.
    EXPECT_EQ(engine->CompareItems(AsRecord(request), 1), 0);
    EXPECT_EQ(FlagsNow(f), RF_BACKED_UP);
}

TEST_P(Compare, ADamagedStoredCopyIsReportedAndChangesNothing)
{
    const std::string content = SampleContent(3000, 73);
    const size_t f = FileWithOriginal(L"damaged.txt", content);
    const std::wstring stored = VersionFile(records[f].path, 2);
    SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::string bytes = ReadFileBytes(stored);
    bytes[10] ^= 1;
    WriteFileBytes(stored, bytes);
    OpenStorage();
    std::vector<BYTE> request = RequestImage(f);
    EXPECT_EQ(engine->CompareItems(AsRecord(request), 1), 0);
    // The verbatim copy still compares (and differs); a compressed one cannot be read back.
    if (GetParam()) {
        EXPECT_EQ(window->CountError(ERR_COMPRESSED_DAMAGED), 1u);
        EXPECT_EQ(FlagsNow(f), RF_BACKED_UP);
    } else {
        EXPECT_EQ(FlagsNow(f), RF_BACKED_UP | RF_NOT_MATCHING);
    }
}

INSTANTIATE_LEVELS(Compare);

}  // namespace
