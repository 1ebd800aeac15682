// The command-line restore of the real Tessarom.exe: files backed up beforehand come back to
// their places ("Restore") or below a folder ("RestoreTo="), byte for byte, without a window or
// a box, and the run's exit code says what went wrong.
#include <gtest/gtest.h>

#include <functional>

#include "ProgramRig.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

struct Original {
    std::wstring path;
    std::string content;
};

class CommandLineRestore : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        WriteConfig(Options("Compression=6\nMaxVersions=3\nBackupFrequency=60\n"));
        // In this order in the database, so the restore meets the Sub folder first.
        originals = {
            {work + L"Sub\\table.bin", SampleContent(300000, 7)},
            {work + L"Sub\\Deep\\empty.txt", ""},
            {work + L"Sub\\Deep\\notes with blanks.txt", SampleContent(70000, 8)},
            {work + L"letter.txt", "Dear Ann,\r\nthank you.\r\n"},
        };
        for (const Original& o : originals)
            WriteOriginal(o.path, o.content);
        std::vector<std::wstring> paths;
        for (const Original& o : originals)
            paths.push_back(o.path);
        BackUp(paths);
    }

    void DeleteOriginals()
    {
        for (const Original& o : originals)
            DeleteFileW(o.path.c_str());
    }

    // Where a restore below a folder puts a file: the folder, the drive letter, the rest of the
    // path.
    static std::wstring Below(const std::wstring& folder, const std::wstring& path)
    {
        return folder + path.substr(0, 1) + path.substr(2);
    }

    // The stored copy of an original's latest version.
    std::wstring StoredCopy(const std::wstring& path)
    {
        enginerig::RawRecord record;
        EXPECT_TRUE(enginerig::LiveRecord(storage, path, &record)) << Narrow(path);
        return enginerig::VersionFile(storage, path, record.slot);
    }

    bool Restored(size_t i) const
    {
        return FileExists(originals[i].path) && ReadFileBytes(originals[i].path) == originals[i].content;
    }

    // Puts a backed-up record of this path first in the database (its one version the letter's,
    // a copy of which lies where the path with its odd folder dropped would find it); the
    // arguments restore below a fresh folder.
    std::wstring WithRefusedRecord(const std::wstring& path)
    {
        enginerig::RawRecord letter;
        EXPECT_TRUE(enginerig::LiveRecord(storage, originals[3].path, &letter));
        enginerig::RawRecord refused = letter;
        refused.path = path;
        refused.identifier = enginerig::Identifier(path);
        refused.slot = 0;
        refused.versions = 1;
        const std::wstring db = storage + L"Database.dat";
        std::string bytes = ReadFileBytes(db);
        bytes.insert(DATABASE_HEADER_SIZE, enginerig::RecordBytes(refused));
        WriteFileBytes(db, bytes);
        CreateDirectoryW((storage + L"X0\\E").c_str(), nullptr);
        CreateDirectoryW((storage + L"X0\\E\\d").c_str(), nullptr);
        CopyFileW(StoredCopy(originals[3].path).c_str(), (storage + L"X0\\E\\d\\x.txt").c_str(), FALSE);
        destination = FreshFolder(kTargetDrive) + L"x";
        return L"/Restore \"/RestoreTo=" + destination + L"\"";
    }
    void CheckRefusedRecordRun()
    {
        const std::wstring folder = destination + L"\\";
        for (const Original& o : originals)
            EXPECT_TRUE(ReadFileBytes(Below(folder, o.path)) == o.content) << Narrow(o.path);
        EXPECT_FALSE(FileExists(folder + L"E\\d\\x.txt"));
        EXPECT_FALSE(FileExists(folder + L"E\\x.txt"));
        EXPECT_FALSE(FileExists(destination.substr(0, destination.rfind(L'\\') + 1) + L"x.txt"));
    }

    std::vector<Original> originals;
    std::wstring destination;  // a case's restore folder
};

// ---- every file back to its place ----

class RestoreSwitch : public CommandLineRestore, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(RestoreSwitch, EveryFileReturnsToItsPlace)
{
    // Gone, changed after the backup (so newer than its copy), and a whole folder gone.
    DeleteFileW(originals[3].path.c_str());
    WriteFileBytes(originals[0].path, "changed since");
    RemoveTree(work + L"Sub\\Deep");

    const ProcessResult r = RunTessarom(GetParam());
    ASSERT_TRUE(r.finished) << "the run ends by itself";
    EXPECT_EQ(r.exitCode, 0u);
    for (size_t i = 0; i < originals.size(); ++i)
        EXPECT_TRUE(Restored(i)) << Narrow(originals[i].path);
}

INSTANTIATE_TEST_SUITE_P(Forms, RestoreSwitch, ::testing::Values(L"/Restore", L"/restore", L"-RESTORE"));

// The program folder of a program in a drive root is that root with its "\".
TEST_F(CommandLineRestore, AProgramInADriveRootFindsItsConfiguration)
{
    const std::wstring root = L"T:\\";
    for (const wchar_t* name : {L"Tessarom.exe", L"Pelandra.exe", L"Tessarom.ini"})
        ASSERT_TRUE(CopyFileW((program + name).c_str(), (root + name).c_str(), FALSE)) << Narrow(name);
    DeleteOriginals();
    const ProcessResult r = RunProgram(root + L"Tessarom.exe", L"/Restore", 120000);
    for (const wchar_t* name : {L"Tessarom.exe", L"Pelandra.exe", L"Tessarom.ini"})
        DeleteFileW((root + name).c_str());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    for (size_t i = 0; i < originals.size(); ++i)
        EXPECT_TRUE(Restored(i)) << Narrow(originals[i].path);
}

// ---- below a folder ----

struct DestinationCase {
    const char* name;
    // The arguments for a destination folder (given without its final "\").
    std::wstring (*arguments)(const std::wstring& folder);
};

void PrintTo(const DestinationCase& c, std::ostream* os)
{
    *os << c.name;
}

class RestoreToFolder : public CommandLineRestore, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(RestoreToFolder, EveryFileLandsBelowTheFolder)
{
    const std::wstring target = FreshFolder(kTargetDrive) + L"My Restore";
    WriteFileBytes(originals[0].path, "changed since");

    const ProcessResult r = RunTessarom(GetParam().arguments(target));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    for (const Original& o : originals) {
        const std::wstring copy = Below(target + L"\\", o.path);
        ASSERT_TRUE(FileExists(copy)) << Narrow(copy);
        EXPECT_TRUE(ReadFileBytes(copy) == o.content) << Narrow(copy);
    }
    EXPECT_EQ(ReadFileBytes(originals[0].path), "changed since") << "the originals stay as they are";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RestoreToFolder,
    ::testing::Values(
        DestinationCase{"AfterRestore", [](const std::wstring& f) { return L"/Restore \"-RestoreTo=" + f + L"\""; }},
        DestinationCase{"BeforeRestoreEndingWithBackslash",
                        [](const std::wstring& f) { return L"\"/restoreto=" + f + L"\\\\\" -restore"; }},
        DestinationCase{"OtherArgumentsIgnored",
                        [](const std::wstring& f) { return L"/Verbose \"/RESTORETO=" + f + L"\" stray /RESTORE"; }}),
    [](const ::testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.name); });

// ---- what the exit code tells ----

struct ExitCase {
    const char* name;
    DWORD exitCode;
    // Prepares the failure (the fixture's files are backed up); returns the arguments.
    std::wstring (*prepare)(CommandLineRestore& t);
    // Checks what the run left; may be none.
    void (*check)(CommandLineRestore& t);
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Flips bytes in the middle of a stored copy, which stays read-only as the storage keeps it.
void Damage(const std::wstring& file)
{
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::string bytes = ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 64u);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    WriteFileBytes(file, bytes);
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
}

const ExitCase kExitCases[] = {
    {"Clean", 0,
     [](CommandLineRestore& t) {
         t.DeleteOriginals();
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) {
         for (size_t i = 0; i < t.originals.size(); ++i)
             EXPECT_TRUE(t.Restored(i));
     }},
    {"DestinationTooLong", 1,
     [](CommandLineRestore&) {
         // 300 characters do not fit the engine's path buffer: refused, not cut.
         return L"/Restore \"/RestoreTo=T:\\" + std::wstring(300, L'd') + L"\"";
     },
     [](CommandLineRestore&) {
         WIN32_FIND_DATAW found;
         HANDLE search = FindFirstFileW(L"T:\\ddd*", &found);
         EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "nothing written below a cut folder";
         if (search != INVALID_HANDLE_VALUE)
             FindClose(search);
     }},
    {"NoTracker", 5001,
     [](CommandLineRestore& t) {
         t.DeleteOriginals();
         SetEnvironmentVariableW(L"TESSAROM_TRACKER", L"off");
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) { EXPECT_FALSE(FileExists(t.originals[3].path)); }},
    {"ConfigurationNotRepaired", 5002,
     [](CommandLineRestore& t) {
         ConfigOptions options;
         options.withLocation = false;
         t.WriteConfig(options);
         // The setup wizard runs and ends with 0, but writes no location.
         t.UseFakePelandra("[Default]\nExitCode=0\n");
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) {
         const std::string log = ReadFileBytes(t.program + L"FakePelandra.log");
         EXPECT_NE(log.find("/WrongBackupLocation"), std::string::npos) << log;
     }},
    {"DatabaseHeaderDamaged", 5004,
     [](CommandLineRestore& t) {
         const std::wstring db = t.storage + L"Database.dat";
         std::string bytes = ReadFileBytes(db);
         bytes.replace(0, 7, "Garbage");
         WriteFileBytes(db, bytes);
         t.DeleteOriginals();
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) {
         EXPECT_FALSE(FileExists(t.originals[3].path)) << "nothing comes from a storage that did not open";
     }},
    {"DatabaseRecordTorn", 5004,
     [](CommandLineRestore& t) {
         // The last record loses its end: the database is corrupted and the engine only logs.
         const std::wstring db = t.storage + L"Database.dat";
         std::string bytes = ReadFileBytes(db);
         bytes.resize(bytes.size() - 9);
         WriteFileBytes(db, bytes);
         return std::wstring(L"/Restore");
     },
     nullptr},
    {"StoredCopyDamaged", 5016,
     [](CommandLineRestore& t) {
         Damage(t.StoredCopy(t.originals[0].path));
         t.DeleteOriginals();
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) {
         EXPECT_FALSE(FileExists(t.originals[0].path)) << "a damaged copy is not restored";
         EXPECT_TRUE(t.Restored(2) && t.Restored(3)) << "the others are";
     }},
    {"StoredCopyMissing", 5016,
     [](CommandLineRestore& t) {
         const std::wstring copy = t.StoredCopy(t.originals[2].path);
         SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
         EXPECT_TRUE(DeleteFileW(copy.c_str()));
         t.DeleteOriginals();
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) { EXPECT_TRUE(t.Restored(0) && t.Restored(3)); }},
    // A write error early in the run gives 5017 although the files after it were restored.
    {"TargetFolderBlocked", 5017,
     [](CommandLineRestore& t) {
         t.DeleteOriginals();
         RemoveTree(t.work + L"Sub");
         WriteFileBytes(t.work + L"Sub", "a file where the folder was");
         return std::wstring(L"/Restore");
     },
     [](CommandLineRestore& t) {
         EXPECT_EQ(ReadFileBytes(t.work + L"Sub"), "a file where the folder was");
         EXPECT_TRUE(t.Restored(3)) << "the file after the failed ones";
     }},
    // A stored path whose place below the folder would not stay below it ("E:\d\ \x.txt" reads
    // as "E:\d\x.txt", "..." as a way up): refused as a file that cannot be written, first in the
    // database, and the run goes on with the others.
    {"TargetOutsideTheFolderBlank", 5017,
     [](CommandLineRestore& t) { return t.WithRefusedRecord(L"E:\\d\\ \\x.txt"); },
     [](CommandLineRestore& t) { t.CheckRefusedRecordRun(); }},
    {"TargetOutsideTheFolderDots", 5017,
     [](CommandLineRestore& t) { return t.WithRefusedRecord(L"E:\\d\\...\\x.txt"); },
     [](CommandLineRestore& t) { t.CheckRefusedRecordRun(); }},
    {"TargetDriveFull", 5017,
     [](CommandLineRestore& t) {
         if (!SmallDriveIsLimited()) {
             ADD_FAILURE() << "F: is not a small drive of its own in this session";
             return std::wstring();
         }
         // A file larger than the whole small drive, restored onto it.
         const std::wstring big = t.work + L"big.bin";
         WriteFileBytes(big, SampleContent(20 * 1024 * 1024, 11));
         t.BackUp({big});
         t.destination = FreshFolder(kSmallDrive) + L"Out";
         return L"/Restore \"/RestoreTo=" + t.destination + L"\"";
     },
     [](CommandLineRestore& t) {
         const std::wstring folder = t.destination + L"\\";
         EXPECT_FALSE(FileExists(t.Below(folder, t.work + L"big.bin"))) << "no cut copy is left";
         EXPECT_TRUE(ReadFileBytes(t.Below(folder, t.originals[3].path)) == t.originals[3].content);
     }},
};

class RestoreExitCode : public CommandLineRestore, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(RestoreExitCode, TheRunEndsWithTheCodeOfWhatFailed)
{
    const ExitCase& c = GetParam();
    const std::wstring args = c.prepare(*this);
    if (HasFailure())
        return;
    const ProcessResult r = RunTessarom(args);
    ASSERT_TRUE(r.finished) << "a command-line restore always ends";
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.check)
        c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreExitCode, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
