// The Restore Wizard's tree operations on a generated database of 100,000 records (paths of about
// 50 characters in about 10,000 folders): the tree scan from its start to its finished message
// against LoadIndex of the same file, a toggle of a folder with 50,000 files below it until its
// last state message is taken off the queue against the scan, and (for the page's own figure)
// the engine side of a contents scan of a folder with 10,000 files (medians of five runs). Each
// announced folder, state and child is one posted message, whose cost under Wine (a round trip
// to its server) varies from run to run; it is measured in the same run, and the scan's
// processor time is given beside LoadIndex's.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_tree.exe'
#include "BenchBrowseDatabase.h"
#include "BenchSupport.h"
#include "BackupEngine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

const wchar_t* kHalf = L"C:\\Data\\Half";
const wchar_t* kFlat = L"D:\\Flat";

// 50,000 records below Half (500 folders of 10 subfolders of 10 files), 40,000 below D:\Other
// (400 of 10 of 10) and 10,000 directly in Flat: 9,906 folders with the drives.
std::wstring PathOf(uint32_t n)
{
    wchar_t path[128];
    if (n < 50000)
        swprintf(path, 128, L"%ls\\Sub %03u\\Part %u\\file %07u.txt", kHalf, n / 100, n % 100 / 10, n);
    else if (n < 90000)
        swprintf(path, 128, L"D:\\Other\\Sub %03u\\Part %u\\file %07u.txt", (n - 50000) / 100, n % 100 / 10, n);
    else
        swprintf(path, 128, L"%ls\\file %07u.txt", kFlat, n);
    return path;
}

}  // namespace

int wmain()
{
    const std::wstring folder = L"S:\\BenchTree\\";
    const size_t bytes = WriteGeneratedDatabase(folder, 100000, PathOf);
    if (!bytes)
        return 1;
    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    OpenOn(engine, folder, window);
    const Yardstick yardstick = MeasureLoadIndex(engine, bytes);
    const double load = yardstick.seconds, loadCpu = yardstick.processor;

    // The scan: until its finished message is posted, and until the window has taken it (after
    // every folder announced before it).
    std::vector<double> scans, scansTaken, scansCpu;
    size_t announced = 0;
    int result = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double cpu = ProcessCpuSeconds();
        const double start = Now();
        result = engine.ScanTree(window);
        scans.push_back(Now() - start);
        scansCpu.push_back(ProcessCpuSeconds() - cpu);
        announced = DrainCounting(WM_ENGINE_TREE_NODE_FOUND);
        scansTaken.push_back(Now() - start);
    }
    const double scan = Median(scans), scanTaken = Median(scansTaken), scanCpu = Median(scansCpu);
    const double posts = PostCost(window, announced + 2);
    printf("OP_SCAN_TREE: %.3f s, %.2fx LoadIndex (target <= 2.0x), result %d, %zu files, %zu folders, %zu announced "
           "(%.1f us each to post here); without their posts about %.3f s, %.2fx; processor time %.3f s, %.2fx "
           "LoadIndex's; until the window took its finished message %.3f s\n",
           scan, scan / load, result, ListLength(engine, LIST_TREE_FILES), ListLength(engine, LIST_TREE_FOLDERS), announced,
           posts / (announced + 2) * 1e6, scan - posts, (scan - posts) / load, scanCpu, scanCpu / loadCpu, scanTaken);

    // The toggle of Half selects 50,000 files and 5,501 folders below it and changes C:\Data and
    // C: on the way up; it is done when the window has taken its last state message. The page
    // lists what it shows: here Half's own children (its 500 subfolders), as when the user
    // presses Space on Half's tree node. Each run toggles from the state the last one left.
    std::vector<BYTE> half;
    if (const BackupRecord* found = engine.FindTreeFolder(kHalf)) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(found);
        half.assign(raw, raw + RecordSize(found));
    }
    if (half.empty()) {
        printf("no tree folder %ls\n", kHalf);
        return 1;
    }
    engine.ScanTreeContents(window, reinterpret_cast<const BackupRecord*>(half.data()));
    DrainMessages();
    std::vector<double> toggles, togglesTaken;
    size_t states = 0;
    for (int run = 0; run < kRuns; ++run) {
        const BackupRecord* now = engine.FindTreeFolder(kHalf);
        memcpy(half.data(), now, half.size());
        const double start = Now();
        result = engine.ToggleItem(window, reinterpret_cast<const BackupRecord*>(half.data()));
        toggles.push_back(Now() - start);
        states = DrainCounting(WM_ENGINE_TREE_ITEM_STATE);
        togglesTaken.push_back(Now() - start);
    }
    const double toggle = Median(toggles), toggleTaken = Median(togglesTaken);
    printf("OP_TOGGLE_ITEM of a folder with 50,000 files below: %.3f s until its last state message was taken, "
           "%.2fx the scan to its finished message, %.2fx the scan until that was taken (target <= 1.0x); "
           "engine %.3f s, %.2fx the scan; result %d, %zu state messages\n",
           toggleTaken, toggleTaken / scan, toggleTaken / scanTaken, toggle, toggle / scan, result, states);

    // The engine's part of a contents scan of a folder with 10,000 files, up to its finished
    // message, and until its last child message is taken off the queue.
    std::vector<BYTE> flat;
    if (const BackupRecord* found = engine.FindTreeFolder(kFlat)) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(found);
        flat.assign(raw, raw + RecordSize(found));
    }
    std::vector<double> contents, contentsTaken;
    size_t children = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double start = Now();
        engine.ScanTreeContents(window, flat.empty() ? nullptr : reinterpret_cast<const BackupRecord*>(flat.data()));
        contents.push_back(Now() - start);
        children = DrainCounting(WM_ENGINE_TREE_ITEM_FOUND);
        contentsTaken.push_back(Now() - start);
    }
    printf("OP_SCAN_TREE_CONTENTS of a folder with 10,000 files: %.3f s, %.3f s until its messages were taken, "
           "%zu children\n", Median(contents), Median(contentsTaken), children);

    CloseHandle(engine.DatabaseFile);
    engine.DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW((folder + L"Database.dat").c_str());
    return 0;
}
