// The test session itself: drive letters, their types and serials, the small drive, read-only
// behaviour and full exit codes. Later tests rely on every one of these.
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct DriveCase {
    wchar_t letter;
    UINT type;
};

TEST(TestSession, DrivesHaveTheirTypesAndSerials)
{
    const DriveCase cases[] = {
        {kWorkDrive, DRIVE_FIXED},   {kStorageDrive, DRIVE_FIXED}, {kTargetDrive, DRIVE_FIXED},
        {kSmallDrive, DRIVE_FIXED},  {kCdromDrive, DRIVE_CDROM},   {kNetworkDrive, DRIVE_REMOTE},
    };
    for (const DriveCase& c : cases) {
        std::wstring root = std::wstring(1, c.letter) + L":\\";
        EXPECT_EQ(GetDriveTypeW(root.c_str()), c.type) << Narrow(root);
        DWORD serial = 0;
        ASSERT_TRUE(GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
            << Narrow(root);
        EXPECT_EQ(serial, SessionDriveSerial(c.letter)) << Narrow(root);
    }
    // The Linux root is not reachable: tests cannot touch files outside their drives.
    EXPECT_EQ(GetDriveTypeW(L"Z:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

TEST(TestSession, FreshFolderIsEmptyAndPrivate)
{
    std::wstring a = FreshFolder(kWorkDrive);
    WriteFileBytes(a + L"x.txt", "left over");
    std::wstring again = FreshFolder(kWorkDrive);
    EXPECT_EQ(a, again);
    EXPECT_FALSE(FileExists(again + L"x.txt"));
    EXPECT_NE(FreshFolder(kWorkDrive, L"Other\\Nested"), a);
    EXPECT_TRUE(RemoveTree(L"W:\\Other"));
}

TEST(TestSession, SmallDriveRunsOutOfSpace)
{
    if (!SmallDriveIsLimited()) GTEST_SKIP() << "the session could not mount a small drive";
    std::wstring folder = FreshFolder(kSmallDrive);
    HANDLE h = CreateFileW((folder + L"fill.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::string chunk(1 << 20, 'x');
    // Wine first answers a write that does not fit with a short count, then fails the next one.
    DWORD written = 0, error = 0;
    bool shortWrite = false;
    for (int i = 0; i < 64; ++i) {
        if (!WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr)) {
            error = GetLastError();
            break;
        }
        shortWrite = shortWrite || written != chunk.size();
    }
    EXPECT_TRUE(shortWrite);
    CloseHandle(h);
    DeleteFileW((folder + L"fill.bin").c_str());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL));
}

TEST(TestSession, ReadOnlyFilesRefuseWrites)
{
    std::wstring folder = FreshFolder(kStorageDrive);
    std::wstring file = folder + L"ro.txt";
    WriteFileBytes(file, "stored");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(ReadFileBytes(file), "stored");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(TestSession, ExitCodesArriveWhole)
{
    std::wstring folder = FreshFolder(kWorkDrive);
    std::wstring exe = InstallProgram(FixturePath(L"fixture_exitcode.exe"), folder, L"Probe.exe");
    const DWORD codes[] = {0, 1, 256, 5001, 0x7FFFFFFF};
    for (DWORD code : codes) {
        ProcessResult r = RunProgram(exe, std::to_wstring(code) + L" \"" + folder + L"cmd.txt\"");
        ASSERT_TRUE(r.started);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, code);
    }
    std::string cmd = ReadFileBytes(folder + L"cmd.txt");
    std::wstring line(reinterpret_cast<const wchar_t*>(cmd.data()), cmd.size() / sizeof(wchar_t));
    EXPECT_EQ(line, L"\"" + exe + L"\" 2147483647 \"" + folder + L"cmd.txt\"");
    EXPECT_FALSE(RunProgram(folder + L"Missing.exe", L"").started);
}

TEST(TestSession, IniFixturesReadThroughProfileCalls)
{
    std::wstring folder = FreshFolder(kWorkDrive);
    WriteIni(folder + L"Test.ini", "[General]\nBackupLocation=S:\\Store\nMaxVersions=7\n");
    char buf[260];
    std::string ini = Narrow(folder + L"Test.ini");
    GetPrivateProfileStringA("general", "backuplocation", "Erunda", buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, "S:\\Store");
    EXPECT_EQ(GetPrivateProfileIntA("General", "MaxVersions", 5, ini.c_str()), 7u);
}

}  // namespace
