// Folder reads and similar-name searches on a generated database of 100,000 records (paths of
// about 60 characters in 10,000 folders), each against LoadIndex of the same file: the time from
// the start of the operation to its finished message (medians of five runs). Every row an
// operation lists is one posted message, whose cost under Wine (a round trip to its server) varies
// from run to run; each figure is also given without its posts, at the cost measured in the same
// run, and as processor time beside LoadIndex's.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_browse.exe'
#include "BenchSupport.h"
#include "BackupEngine.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

// A record image for a path: file figures from n, or a folder entry.
std::vector<BYTE> Image(const std::wstring& path, uint32_t n, bool folder)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    auto* r = reinterpret_cast<BackupRecord*>(image.data());
    r->identifier = Identifier(path);
    const uint64_t time = 0x01D9000000000000ull + n;
    r->lastBackup.dwLowDateTime = static_cast<DWORD>(time);
    r->lastBackup.dwHighDateTime = static_cast<DWORD>(time >> 32);
    r->versionStart = r->lastBackup;
    r->versionCount = 1 + n % 5;
    r->sizeKB = 1 + n % 300;
    r->flags = folder ? RF_DIRECTORY | RF_BACKED_UP : RF_BACKED_UP;
    r->attributes = 0x21;
    r->format = RECORD_FORMAT;
    r->length = static_cast<uint16_t>(path.size());
    wmemcpy(r->path, path.c_str(), path.size() + 1);
    return image;
}

const wchar_t* kBig = L"C:\\Users\\Someone\\Big";
// Each figure is the median of this many runs.
constexpr int kRuns = 5;

// 99,000 records in 1,000 subfolders of Big (each with 9 folders of 11 files), and 1,000 in 100
// folders of D:: 10,100 folders in all.
std::wstring PathOf(uint32_t n)
{
    wchar_t path[128];
    if (n < 99000)
        swprintf(path, 128, L"%ls\\Sub %04u\\Part %u\\file %07u of the set.txt", kBig, n / 99, n % 99 / 11, n);
    else
        swprintf(path, 128, L"D:\\Other\\Folder %03u\\file %07u of the set.txt", (n - 99000) / 10, n);
    return path;
}

}  // namespace

int wmain()
{
    const uint32_t records = 100000;
    CreateDirectoryW(L"S:\\BenchBrowse", nullptr);
    const std::wstring file = L"S:\\BenchBrowse\\Database.dat";
    std::string bytes(1024, '\0');
    memcpy(&bytes[0], DATABASE_HEADER_TEXT, 64);
    for (uint32_t n = 0; n < records; ++n) {
        std::vector<BYTE> image = Image(PathOf(n), n, false);
        bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    if (!WriteAll(file, bytes)) {
        printf("cannot write %ls\n", file.c_str());
        return 1;
    }

    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    engine.NotifyWindow = window;
    engine.SetStorageLocation("S:\\BenchBrowse\\");
    engine.DatabaseFile = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A first load warms the file cache; the median of five more is the yardstick.
    engine.LoadIndex(1);
    DrainMessages();
    std::vector<double> loads, loadsCpu;
    for (int run = 0; run < kRuns; ++run) {
        engine.DropIndex();
        engine.FilesStored = 0;
        const double cpu = ProcessCpuSeconds();
        const double start = Now();
        engine.LoadIndex(1);
        loads.push_back(Now() - start);
        loadsCpu.push_back(ProcessCpuSeconds() - cpu);
        DrainMessages();
    }
    const double load = Median(loads), loadCpu = Median(loadsCpu);
    printf("LoadIndex: %lu records, %.1f MB, %.3f s (median of %d), %.3f s processor time\n",
           static_cast<unsigned long>(engine.FilesStored), bytes.size() / 1048576.0, load, kRuns, loadCpu);

    const std::vector<BYTE> big = Image(kBig, 0, true);
    const std::vector<BYTE> searchedFile = Image(PathOf(4242), 4242, false);
    const std::vector<BYTE> searchedFolder = Image(std::wstring(kBig) + L"\\Sub 0042", 0, true);
    const struct {
        const char* what;
        double target;
        std::function<int()> run;
    } cases[] = {
        {"OP_READ_FOLDER top level", 1.5, [&] { return engine.ReadFolderContents(nullptr, 0); }},
        {"OP_READ_FOLDER 1,000 subfolders, 99,000 below", 1.5,
         [&] { return engine.ReadFolderContents(reinterpret_cast<const BackupRecord*>(big.data()), 0); }},
        {"OP_FIND_SIMILAR file", 1.5,
         [&] { return engine.FindSimilarFiles(reinterpret_cast<const BackupRecord*>(searchedFile.data())); }},
        {"OP_FIND_SIMILAR folder", 2.0,
         [&] { return engine.FindSimilarFiles(reinterpret_cast<const BackupRecord*>(searchedFolder.data())); }},
    };
    for (const auto& c : cases) {
        std::vector<double> runs, runsCpu;
        int result = 0;
        size_t posted = 0;
        for (int run = 0; run < kRuns; ++run) {
            const double cpu = ProcessCpuSeconds();
            const double start = Now();
            result = c.run();
            runs.push_back(Now() - start);
            runsCpu.push_back(ProcessCpuSeconds() - cpu);
            posted = DrainCounting();
        }
        const double seconds = Median(runs), processor = Median(runsCpu);
        const double posts = PostCost(window, posted);
        size_t listed = 0;
        for (ListNode* node = engine.ListHead[LIST_BACKED_UP]; node; node = node->next)
            ++listed;
        size_t similar = 0;
        for (ListNode* node = engine.ListHead[LIST_SIMILAR]; node; node = node->next)
            ++similar;
        printf("%s: %.3f s, %.2fx LoadIndex (target <= %.1fx), result %d, %zu backed-up rows, %zu similar rows, "
               "%zu messages (%.1f us each to post here); without their posts about %.3f s, %.2fx; processor time "
               "%.3f s, %.2fx LoadIndex's\n",
               c.what, seconds, seconds / load, c.target, result, listed, similar, posted,
               posted ? posts / posted * 1e6 : 0.0, seconds - posts, (seconds - posts) / load, processor,
               processor / loadCpu);
    }
    CloseHandle(engine.DatabaseFile);
    engine.DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW(file.c_str());
    return 0;
}
