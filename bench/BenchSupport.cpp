#include "BenchSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cwctype>

namespace benchsupport {

double Now()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

std::string Narrow(const std::wstring& s)
{
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void CreateFolders(const std::wstring& file)
{
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
        CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

bool WriteAll(const std::wstring& path, const std::string& bytes)
{
    CreateFolders(path);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
        if (!WriteFile(file, bytes.data() + done, want, &put, nullptr) || put == 0)
            break;
        done += put;
    }
    CloseHandle(file);
    return done == bytes.size();
}

void RemoveTree(const std::wstring& folder)
{
    const std::wstring base = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((base + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = base + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path + L"\\");
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(base.substr(0, base.size() - 1).c_str());
}

double ProcessCpuSeconds()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The Wine server's user and system time in seconds from its process status file (fields 14
// and 15, in clock ticks of 1/100 s), or -1 without one.
double ServerCpuSeconds(const std::wstring& statFile)
{
    if (statFile.empty())
        return -1;
    const HANDLE file = CreateFileW(statFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    char text[1024] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    const char* close = strrchr(text, ')');  // the name may hold blanks
    if (!close)
        return -1;
    unsigned long long fields[16] = {};
    int field = 3;
    for (const char* p = close + 2; *p && field <= 15; ++field) {
        char* end = nullptr;
        fields[field] = strtoull(p, &end, 10);
        if (end == p) {
            while (*p && *p != ' ')
                ++p;  // the state letter
        } else {
            p = end;
        }
        while (*p == ' ')
            ++p;
    }
    return static_cast<double>(fields[14] + fields[15]) / 100.0;
}

std::wstring ServerStatFile()
{
    wchar_t stat[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TESSAROM_BENCH_SERVER_STAT", stat, MAX_PATH);
    return stat;
}

const char* MetText(bool met) { return met ? "met" : "not met"; }

SIZE_T PrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION info;
    for (BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<BYTE*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            total += info.RegionSize;
        if (static_cast<BYTE*>(info.BaseAddress) + info.RegionSize < at)
            break;
    }
    return total;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

uint32_t Identifier(const std::wstring& path)
{
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(upper.c_str()), static_cast<uInt>(2 * upper.size() + 2)));
}

HWND QuietMessageWindow()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BenchQuietWindow";
    RegisterClassW(&wc);  // a second call finds the class registered
    return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void DrainMessages()
{
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

size_t DrainCounting(UINT message)
{
    size_t count = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        count += message == 0 || m.message == message;
    return count;
}

double PostCost(HWND window, size_t count)
{
    std::vector<double> runs;
    for (int run = 0; run < 3; ++run) {
        const double start = Now();
        for (size_t i = 0; i < count; ++i)
            PostMessageW(window, WM_USER, 0, 0);
        runs.push_back(Now() - start);
        DrainMessages();
    }
    return Median(runs);
}

}  // namespace benchsupport
