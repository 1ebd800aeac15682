// The reference extractor on its own: bench_restore_reference LIST LEVEL, where LIST holds one
// "stored<TAB>target" pair a line (UTF-8) and LEVEL is the compression the copies were stored
// with (0: verbatim). Prints the files, the seconds and the failures.
#include "restore_reference.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

namespace {

std::wstring Widen(const std::string& s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: bench_restore_reference LIST LEVEL\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    std::vector<ReferenceFile> files;
    for (std::string line; std::getline(list, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            files.push_back({Widen(line.substr(0, tab)), Widen(line.substr(tab + 1))});
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const size_t failed = ReferenceExtract(files, _wtoi(argv[2]) != 0);
    QueryPerformanceCounter(&end);
    printf("%zu files in %.3f s, %zu failed\n", files.size(),
           static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart), failed);
    return failed ? 1 : 0;
}
