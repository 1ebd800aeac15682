// How fast the include decision runs on the driver-report thread: IsFileIncluded over real paths
// against a configuration of about 100 patterns, and one pathological pattern with many stars
// against a long path that it does not match.
//
//   bench_include.exe FOLDER...   walks the folders (e.g. B:\bench-usr, a link to /usr in the
//                                 build folder) for up to 100,000 file paths
//   bench_include.exe @LIST       takes the paths from a text file, one a line
#include "BackupSettings.h"

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kPathsWanted = 100000;

void Walk(const std::wstring& folder, int depth, std::vector<std::wstring>& paths)
{
    if (depth > 24 || paths.size() >= kPathsWanted)
        return;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = folder + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                Walk(path, depth + 1, paths);
        } else {
            paths.push_back(path);
        }
    } while (paths.size() < kPathsWanted && FindNextFileW(h, &fd));
    FindClose(h);
}

void ReadList(const char* file, std::vector<std::wstring>& paths)
{
    FILE* f = fopen(file, "rb");
    if (!f)
        return;
    char line[2048];
    while (paths.size() < kPathsWanted && fgets(line, sizeof(line), f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.empty())
            continue;
        wchar_t wide[2048];
        int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, wide, 2048);
        if (n > 0)
            paths.emplace_back(wide);
    }
    fclose(f);
}

// A name without an extension is tested with "." appended, as the callers do.
void AppendDotWithoutExtension(std::wstring& path)
{
    size_t name = path.find_last_of(L'\\');
    if (path.find(L'.', name == std::wstring::npos ? 0 : name) == std::wstring::npos)
        path += L'.';
}

std::string Section(const char* name, const std::vector<std::string>& entries)
{
    std::string s = std::string("[") + name + "]\r\nNumberOfExtensions=" + std::to_string(entries.size()) + "\r\n";
    for (size_t i = 0; i < entries.size(); ++i)
        s += "Extension" + std::to_string(i + 1) + "=" + entries[i] + "\r\n";
    return s;
}

// About 100 patterns as a setup with several categories of exclusions would have them.
std::string BenchConfiguration(const std::string& root)
{
    std::vector<std::string> include = {root + "\\*", "C:\\*", "D:\\Work\\*", root + "\\share\\doc\\README.TXT"};
    for (const char* ext : {"DOC", "XLS", "PPT", "TXT", "RTF", "HTM", "HTML", "PDF", "MDB", "PST", "DBF", "CPP",
                            "H", "C", "JAVA", "PY", "XML", "JSON", "CSV", "INI", "BMP", "JPG", "PNG", "GIF"})
        include.push_back(std::string("*.") + ext);
    std::vector<std::string> exclude;
    for (const char* ext : {"TMP", "BAK", "SWP", "~*", "$$$", "OBJ", "PCH", "ILK", "PDB", "SBR", "IDB", "RES",
                            "LOG", "OLD", "CHK", "GID", "FTS", "CNT", "DMP", "PYC", "O", "A", "SO", "MO", "GZ",
                            "XZ", "BZ2", "ZIP", "CAB", "MSI", "ISO", "WAV", "MP3", "AVI", "MPG", "MOV"})
        exclude.push_back(std::string("*.") + ext);
    for (const char* folder : {"TEMP", "TMP", "CACHE", "RECYCLED", "RECYCLER", "TEMPORARY INTERNET FILES",
                               "COOKIES", "HISTORY", "LOCALE", "MAN", "ICONS", "ZONEINFO", "TERMINFO", "I18N",
                               "PERL5", "PYTHON3", "GCC", "X86_64-LINUX-GNU", "INCLUDE\\LINUX", "FONTS"})
        exclude.push_back(std::string("*\\") + folder + "\\*");
    exclude.push_back("C:\\WINDOWS\\*");
    exclude.push_back("C:\\PROGRAM FILES\\*");
    std::vector<std::string> never = {"*\\PAGEFILE.SYS", "*\\WIN386.SWP", "*\\HIBERFIL.SYS",
                                      "*\\DATABASE.DAT", "*\\SPINNING.TMP", "S:\\Store\\*",
                                      "*\\NTUSER.DAT", "*\\USRCLASS.DAT"};
    printf("patterns: %zu include, %zu exclude, %zu never\n", include.size(), exclude.size(), never.size());
    return Section("BackupExtensions", include) + Section("ExcludeExtensions", exclude) +
           Section("AlwaysExcludeFiles", never);
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    setlocale(LC_ALL, "");  // as the main program does at start-up
    std::vector<std::wstring> paths;
    std::string root = "B:\\bench-usr";
    for (int i = 1; i < argc && paths.size() < kPathsWanted; ++i) {
        std::wstring arg = argv[i];
        if (arg[0] == L'@') {
            char file[MAX_PATH];
            WideCharToMultiByte(CP_ACP, 0, arg.c_str() + 1, -1, file, MAX_PATH, nullptr, nullptr);
            ReadList(file, paths);
        } else {
            while (arg.size() > 3 && arg.back() == L'\\')
                arg.pop_back();
            if (i == 1) {
                char a[MAX_PATH];
                WideCharToMultiByte(CP_ACP, 0, arg.c_str(), -1, a, MAX_PATH, nullptr, nullptr);
                root = a;
            }
            Walk(arg, 0, paths);
        }
    }
    if (paths.empty()) {
        fprintf(stderr, "usage: bench_include FOLDER... | @LISTFILE  (no file paths found)\n");
        return 2;
    }
    for (std::wstring& p : paths)
        AppendDotWithoutExtension(p);
    size_t distinct = paths.size();
    for (size_t i = 0; paths.size() < kPathsWanted; ++i)
        paths.push_back(paths[i]);
    printf("paths: %zu (%zu distinct)\n", paths.size(), distinct);

    // The configuration file beside the bench program.
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string folder(exe);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    std::string ini = folder + "bench_include.ini";
    std::string text = BenchConfiguration(root);
    HANDLE f = CreateFileA(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);

    CBackupSettings settings;
    snprintf(settings.ConfigFilePath, MAX_PATH, "%s", ini.c_str());
    for (int list = 0; list < PATTERN_LIST_COUNT; ++list) {
        if (settings.ReadExtensionList(list) != 0) {
            fprintf(stderr, "cannot read list %d from %s\n", list, ini.c_str());
            return 1;
        }
    }

    double best = 1e30;
    size_t included = 0;
    for (int round = 0; round < 5; ++round) {
        LARGE_INTEGER t0, t1;
        size_t n = 0;
        QueryPerformanceCounter(&t0);
        for (const std::wstring& p : paths)
            n += settings.IsFileIncluded(p.c_str(), 0);
        QueryPerformanceCounter(&t1);
        double s = Seconds(t0, t1);
        if (s < best)
            best = s;
        included = n;
    }
    printf("IsFileIncluded: %zu paths in %.1f ms (best of 5): %.0f paths/s, %zu included\n", paths.size(),
           best * 1000, static_cast<double>(paths.size()) / best, included);

    // The share of the list mutex: a wait and a release per test (a kernel object; under Wine
    // each is a round trip to the wine server).
    {
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        for (size_t i = 0; i < paths.size(); ++i) {
            WaitForSingleObject(settings.ListMutex, INFINITE);
            ReleaseMutex(settings.ListMutex);
        }
        QueryPerformanceCounter(&t1);
        double s = Seconds(t0, t1);
        printf("of which the list mutex: %.2f us per test; the decision alone: %.0f paths/s\n",
               s * 1e6 / static_cast<double>(paths.size()),
               best > s ? static_cast<double>(paths.size()) / (best - s) : 0.0);
    }

    // Many stars against a path that has the letter of every star but not the final one.
    std::wstring longPath = L"C:\\";
    while (longPath.size() < 250)
        longPath += (longPath.size() % 20 == 0) ? L'\\' : L'a';
    const wchar_t* pattern = L"*a*a*a*a*a*a*b";
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    int once = CBackupSettings::MatchPattern(longPath.c_str(), pattern);
    QueryPerformanceCounter(&t1);
    double single = Seconds(t0, t1);
    const int repeats = 10000;
    int sum = 0;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < repeats; ++i)
        sum += CBackupSettings::MatchPattern(longPath.c_str(), pattern);
    QueryPerformanceCounter(&t1);
    printf("MatchPattern(\"%ls\") on a %zu-character path: result %d, first call %.1f us, mean %.2f us over %d\n",
           pattern, longPath.size(), once, single * 1e6, Seconds(t0, t1) * 1e6 / repeats, repeats);
    return sum == 0 ? 0 : 1;
}
