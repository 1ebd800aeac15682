// Figures of the whole-file rewrites of the database:
//   bench_rewrite rebuild [files...]   a storage of that many files (default 10000 and 100000)
//                                      with 2 versions each (small compressed copies, MaxVersions
//                                      5) on S:, rebuilt by the engine, against a walker of our
//                                      own that lists the same slot folders and reads every
//                                      stored copy once: time per 100,000 files and the ratio
//                                      (target <= 2x), and the per-file time of the largest
//                                      storage against the smallest (target <= 1.2x)
//   bench_rewrite compact [records]    a Database.dat of that many records (default 1,000,000), a
//                                      third of them freed, compacted, against LoadIndex of the
//                                      same file (target <= 4x)
// Run with tools/wine-session.sh BUILD wine 'B:\bench\bench_rewrite.exe' ...
#include "BenchSupport.h"
#include "BackupEngine.h"
#include "StoredCopyForm.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kRing = 5;
constexpr int kLevel = 6;

const char* Verdict(double value, double target)
{
    return value <= target ? "met" : "not met";
}

// One record's bytes for a path, with its identifier.
void AppendRecord(std::string& out, const std::wstring& path, uint32_t n, uint16_t flags)
{
    const size_t at = out.size();
    out.resize(at + 64 + 2 * path.size());
    char* r = &out[at];
    const uint32_t id = Identifier(path);
    memcpy(r, &id, 4);
    const uint64_t time = 0x01D9000000000000ull + n;
    memcpy(r + 4, &time, 8);
    memcpy(r + 12, &time, 8);
    const uint32_t versions = 1 + n % 5, kb = 1 + n % 300;
    memcpy(r + 28, &versions, 4);
    memcpy(r + 32, &kb, 4);
    memcpy(r + 36, &flags, 2);
    r[38] = 0x21;
    r[39] = 2;
    const uint16_t length = static_cast<uint16_t>(path.size());
    memcpy(r + 60, &length, 2);
    memcpy(r + 62, path.data(), 2 * path.size());
}

bool OpenEngineDatabase(CBackupEngine& engine, const std::wstring& file)
{
    engine.DatabaseFile = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return engine.DatabaseFile != INVALID_HANDLE_VALUE;
}

int BenchCompact(DWORD records)
{
    const std::wstring folder = L"S:\\BenchCompact\\";
    RemoveTree(folder);
    CreateDirectoryW(L"S:\\BenchCompact", nullptr);
    const std::wstring file = folder + L"Database.dat";
    std::string bytes(1024, '\0');
    memcpy(&bytes[0], DATABASE_HEADER_TEXT, 64);
    for (DWORD n = 0; n < records; ++n) {
        wchar_t path[128];
        swprintf(path, 128, L"C:\\Users\\Someone\\Documents\\Projects\\file %07lu of the set.txt",
                 static_cast<unsigned long>(n));
        AppendRecord(bytes, path, n, n % 3 == 1 ? RF_FREE : RF_BACKED_UP);
    }
    if (!WriteAll(file, bytes)) {
        printf("cannot write %ls\n", file.c_str());
        return 1;
    }
    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    engine.NotifyWindow = window;
    engine.SetStorageLocation(Narrow(folder).c_str());
    if (!OpenEngineDatabase(engine, file))
        return 1;
    // A first load warms the file cache; the second is the reference.
    engine.LoadIndex(1);
    DrainMessages();
    engine.DropIndex();
    engine.FilesStored = 0;
    double start = Now();
    engine.LoadIndex(1);
    const double load = Now() - start;
    DrainMessages();
    start = Now();
    engine.CompactDatabase();
    const double compact = Now() - start;
    DrainMessages();
    LARGE_INTEGER after{};
    GetFileSizeEx(engine.DatabaseFile, &after);
    const double ratio = compact / load;
    printf("compaction: %lu records, a third freed, %.1f MB to %.1f MB: %.3f s; LoadIndex of the same file %.3f s; "
           "ratio %.2fx (target <= 4x: %s)\n",
           static_cast<unsigned long>(records), bytes.size() / 1048576.0, after.QuadPart / 1048576.0, compact, load,
           ratio, Verdict(ratio, 4.0));
    engine.CloseDatabase();
    RemoveTree(folder);
    return 0;
}

// The slot folders of a storage of `files` files with 2 versions each (slots 0 and 1, the one in
// slot 1 newer), 100 files to a folder.
bool WriteStorage(const std::wstring& folder, DWORD files)
{
    RemoveTree(folder);
    CreateFolders(folder + L"x");
    std::string header(1024, '\0');
    memcpy(&header[0], DATABASE_HEADER_TEXT, 64);
    if (!WriteAll(folder + L"Database.dat", header))
        return false;
    std::string content;
    for (DWORD n = 0; n < files; ++n) {
        for (DWORD slot = 0; slot < 2; ++slot) {
            content.assign(1500 + n % 1000, static_cast<char>('a' + n % 26));
            for (size_t i = 0; i < content.size(); i += 37)
                content[i] = static_cast<char>(n >> (i % 24));
            content += std::to_string(n * 2 + slot);
            wchar_t name[96];
            swprintf(name, 96, L"X%lu\\C\\bench\\d%05lu\\file%07lu.txt", static_cast<unsigned long>(slot),
                     static_cast<unsigned long>(n / 100), static_cast<unsigned long>(n));
            const std::wstring path = folder + name;
            if (!WriteAll(path, testsupport::StoredCopyForm(content, kLevel)))
                return false;
            HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            FILETIME t;
            const uint64_t value = 0x01D9000000000000ull + (uint64_t(n) * 2 + slot) * 10000000ull;
            t.dwLowDateTime = static_cast<DWORD>(value);
            t.dwHighDateTime = static_cast<DWORD>(value >> 32);
            SetFileTime(h, &t, &t, &t);
            CloseHandle(h);
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        }
    }
    return true;
}

// The reference: lists the folders and reads every file once.
void WalkAndRead(const std::wstring& folder, std::vector<char>& buffer, DWORD* files)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0)
            continue;
        const std::wstring path = folder + L"\\" + found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            WalkAndRead(path, buffer, files);
            continue;
        }
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        }
        CloseHandle(file);
        ++*files;
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

struct RebuildFigures {
    double rebuild = 0;
    double reference = 0;
};

bool MeasureRebuild(DWORD files, RebuildFigures* figures)
{
    const std::wstring folder = L"S:\\BenchRebuild\\";
    printf("writing a storage of %lu files with 2 versions each...\n", static_cast<unsigned long>(files));
    fflush(stdout);
    if (!WriteStorage(folder, files)) {
        printf("cannot write the storage\n");
        return false;
    }
    std::vector<char> buffer(0x20000);
    DWORD read = 0;
    // A first walk warms the file cache for both.
    for (int slot = 0; slot < kRing; ++slot)
        WalkAndRead(folder + L"X" + std::to_wstring(slot), buffer, &read);
    read = 0;
    double start = Now();
    for (int slot = 0; slot < kRing; ++slot)
        WalkAndRead(folder + L"X" + std::to_wstring(slot), buffer, &read);
    figures->reference = Now() - start;

    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    engine.NotifyWindow = window;
    engine.SetStorageLocation(Narrow(folder).c_str());
    engine.Settings.MaxVersions = kRing;
    engine.Settings.Compression = kLevel;
    engine.Compressor.SetLevel(kLevel, ENGINE_COPY_BUFFER_SIZE);
    if (engine.CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE) || engine.CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE) ||
        !OpenEngineDatabase(engine, folder + L"Database.dat"))
        return false;
    start = Now();
    const int result = engine.RebuildDatabase(0);
    figures->rebuild = Now() - start;
    DrainMessages();
    printf("rebuild of %lu files (%lu copies): result %d, %ld records, %.3f s; reference walk and read %.3f s\n",
           static_cast<unsigned long>(files), static_cast<unsigned long>(read), result,
           static_cast<long>(engine.FilesStored), figures->rebuild, figures->reference);
    fflush(stdout);
    engine.CloseDatabase();
    RemoveTree(folder);
    return result == 0 && engine.FilesStored == static_cast<LONG>(files);
}

int BenchRebuild(const std::vector<DWORD>& sizes)
{
    std::vector<RebuildFigures> figures(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        if (!MeasureRebuild(sizes[i], &figures[i]))
            return 1;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double per100k = figures[i].rebuild * 100000.0 / sizes[i];
        const double ratio = figures[i].rebuild / figures[i].reference;
        printf("rebuild, %lu files: %.2f s per 100,000 files; against the reference %.2fx (target <= 2x: %s)\n",
               static_cast<unsigned long>(sizes[i]), per100k, ratio, Verdict(ratio, 2.0));
    }
    if (sizes.size() >= 2) {
        const double first = figures.front().rebuild / sizes.front();
        const double last = figures.back().rebuild / sizes.back();
        const double growth = last / first;
        printf("rebuild per file, %lu files against %lu files: %.2fx (target <= 1.2x: %s)\n",
               static_cast<unsigned long>(sizes.back()), static_cast<unsigned long>(sizes.front()), growth,
               Verdict(growth, 1.2));
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && wcscmp(argv[1], L"compact") == 0)
        return BenchCompact(argc >= 3 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : 1000000);
    if (argc >= 2 && wcscmp(argv[1], L"rebuild") == 0) {
        std::vector<DWORD> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(static_cast<DWORD>(wcstoul(argv[i], nullptr, 10)));
        if (sizes.empty())
            sizes = {10000, 100000};
        return BenchRebuild(sizes);
    }
    printf("usage: bench_rewrite compact [records] | rebuild [files...]\n");
    return 2;
}
