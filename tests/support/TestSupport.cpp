#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

// Test programs share one folder, and their tests reuse folder names from run to run: a change
// tracker in a test process keeps no record or journal of its own unless the test asks for one.
// Programs a test starts inherit the setting; the fixtures of the real program point it at the
// program folder they make.
[[maybe_unused]] const bool kTrackerRecordOff = [] {
    if (GetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", nullptr, 0) == 0)
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");
    return true;
}();

}  // namespace

DWORD SessionDriveSerial(wchar_t drive)
{
    // Must match the serials that tools/wine-session.sh writes into each drive's root.
    if (drive == kBuildDrive) return 0;
    return 0x7E550000u + static_cast<DWORD>(towupper(drive));
}

bool SmallDriveIsLimited()
{
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW(L"F:\\", nullptr, &total, nullptr)) return false;
    return total.QuadPart <= 64ull * 1024 * 1024;
}

std::wstring WindowClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring WindowTextOf(HWND window)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
    return text;
}

std::wstring Widen(const std::string& s)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& s)
{
    if (s.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

static std::wstring CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!info) return L"NoTest";
    std::wstring name = Widen(std::string(info->test_suite_name()) + "." + info->name());
    for (wchar_t& c : name)
        if (wcschr(L"\\/:*?\"<>|", c)) c = L'_';
    return name;
}

bool RemoveTree(const std::wstring& folder)
{
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((base + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = base + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(folder.c_str());
    return GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::wstring FreshFolder(wchar_t drive, const std::wstring& name)
{
    std::wstring folder = std::wstring(1, drive) + L":\\" + (name.empty() ? CurrentTestName() : name);
    RemoveTree(folder);
    // Create every level, so a name with backslashes gives nested folders.
    for (size_t pos = 3; pos != std::wstring::npos; pos = folder.find(L'\\', pos + 1)) {
        CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << Narrow(folder);
    return folder + L"\\";
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create " << Narrow(path) << " error " << GetLastError();
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(ok && written == bytes.size()) << "cannot write " << Narrow(path);
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << Narrow(path) << " error " << GetLastError();
        return out;
    }
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::wstring& path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteIni(const std::wstring& path, const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    WriteFileBytes(path, out);
}

std::wstring TestProgramFolder()
{
    wchar_t buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
    std::wstring p(buf, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring FixturePath(const std::wstring& exeName)
{
    return TestProgramFolder() + L"fixtures\\" + exeName;
}

std::wstring ProductPath(const std::wstring& fileName)
{
    std::wstring tests = TestProgramFolder();              // ...\tests\ of the build folder
    std::wstring build = tests.substr(0, tests.find_last_of(L'\\', tests.size() - 2) + 1);
    return build + L"program\\" + fileName;
}

std::wstring InstallProgram(const std::wstring& exePath, const std::wstring& programFolder,
                            const std::wstring& asName)
{
    std::wstring folder = programFolder;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    std::wstring name = asName.empty() ? exePath.substr(exePath.find_last_of(L'\\') + 1) : asName;
    std::wstring target = folder + name;
    EXPECT_TRUE(CopyFileW(exePath.c_str(), target.c_str(), FALSE))
        << "cannot copy " << Narrow(exePath) << " to " << Narrow(target) << " error " << GetLastError();
    return target;
}

ProcessResult RunProgram(const std::wstring& exePath, const std::wstring& args, DWORD timeoutMs,
                         const std::wstring& workingFolder)
{
    ProcessResult r;
    std::wstring cmd = L"\"" + exePath + L"\"";
    if (!args.empty()) cmd += L" " + args;
    std::vector<wchar_t> line(cmd.begin(), cmd.end());
    line.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Under a busy wineserver a start now and then fails for no reason of the program's; a
    // second try tells such a hiccup from a program that cannot start.
    for (int attempt = 0; attempt < 3 && !r.started; ++attempt) {
        if (attempt > 0) Sleep(250);
        r.started = CreateProcessW(exePath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi);
        if (!r.started) r.startError = GetLastError();
    }
    if (!r.started) return r;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        r.finished = true;
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

void SetProgramWindowsVersion(const std::wstring& exeName, const std::wstring& version)
{
    std::wstring key = L"Software\\Wine\\AppDefaults\\" + exeName;
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
}

}  // namespace testsupport
