// The Restore Wizard's tree operations on a generated database of 100,000 records (paths of about
// 50 characters in about 10,000 folders): the tree scan from its start to its finished message
// against LoadIndex of the same file, a toggle of a folder with 50,000 files below it until its
// last state message is taken off the queue against the scan, and (for the page's own figure)
// the engine side of a contents scan of a folder with 10,000 files.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_tree.exe'
#include "BenchSupport.h"
#include "BackupEngine.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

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

size_t Count(const CBackupEngine& engine, int list)
{
    size_t count = 0;
    for (const ListNode* node = engine.ListHead[list]; node; node = node->next)
        ++count;
    return count;
}

// Takes every queued message off the queue and counts those of one number.
size_t DrainCounting(UINT message)
{
    size_t count = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        count += m.message == message;
    return count;
}

}  // namespace

int wmain()
{
    const uint32_t records = 100000;
    CreateDirectoryW(L"S:\\BenchTree", nullptr);
    const std::wstring file = L"S:\\BenchTree\\Database.dat";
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
    engine.SetStorageLocation("S:\\BenchTree\\");
    engine.DatabaseFile = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A first load warms the file cache; the second one is the yardstick.
    engine.LoadIndex(1);
    DrainMessages();
    engine.DropIndex();
    engine.FilesStored = 0;
    double start = Now();
    engine.LoadIndex(1);
    const double load = Now() - start;
    DrainMessages();
    printf("LoadIndex: %lu records, %.1f MB, %.3f s\n", static_cast<unsigned long>(engine.FilesStored),
           bytes.size() / 1048576.0, load);

    // The scan, twice (the first warms the heap); its messages are taken off the queue after.
    double scan = 0;
    size_t announced = 0;
    int result = 0;
    for (int run = 0; run < 2; ++run) {
        start = Now();
        result = engine.ScanTree(window);
        scan = Now() - start;
        announced = DrainCounting(WM_ENGINE_TREE_NODE_FOUND);
    }
    printf("OP_SCAN_TREE: %.3f s, %.2fx LoadIndex (target <= 2.0x), result %d, %zu files, %zu folders, %zu announced\n",
           scan, scan / load, result, Count(engine, LIST_TREE_FILES), Count(engine, LIST_TREE_FOLDERS), announced);

    // The toggle of Half selects 50,000 files and 5,501 folders below it and changes C:\Data and
    // C: on the way up; it is done when the window has taken its last state message.
    std::vector<BYTE> half;
    if (const BackupRecord* found = engine.FindTreeFolder(kHalf)) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(found);
        half.assign(raw, raw + RecordSize(found));
    }
    if (half.empty()) {
        printf("no tree folder %ls\n", kHalf);
        return 1;
    }
    // The page lists what it shows: here Half's own children (its 500 subfolders), as when the
    // user presses Space on Half's tree node.
    engine.ScanTreeContents(window, reinterpret_cast<const BackupRecord*>(half.data()));
    DrainMessages();
    start = Now();
    result = engine.ToggleItem(window, reinterpret_cast<const BackupRecord*>(half.data()));
    const double toggled = Now() - start;
    const size_t states = DrainCounting(WM_ENGINE_TREE_ITEM_STATE);
    const double handled = Now() - start;
    printf("OP_TOGGLE_ITEM of a folder with 50,000 files below: %.3f s (engine %.3f s), %.2fx the tree scan "
           "(target <= 1.0x), result %d, %zu state messages\n",
           handled, toggled, handled / scan, result, states);

    // The engine's part of a contents scan of a folder with 10,000 files, up to its finished
    // message, and until its last child message is taken off the queue.
    std::vector<BYTE> flat;
    if (const BackupRecord* found = engine.FindTreeFolder(kFlat)) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(found);
        flat.assign(raw, raw + RecordSize(found));
    }
    start = Now();
    engine.ScanTreeContents(window, flat.empty() ? nullptr : reinterpret_cast<const BackupRecord*>(flat.data()));
    const double contents = Now() - start;
    const size_t children = DrainCounting(WM_ENGINE_TREE_ITEM_FOUND);
    printf("OP_SCAN_TREE_CONTENTS of a folder with 10,000 files: %.3f s, %.3f s with its messages taken, %zu children\n",
           contents, Now() - start, children);

    // What one posted message costs here, for reading the figures above: each announced folder,
    // state and child is one post and one take.
    start = Now();
    for (int i = 0; i < 10000; ++i)
        PostMessageW(window, WM_ENGINE_TREE_ITEM_STATE, 0, 0);
    const double post = (Now() - start) / 10000;
    start = Now();
    DrainMessages();
    const double take = (Now() - start) / 10000;
    printf("One message: %.1f us to post, %.1f us to take; the scan without its %zu posts about %.3f s, %.2fx LoadIndex\n",
           post * 1e6, take * 1e6, announced, scan - announced * post, (scan - announced * post) / load);

    CloseHandle(engine.DatabaseFile);
    engine.DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW(file.c_str());
    return 0;
}
