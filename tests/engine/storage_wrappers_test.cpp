// The file-system wrappers on real Wine drives, on the NT branch and - in a copy of
// this program that Wine shows Windows 98 - on the ANSI branch.
#include "FileWrappers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace testsupport;

namespace {

// Set by the launcher for the copy that must run as Windows 98.
bool ExpectWindows98()
{
    wchar_t value[8];
    return GetEnvironmentVariableW(L"TESSAROM_EXPECT_WIN98", value, 8) > 0;
}

// A name that survives the ANSI code page, so both branches must find it unchanged.
std::wstring AnsiSafeAccentedName()
{
    const std::wstring name = L"R\u00e9sum\u00e9 \u00e4.txt";
    char ansi[64];
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
    return n > 0 && !lossy ? name : L"Resume a.txt";
}

class FileWrappers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ExpectWindows98()) {
            ASSERT_TRUE(RunningOnWindows9x()) << "the copy was meant to see Windows 98";
        }
        folder_ = FreshFolder(kWorkDrive);
    }
    std::wstring folder_;
};

TEST_F(FileWrappers, FindListsEveryEntryWithNamesAndSizes)
{
    const std::wstring accented = AnsiSafeAccentedName();
    WriteFileBytes(folder_ + accented, "12345");
    WriteFileBytes(folder_ + L"plain.dat", std::string(70000, 'p'));
    CreateDirectoryW((folder_ + L"Sub Folder").c_str(), nullptr);

    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileX((folder_ + L"*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ULONGLONG plainSize = 0, accentedSize = 0;
    DWORD subAttributes = 0;
    do {
        names.insert(found.cFileName);
        if (found.cFileName == std::wstring(L"plain.dat"))
            plainSize = (ULONGLONG(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        if (found.cFileName == accented)
            accentedSize = found.nFileSizeLow;
        if (found.cFileName == std::wstring(L"Sub Folder"))
            subAttributes = found.dwFileAttributes;
        if (RunningOnWindows9x()) {  // converted names always end inside their arrays
            EXPECT_EQ(found.cFileName[MAX_PATH - 1], 0);
            EXPECT_EQ(found.cAlternateFileName[13], 0);
        }
    } while (FindNextFileX(find, &found));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    FindClose(find);

    EXPECT_EQ(names, (std::set<std::wstring>{L".", L"..", accented, L"plain.dat", L"Sub Folder"}));
    EXPECT_EQ(plainSize, 70000u);
    EXPECT_EQ(accentedSize, 5u);
    EXPECT_TRUE(subAttributes & FILE_ATTRIBUTE_DIRECTORY);

    // The times come across as the file system keeps them.
    WIN32_FILE_ATTRIBUTE_DATA direct;
    ASSERT_TRUE(GetFileAttributesExW((folder_ + L"plain.dat").c_str(), GetFileExInfoStandard, &direct));
    find = FindFirstFileX((folder_ + L"plain.dat").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(CompareFileTime(&found.ftLastWriteTime, &direct.ftLastWriteTime), 0);
    EXPECT_EQ(FindFirstFileX((folder_ + L"missing.txt").c_str(), &found), INVALID_HANDLE_VALUE);
}

TEST_F(FileWrappers, CreateAttributesAndDelete)
{
    const std::wstring path = folder_ + AnsiSafeAccentedName();
    EXPECT_EQ(GetFileAttributesX(path.c_str()), INVALID_FILE_ATTRIBUTES);
    HANDLE h = CreateFileX(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    // The sharing mode is passed on: a second writer is refused.
    HANDLE second = CreateFileX(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    // CREATE_NEW on an existing file fails as the system says.
    EXPECT_EQ(CreateFileX(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFileBytes(path), "abc");

    SetFileAttributesX(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesX(path.c_str()), GetFileAttributesW(path.c_str()));
    SetFileAttributesX(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileX(path.c_str());
    EXPECT_FALSE(FileExists(path));
    DeleteFileX(path.c_str());  // a missing file: nothing happens
}

TEST_F(FileWrappers, FoldersAreCreatedAndRemovedOnlyWhenEmpty)
{
    const std::wstring sub = folder_ + L"Outer";
    const std::wstring inner = sub + L"\\Inner";
    CreateDirectoryX(sub.c_str());
    CreateDirectoryX(inner.c_str());
    CreateDirectoryX(inner.c_str());  // existing: ignored
    ASSERT_TRUE(GetFileAttributesX(inner.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(RemoveDirectoryX(sub.c_str()));
    EXPECT_TRUE(RemoveDirectoryX(inner.c_str()));
    EXPECT_TRUE(RemoveDirectoryX(sub.c_str()));
    EXPECT_EQ(GetFileAttributesX(sub.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(RemoveDirectoryX(sub.c_str()));
}

TEST_F(FileWrappers, MoveKeepsAReadOnlyFileReadOnly)
{
    const std::wstring from = folder_ + L"stored.bin";
    const std::wstring to = folder_ + L"moved.bin";
    WriteFileBytes(from, "stored copy");
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    SetFileAttributesW(from.c_str(), attributes);
    const DWORD before = GetFileAttributesW(from.c_str());  // what the file system keeps (hidden may be lost)
    ASSERT_TRUE(before & FILE_ATTRIBUTE_READONLY);

    EXPECT_TRUE(MoveFileX(from.c_str(), to.c_str()));
    EXPECT_FALSE(FileExists(from));
    EXPECT_EQ(GetFileAttributesW(to.c_str()), before);
    EXPECT_EQ(ReadFileBytes(to), "stored copy");

    // A move that fails (the target exists) leaves the source as read-only as before.
    WriteFileBytes(from, "second");
    SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(MoveFileX(from.c_str(), to.c_str()));
    EXPECT_TRUE(GetFileAttributesW(from.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(ReadFileBytes(to), "stored copy");

    // A missing source fails without touching anything.
    EXPECT_FALSE(MoveFileX((folder_ + L"none.bin").c_str(), (folder_ + L"other.bin").c_str()));
    EXPECT_FALSE(FileExists(folder_ + L"other.bin"));
}

TEST_F(FileWrappers, StoredCopyAttributesKeepTheLowBitsAndAddReadOnly)
{
    struct Case {
        DWORD original;
        uint8_t stored;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 0x01},
        {FILE_ATTRIBUTE_ARCHIVE, 0x21},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0x07},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_COMPRESSED, 0x21},
        {0xFFFFFFFF, 0x3F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredCopyAttributes(c.original), c.stored) << std::hex << c.original;
}

// Only the ANSI branch cuts paths: 259 bytes of the ANSI code page and a zero.
TEST_F(FileWrappers, OnlyTheAnsiBranchCutsLongPaths)
{
    const std::wstring a = folder_ + std::wstring(100, L'a');
    const std::wstring b = a + L"\\" + std::wstring(100, L'b');
    const std::wstring path = b + L"\\" + std::wstring(100, L'c');
    ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(CreateDirectoryW(a.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(b.c_str(), nullptr));
    HANDLE h = CreateFileX(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    const std::wstring cut = path.substr(0, MAX_PATH - 1);
    if (RunningOnWindows9x()) {
        EXPECT_FALSE(FileExists(path));
        EXPECT_TRUE(FileExists(cut));
        EXPECT_NE(GetFileAttributesX(path.c_str()), INVALID_FILE_ATTRIBUTES);  // finds the cut path again
    } else {
        EXPECT_TRUE(FileExists(path));
        EXPECT_FALSE(FileExists(cut));
    }
}

// Runs this whole suite again in a copy of the program that Wine shows Windows 98.
TEST(FileWrappersWindows98, SuitePassesOnTheAnsiBranch)
{
    if (RunningOnWindows9x()) GTEST_SKIP() << "already the Windows 98 copy";
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring exeName = L"storage_win98_copy.exe";
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring copy = InstallProgram(self, folder, exeName);
    SetProgramWindowsVersion(exeName, L"win98");
    SetEnvironmentVariableW(L"TESSAROM_EXPECT_WIN98", L"1");
    ProcessResult r = RunProgram(copy, L"--gtest_filter=FileWrappers.*", 120000, TestProgramFolder());
    SetEnvironmentVariableW(L"TESSAROM_EXPECT_WIN98", nullptr);
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u) << "the FileWrappers suite failed on the Windows 98 branch (see its output above)";
}

}  // namespace
