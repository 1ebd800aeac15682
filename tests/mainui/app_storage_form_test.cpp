// The real Tessarom.exe keeps the storage in the form its configuration names: a change of
// Compression and MaxVersions made in "Tessarom.ini" while the program did not run is applied
// to every stored version at the next start, and "Tessarom parameters" applies a change made
// while it runs, asking first where the Parts of the change need the user's word.
#include <gtest/gtest.h>

#include <cstring>

#include "DatabaseHeader.h"
#include "StoredCopyForm.h"
#include "EngineRig.h"
#include "ProgramRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

const std::wstring kRecompressQuestion =
    L"You changed the compression level. All new files will be compressed using this new setting.\n\n"
    L"Do you want to update all files in backup to match the new setting?";
const std::wstring kMoveQuestion =
    L"You have changed the location of the backup storage. Do you want to move your current backup storage to "
    L"the new location?\n\nIf you want to open a new backup storage located the the new location press No. In "
    L"this case you MUST supply all parameters of the new backup storage. If the parameters do not match the "
    L"new storage, you may loose some of your existing backup files.";


// The form noted in the storage's database header: ring size and level, or 0 and -1.
std::pair<uint32_t, int> NotedForm(const std::wstring& storage)
{
    // Read quietly: while a move runs the file may not be there yet.
    HANDLE file = CreateFileW((storage + L"Database.dat").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {0, -1};
    StorageFormNote note{};
    DWORD got = 0;
    const bool read = SetFilePointer(file, STORAGE_FORM_OFFSET, nullptr, FILE_BEGIN) == STORAGE_FORM_OFFSET &&
                      ReadFile(file, &note, sizeof note, &got, nullptr) && got == sizeof note;
    CloseHandle(file);
    if (!read)
        return {0, -1};
    if (memcmp(note.magic, STORAGE_FORM_MAGIC, 4) != 0)
        return {0, -1};
    return {note.maxVersions, static_cast<int>(note.compression)};
}

class StorageFormTest : public AppTest {
public:
    static bool QuestionShown(RunningProgram& run)
    {
        return FindMessageBox(run.ProcessId(), kRecompressQuestion) || FindMessageBox(run.ProcessId(), kMoveQuestion);
    }
    // Backs each file up `versions` times, each time with new content and a later time.
    void BackUpVersions(const std::vector<std::wstring>& paths, uint32_t versions)
    {
        contents.assign(paths.size(), {});
        for (uint32_t v = 0; v < versions; ++v) {
            for (size_t i = 0; i < paths.size(); ++i) {
                const std::string content = SampleContent(4000 + 25000 * v + 777 * i, 100 * static_cast<uint32_t>(i) + v);
                WriteOriginal(paths[i], content);
                ULARGE_INTEGER time;
                time.QuadPart = 0x01D9000000000000ull + (v + 1) * 600ull * 10000000ull;
                FILETIME stamp{time.LowPart, time.HighPart};
                HANDLE file = CreateFileW(paths[i].c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
                SetFileTime(file, &stamp, &stamp, &stamp);
                CloseHandle(file);
                contents[i].insert(contents[i].begin(), content);  // index 0 the latest
            }
            BackUp(paths);
        }
    }
    // Every version of the record in its slot of a ring of `ring`, in the form of the level.
    void ExpectVersions(const std::wstring& path, const std::vector<std::string>& expected, uint32_t ring, int level)
    {
        SCOPED_TRACE(Narrow(path));
        enginerig::RawRecord record;
        ASSERT_TRUE(enginerig::LiveRecord(storage, path, &record));
        const uint32_t kept = std::min<uint32_t>(static_cast<uint32_t>(expected.size()), ring);
        EXPECT_EQ(record.versions, kept);
        EXPECT_LT(record.slot, ring);
        EXPECT_EQ(record.flags & RF_COMPRESSED, level ? RF_COMPRESSED : 0);
        EXPECT_EQ(record.flags & RF_CORRUPTED, 0);
        for (uint32_t k = 0; k < kept; ++k) {
            bool trailer = false;
            const std::string content =
                StoredCopyContent(ReadFileBytes(enginerig::VersionFile(storage, path, (record.slot + ring - k) % ring)), &trailer);
            EXPECT_TRUE(content == expected[k]) << "version " << k << " differs";
            EXPECT_EQ(trailer, level != 0) << "version " << k;
        }
        for (uint32_t slot = ring; slot < 8; ++slot)
            EXPECT_FALSE(FileExists(enginerig::VersionFile(storage, path, slot))) << "slot " << slot;
    }
    void SetGeneral(const char* key, const std::string& value)
    {
        WritePrivateProfileStringA("General", key, value.c_str(), Narrow(program + L"Tessarom.ini").c_str());
    }
    // Waits until the storage notes this form.
    bool NotesForm(uint32_t ring, int level, DWORD timeoutMs = 60000)
    {
        return enginerig::WaitUntil([&] { return NotedForm(storage) == std::make_pair(ring, level); }, timeoutMs);
    }
    // "Tessarom parameters" to the program's frame, as the setup wizard broadcasts it.
    static void Broadcast(HWND frame)
    {
        PostMessageW(frame, RegisterWindowMessageW(L"Tessarom parameters"), 0, 0);
    }

    std::vector<std::vector<std::string>> contents;
};

TEST_F(StorageFormTest, AChangeMadeWhileTheProgramDidNotRunIsAppliedAtTheNextStart)
{
    WriteConfig(Options("Compression=0\nMaxVersions=5\nTimeWindow=0\nBackupFrequency=60\n"));
    const std::vector<std::wstring> paths = {work + L"a.doc", work + L"Sub\\b.bin"};
    BackUpVersions(paths, 5);
    ASSERT_EQ(NotedForm(storage), std::make_pair(5u, 0));
    {
        RunningProgram run(tessarom, L"");
        ASSERT_NE(run.WaitForInstanceWindow(), nullptr);
        ASSERT_TRUE(run.Exit());
    }
    ExpectVersions(paths[0], contents[0], 5, 0);

    // Edited by hand between the two runs.
    SetGeneral("Compression", "6");
    SetGeneral("MaxVersions", "3");
    {
        RunningProgram run(tessarom, L"");
        ASSERT_NE(run.WaitForInstanceWindow(), nullptr);
        EXPECT_TRUE(NotesForm(3, 6));
        ASSERT_TRUE(run.Exit());
    }
    for (size_t i = 0; i < paths.size(); ++i)
        ExpectVersions(paths[i], contents[i], 3, 6);

    // The program restores from the converted store, byte for byte.
    const std::wstring target = FreshFolder(kTargetDrive);
    const ProcessResult r = RunTessarom(L"/Restore \"/RestoreTo=" + target.substr(0, target.size() - 1) + L"\"");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(ReadFileBytes(target + paths[i].substr(0, 1) + paths[i].substr(2)) == contents[i][0])
            << Narrow(paths[i]);
}

TEST_F(StorageFormTest, TheBroadcastAppliesTheChangeAfterItsQuestions)
{
    WriteConfig(Options("Compression=6\nMaxVersions=3\nTimeWindow=0\nBackupFrequency=60\n"));
    const std::vector<std::wstring> paths = {work + L"a.doc"};
    BackUpVersions(paths, 3);
    RunningProgram run(tessarom, L"");
    HWND frame = run.WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);

    // 6 to 9 asks whether to re-store; Yes re-stores (the versions stay streams with trailers).
    SetGeneral("Compression", "9");
    Broadcast(frame);
    HWND box = run.WaitForMessageBox(kRecompressQuestion, 30000);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    EXPECT_TRUE(NotesForm(3, 9));
    ExpectVersions(paths[0], contents[0], 3, 9);

    // 9 to 0 asks nothing and stores every version verbatim.
    SetGeneral("Compression", "0");
    Broadcast(frame);
    EXPECT_TRUE(NotesForm(3, 0));
    EXPECT_FALSE(QuestionShown(run));
    ExpectVersions(paths[0], contents[0], 3, 0);

    // 0 to 6 asks nothing either, and every version then has its trailer.
    SetGeneral("Compression", "6");
    Broadcast(frame);
    EXPECT_TRUE(NotesForm(3, 6));
    EXPECT_FALSE(QuestionShown(run));
    ExpectVersions(paths[0], contents[0], 3, 6);

    // A new location asks whether to move the storage; Yes carries it there.
    const std::wstring old = storage;
    const std::wstring place = FreshFolder(kTargetDrive, L"Moved");
    SetGeneral("BackupLocation", Narrow(place.substr(0, place.size() - 1)));
    Broadcast(frame);
    box = run.WaitForMessageBox(kMoveQuestion, 30000);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
    // The move ends with the emptied slot folders of the old place removed.
    EXPECT_TRUE(enginerig::WaitUntil(
        [&] {
            for (const wchar_t* slot : {L"X0", L"X1", L"X2"})
                if (GetFileAttributesW((old + slot).c_str()) != INVALID_FILE_ATTRIBUTES)
                    return false;
            return true;
        },
        60000));
    storage = place;
    EXPECT_TRUE(NotesForm(3, 6));
    ExpectVersions(paths[0], contents[0], 3, 6);
    EXPECT_FALSE(FileExists(old + L"Database.dat"));

    // Another new location, No: the storage found there is opened, the moved one stays.
    const std::wstring found = FreshFolder(kTargetDrive, L"Found");
    std::string header(DATABASE_HEADER_SIZE, '\0');
    memcpy(header.data(), DATABASE_HEADER_TEXT, 64);
    WriteFileBytes(found + L"Database.dat", header);
    SetGeneral("BackupLocation", Narrow(found.substr(0, found.size() - 1)));
    Broadcast(frame);
    box = run.WaitForMessageBox(kMoveQuestion, 30000);
    ASSERT_NE(box, nullptr);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    storage = found;
    EXPECT_TRUE(NotesForm(3, 6)) << "the storage found there is noted with the form the program now uses";
    EXPECT_TRUE(FileExists(place + L"Database.dat"));
    ASSERT_TRUE(run.Exit());
    storage = place;
    ExpectVersions(paths[0], contents[0], 3, 6);
}

TEST_F(StorageFormTest, InLoggingTheChangeWaitsForResume)
{
    WriteConfig(Options("Compression=0\nMaxVersions=5\nTimeWindow=0\nBackupFrequency=60\n"));
    const std::vector<std::wstring> paths = {work + L"a.doc"};
    BackUpVersions(paths, 4);
    RunningProgram run(tessarom, L"");
    HWND frame = run.WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_COMMAND, kLoggingOnly, 0);
    Sleep(2000);
    SetGeneral("Compression", "6");
    SetGeneral("MaxVersions", "3");
    Broadcast(frame);
    // The broadcast brings the engine back to Active; the change follows there, unasked.
    EXPECT_TRUE(NotesForm(3, 6));
    EXPECT_FALSE(QuestionShown(run));
    ASSERT_TRUE(run.Exit());
    ExpectVersions(paths[0], contents[0], 3, 6);
}

}  // namespace
