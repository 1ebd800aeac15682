// The backup reference alone: bench_backup_reference TARGET LEVEL FILE...
// Prints files/s and MB/s. Run with tools/wine-session.sh BUILD wine 'B:\bench\bench_backup_reference.exe' ...
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backup_reference.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: bench_backup_reference TARGET LEVEL FILE...\n");
        return 2;
    }
    std::wstring target = argv[1];
    if (target.back() != L'\\')
        target += L'\\';
    const int level = _wtoi(argv[2]);
    std::vector<std::wstring> files(argv + 3, argv + argc);
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    uint64_t bytes = 0;
    const bool ok = ReferenceBackup(files, target, level, &bytes);
    QueryPerformanceCounter(&end);
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    printf("%zu files, %.1f MB in %.3f s: %.1f files/s, %.1f MB/s%s\n", files.size(), bytes / 1048576.0, seconds,
           files.size() / seconds, bytes / 1048576.0 / seconds, ok ? "" : " (failures)");
    return ok ? 0 : 1;
}
