// Preparing a backup location and claiming its archive, on real folders and database files,
// and the machine's identifier in the registry.
#include "ArchiveOwner.h"
#include "BackupLocation.h"
#include "DatabaseHeader.h"
#include "PelandraIds.h"
#include "TestSupport.h"
#include "FrameRigSetupWizard.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testsupport;
using namespace framerig;

namespace {

const char kOwner[] = "Test Owner";
const char kOtherId[] = "0f8e2d1c-aaaa-4bbb-8ccc-123456789abc";

// ---- folders, write test, preparation ----

TEST(BackupLocation, CreateDirectoryPathCreatesEachFolderAsWritten)
{
    const std::string root = Ansi(FreshFolder(kWorkDrive));
    const std::string dotted = root + "Backup.old\\Daily";
    EXPECT_EQ(CreateDirectoryPath(dotted), 1);
    EXPECT_NE(GetFileAttributesA((root + "Backup.old").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(dotted.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA((root + "Backup..old").c_str()), INVALID_FILE_ATTRIBUTES);

    EXPECT_EQ(CreateDirectoryPath(root + "Final\\Slash\\"), 1);
    EXPECT_NE(GetFileAttributesA((root + "Final\\Slash").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(CreateDirectoryPath(dotted), 1) << "an existing folder is no error";
}

TEST(BackupLocation, CreateDirectoryPathAsksForTheFoldersBelowADriveOrShare)
{
    const struct {
        const char* path;
        std::vector<std::string> created;
    } cases[] = {
        {"D:\\Backup.old\\Daily", {"D:\\Backup.old", "D:\\Backup.old\\Daily"}},
        {"D:\\Backup\\", {"D:\\Backup"}},
        {"D:\\", {}},
        {"\\\\server\\share\\Backup\\Daily", {"\\\\server\\share\\Backup", "\\\\server\\share\\Backup\\Daily"}},
        {"\\\\server\\share", {}},
        {"\\\\server", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> created;
        EXPECT_EQ(CreateDirectoryPathWith(c.path, [&](const std::string& p) { created.push_back(p); }), 1);
        EXPECT_EQ(created, c.created) << c.path;
    }
}

TEST(BackupLocation, TestWriteAccessOnWritableAndReadOnlyFolders)
{
    const std::string root = Ansi(FreshFolder(kWorkDrive));
    EXPECT_EQ(TestWriteAccess(root + "New\\Folder"), 1);
    EXPECT_FALSE(FileExists(Widen(root + "New\\Folder\\TSTEST.TMP")));

    // The session's folder without write permission.
    const std::string locked = "G:\\ReadOnly";
    ASSERT_NE(GetFileAttributesA(locked.c_str()), INVALID_FILE_ATTRIBUTES);
    HANDLE probe = CreateFileA((locked + "\\probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        DeleteFileA((locked + "\\probe").c_str());
        GTEST_SKIP() << "the read-only folder can be written (the session runs with DAC override)";
    }
    EXPECT_EQ(TestWriteAccess(locked), 0);
    EXPECT_EQ(TestWriteAccess(locked + "\\Backup"), 0);
    EXPECT_EQ(PrepareBackupLocation(locked), 0);
    EXPECT_FALSE(FileExists(L"G:\\ReadOnly\\DATABASE.DAT"));
}

TEST(BackupLocation, PrepareWritesAnEmptyDatabaseAndTheReadmeOnce)
{
    const std::string location = Ansi(FreshFolder(kWorkDrive)) + "Store\\Daily";
    EXPECT_EQ(PrepareBackupLocation(location), 1);
    const std::wstring wide = Widen(location);
    EXPECT_EQ(ReadFileBytes(wide + L"\\DATABASE.DAT"), "");
    const std::string readme = ReadFileBytes(wide + L"\\README.TXT");
    EXPECT_EQ(readme.size(), 805u);
    EXPECT_EQ(readme.substr(0, 54), "Tessarom backup directory\r\n=========================\r\n");
    EXPECT_FALSE(FileExists(wide + L"\\TSTEST.TMP"));

    // Existing files are kept as they are.
    WriteFileBytes(wide + L"\\README.TXT", "my own notes");
    WriteFileBytes(wide + L"\\DATABASE.DAT", "records");
    EXPECT_EQ(PrepareBackupLocation(location + "\\"), 1);
    EXPECT_EQ(ReadFileBytes(wide + L"\\README.TXT"), "my own notes");
    EXPECT_EQ(ReadFileBytes(wide + L"\\DATABASE.DAT"), "records");
}

TEST(BackupLocation, HasMinimumFreeSpace)
{
    EXPECT_EQ(HasMinimumFreeSpace("W:\\Backup"), 1);
    EXPECT_EQ(HasMinimumFreeSpace("\\\\server\\share"), 0);
    EXPECT_EQ(HasMinimumFreeSpace("Backup"), 0);
    EXPECT_EQ(HasMinimumFreeSpace("Q:\\"), 0) << "no such drive";
}

// ---- the identifier ----

TEST(UserId, EnsureUserIdKeepsAValidValue)
{
    AnsweringBoxes boxes;
    DeleteUserId(kOwner);
    EXPECT_EQ(EnsureUserId(kOwner), 1);
    const std::string first = ReadUserId(kOwner);
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first[8], '-');
    EXPECT_EQ(EnsureUserId(kOwner), 1);
    EXPECT_EQ(ReadUserId(kOwner), first) << "a second run keeps the identifier";

    // Stored as 36 characters without a terminator.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    char raw[64] = {};
    DWORD size = sizeof(raw);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "User Test Owner", nullptr, &type, reinterpret_cast<BYTE*>(raw), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(std::string(raw), first);

    SetUserIdValue(kOwner, "too-short");
    EXPECT_EQ(EnsureUserId(kOwner), 1);
    EXPECT_EQ(ReadUserId(kOwner).size(), 36u);
    EXPECT_NE(ReadUserId(kOwner), first);
    EXPECT_TRUE(boxes.shown.empty());
    DeleteUserId(kOwner);
}

TEST(UserId, RegisteredOwnerIsReadUpTo259Characters)
{
    TheWizard().RunningOnNT = true;
    std::string name;
    {
        RegisteredOwnerScope owner("john q public");
        EXPECT_EQ(ReadRegisteredOwner(name), 1);
        EXPECT_EQ(name, "john q public");
    }
    {
        const std::string longest(259, 'n');
        RegisteredOwnerScope owner(longest.c_str());
        EXPECT_EQ(ReadRegisteredOwner(name), 1);
        EXPECT_EQ(name, longest);
    }
    {
        const std::string tooLong(260, 'n');
        RegisteredOwnerScope owner(tooLong.c_str());
        EXPECT_EQ(ReadRegisteredOwner(name), 0) << "refused, not cut";
        EXPECT_EQ(name, "");
    }
    {
        RegisteredOwnerScope owner(nullptr);
        EXPECT_EQ(ReadRegisteredOwner(name), 0);
        EXPECT_EQ(name, "");
    }
}

// ---- claiming an archive ----

// A database header with the text, and the owner fields given.
std::string HeaderBytes(const std::string& owner, const std::string& id, uint32_t flag, size_t fileSize = 1024)
{
    DatabaseHeader header{};
    memcpy(header.text, DATABASE_HEADER_TEXT, sizeof(header.text));
    memcpy(header.ownerName, owner.data(), std::min(owner.size(), sizeof(header.ownerName)));
    memcpy(header.userId, id.data(), std::min(id.size(), sizeof(header.userId)));
    header.ownerFlag = flag;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
    bytes.resize(fileSize, '\0');
    return bytes;
}

std::string Records()
{
    std::string records;
    for (int i = 0; i < 300; ++i)
        records += static_cast<char>(i * 7);
    return records;
}

enum class Expect { Stamped, Untouched };

struct ClaimCase {
    const char* name;
    std::string database;
    std::deque<int> answers;
    int result;
    std::vector<UINT> messages;
    UINT caption;         // of the last message, when there is one
    const char* shownName;  // the name in the text, when there is one
    Expect file;
};

class ArchiveClaim : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteUserId(kOwner);
        ASSERT_EQ(EnsureUserId(kOwner), 1);
        myId = ReadUserId(kOwner);
        ASSERT_EQ(myId.size(), 36u);
    }
    void TearDown() override { DeleteUserId(kOwner); }

    void Check(const ClaimCase& c)
    {
        SCOPED_TRACE(c.name);
        const std::wstring folder = FreshFolder(kWorkDrive, Widen(std::string("ArchiveClaim.") + c.name));
        const std::wstring database = folder + L"DATABASE.DAT";
        WriteFileBytes(database, c.database);
        AnsweringBoxes boxes;
        boxes.answers = c.answers;
        EXPECT_EQ(ClaimArchive(Ansi(folder), kOwner), c.result);
        EXPECT_EQ(boxes.TextIds(), c.messages);
        if (!boxes.shown.empty()) {
            EXPECT_EQ(boxes.shown.back().captionId, c.caption);
            if (c.shownName != nullptr) {
                EXPECT_NE(boxes.shown.back().text.find(std::string("user \"") + c.shownName + "\"."),
                          std::string::npos)
                    << boxes.shown.back().text;
            }
        }
        const std::string after = ReadFileBytes(database);
        if (c.file == Expect::Untouched) {
            EXPECT_EQ(after, c.database);
            return;
        }
        ASSERT_GE(after.size(), 1024u);
        EXPECT_EQ(after.substr(0, 64), DATABASE_HEADER_TEXT);
        EXPECT_EQ(after[64], '\0');
        EXPECT_EQ(after.substr(128, 64), std::string(kOwner) + std::string(64 - strlen(kOwner), '\0'));
        EXPECT_EQ(after.substr(192, 37), myId + std::string(1, '\0'));
        EXPECT_EQ(after.substr(256, 4), std::string(4, '\0'));
        if (c.database.size() > 1024) {
            EXPECT_EQ(after.substr(1024), c.database.substr(1024)) << "records are left as they are";
        } else {
            EXPECT_EQ(after.size(), 1024u);
        }
    }

    std::string myId;
};

TEST_F(ArchiveClaim, TableOfDatabases)
{
    std::string myIdOtherCase = myId;
    for (char& ch : myIdOtherCase)
        ch = static_cast<char>(isupper(ch) ? tolower(ch) : toupper(ch));
    const std::string withRecords = HeaderBytes("Alice", kOtherId, 0) + Records();
    const std::string owner64 = "%s%n" + std::string(60, 'x');
    const ClaimCase cases[] = {
        {"Empty", "", {}, 1, {}, 0, nullptr, Expect::Stamped},
        {"OwnInOtherCase", HeaderBytes(kOwner, myIdOtherCase, 0) + Records(), {}, 1, {}, 0, nullptr,
         Expect::Untouched},
        {"AliceYes", withRecords, {IDYES}, 2, {IDS_ASK_OTHER_ARCHIVE}, IDS_CAPTION_WARNING, "Alice",
         Expect::Untouched},
        {"AliceNo", withRecords, {IDNO}, 1, {IDS_ASK_OTHER_ARCHIVE}, IDS_CAPTION_WARNING, "Alice", Expect::Stamped},
        {"Locked", HeaderBytes("Alice", kOtherId, 1), {}, 2, {IDS_ERR_OTHER_ARCHIVE}, IDS_CAPTION_ERROR, "Alice",
         Expect::Untouched},
        {"NoNameAsk", HeaderBytes("", kOtherId, 0), {IDYES}, 2, {IDS_ASK_UNKNOWN_ARCHIVE}, IDS_CAPTION_WARNING,
         "Unknown", Expect::Untouched},
        {"NoNameLocked", HeaderBytes("", kOtherId, 7), {}, 2, {IDS_ERR_UNKNOWN_ARCHIVE}, IDS_CAPTION_ERROR,
         "Unknown", Expect::Untouched},
        {"Short300", HeaderBytes("Bob", kOtherId, 0, 300), {IDNO}, 1, {IDS_ASK_OTHER_ARCHIVE}, IDS_CAPTION_WARNING,
         "Bob", Expect::Stamped},
        {"Owner64Format", HeaderBytes(owner64, kOtherId, 0), {IDYES}, 2, {IDS_ASK_OTHER_ARCHIVE},
         IDS_CAPTION_WARNING, owner64.c_str(), Expect::Untouched},
        {"OldFormat", Records() + Records() + Records() + Records(), {}, 1, {}, 0, nullptr, Expect::Untouched},
        {"RebuiltHeader", HeaderBytes("", "", 0) + Records(), {IDYES}, 2, {IDS_ASK_UNKNOWN_ARCHIVE},
         IDS_CAPTION_WARNING, "Unknown", Expect::Untouched},
    };
    for (const ClaimCase& c : cases)
        Check(c);
}

TEST_F(ArchiveClaim, RebuiltHeaderAndAUserWithoutIdentifierAreTheSameOwner)
{
    // A value of the wrong length counts as no identifier, as the rebuild's empty field does.
    SetUserIdValue(kOwner, "not-an-identifier");
    myId.clear();
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::string database = HeaderBytes("", "", 0) + Records();
    WriteFileBytes(folder + L"DATABASE.DAT", database);
    AnsweringBoxes boxes;
    EXPECT_EQ(ClaimArchive(Ansi(folder), kOwner), 1);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(ReadFileBytes(folder + L"DATABASE.DAT"), database);
}

TEST_F(ArchiveClaim, MissingDatabaseOrIdentifierIsReported)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    {
        AnsweringBoxes boxes;
        EXPECT_EQ(ClaimArchive(Ansi(folder), kOwner), 1);
        EXPECT_EQ(boxes.TextIds(), std::vector<UINT>{IDS_WARN_CHECK_ARCHIVE});
        EXPECT_EQ(CheckArchiveOwner(Ansi(folder), kOwner), 1);
        EXPECT_EQ(boxes.TextIds(), (std::vector<UINT>{IDS_WARN_CHECK_ARCHIVE, IDS_WARN_CHECK_ARCHIVE}));
        EXPECT_EQ(boxes.shown[0].captionId, unsigned(IDS_CAPTION_WARNING));
    }
    DeleteUserId(kOwner);
    WriteFileBytes(folder + L"DATABASE.DAT", "");
    AnsweringBoxes boxes;
    EXPECT_EQ(ClaimArchive(Ansi(folder), kOwner), 1);
    EXPECT_EQ(boxes.TextIds(), std::vector<UINT>{IDS_WARN_USER_ID});
    const std::string after = ReadFileBytes(folder + L"DATABASE.DAT");
    ASSERT_EQ(after.size(), 1024u);
    EXPECT_EQ(after.substr(192, 64), std::string(64, '\0')) << "stamped without an identifier";
}

TEST_F(ArchiveClaim, CheckArchiveOwnerStampsOnlyAnEmptyDatabase)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    WriteFileBytes(folder + L"DATABASE.DAT", "");
    AnsweringBoxes boxes;
    EXPECT_EQ(CheckArchiveOwner(Ansi(folder), kOwner), 1);
    std::string after = ReadFileBytes(folder + L"DATABASE.DAT");
    ASSERT_EQ(after.size(), 1024u);
    EXPECT_EQ(after.substr(192, 36), myId);

    const std::string other = HeaderBytes("Alice", kOtherId, 0);
    WriteFileBytes(folder + L"DATABASE.DAT", other);
    EXPECT_EQ(CheckArchiveOwner(Ansi(folder), kOwner), 1);
    EXPECT_EQ(ReadFileBytes(folder + L"DATABASE.DAT"), other) << "another owner is asked about only in the wizard";
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
