// Folder reads and similar-name searches on a generated database of 100,000 records (paths of
// about 60 characters in 10,000 folders), each against LoadIndex of the same file: the time from
// the start of the operation to its finished message (medians of five runs). Every row an
// operation lists is one posted message, whose cost under Wine (a round trip to its server) varies
// from run to run; each figure is also given without its posts, at the cost measured in the same
// run, and as processor time beside LoadIndex's.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_browse.exe'
#include "BenchBrowseDatabase.h"
#include "BenchSupport.h"
#include "BackupEngine.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

const wchar_t* kBig = L"C:\\Users\\Someone\\Big";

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
    const std::wstring folder = L"S:\\BenchBrowse\\";
    const size_t bytes = WriteGeneratedDatabase(folder, 100000, PathOf);
    if (!bytes)
        return 1;
    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    OpenOn(engine, folder, window);
    const Yardstick yardstick = MeasureLoadIndex(engine, bytes);
    const double load = yardstick.seconds, loadCpu = yardstick.processor;

    const std::vector<BYTE> big = RecordImage(kBig, 0, true);
    const std::vector<BYTE> searchedFile = RecordImage(PathOf(4242), 4242, false);
    const std::vector<BYTE> searchedFolder = RecordImage(std::wstring(kBig) + L"\\Sub 0042", 0, true);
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
        const size_t listed = ListLength(engine, LIST_BACKED_UP);
        const size_t similar = ListLength(engine, LIST_SIMILAR);
        printf("%s: %.3f s, %.2fx LoadIndex (target <= %.1fx), result %d, %zu backed-up rows, %zu similar rows, "
               "%zu messages (%.1f us each to post here); without their posts about %.3f s, %.2fx; processor time "
               "%.3f s, %.2fx LoadIndex's\n",
               c.what, seconds, seconds / load, c.target, result, listed, similar, posted,
               posted ? posts / posted * 1e6 : 0.0, seconds - posts, (seconds - posts) / load, processor,
               processor / loadCpu);
    }
    CloseHandle(engine.DatabaseFile);
    engine.DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW((folder + L"Database.dat").c_str());
    return 0;
}
