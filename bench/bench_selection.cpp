// The Restore Wizard's selection page on a generated storage of 100,000 records in about 10,000
// folders: from the press of Next on the first page until the page is ready (the engine's tree
// scan done, every folder node inserted, Next enabled), against a reference of our own that
// inserts the same folders into a tree control with the control's sorted insertion and one shell
// icon lookup per node. The page finds a record's node without walking the tree.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_selection.exe'
#include "BenchSupport.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "DatabaseHeader.h"
#include "RestoreWizard.h"
#include "TessaromApp.h"

using namespace benchsupport;

namespace {

constexpr uint32_t kRecords = 100000;
const wchar_t kStorage[] = L"S:\\BenchSelection\\";
const wchar_t kProgram[] = L"S:\\BenchSelectionProgram\\";

// 1,000 folders of 10 subfolders of 10 files: 11,000 folders and the drive.
std::wstring PathOf(uint32_t n)
{
    wchar_t path[128];
    swprintf(path, 128, L"W:\\Bench\\Sub %03u\\Part %u\\file %07u.txt", n / 100, n % 100 / 10, n);
    return path;
}

void AppendRecord(std::string& bytes, const std::wstring& path, uint32_t n)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    auto* r = reinterpret_cast<BackupRecord*>(image.data());
    r->identifier = Identifier(path);
    const uint64_t time = 0x01D9000000000000ull + n;
    r->lastBackup.dwLowDateTime = static_cast<DWORD>(time);
    r->lastBackup.dwHighDateTime = static_cast<DWORD>(time >> 32);
    r->versionStart = r->lastBackup;
    r->versionCount = 1;
    r->sizeKB = 1;
    r->flags = RF_BACKED_UP;
    r->attributes = 0x21;
    r->format = RECORD_FORMAT;
    r->length = static_cast<uint16_t>(path.size());
    wmemcpy(r->path, path.c_str(), path.size() + 1);
    bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
}

bool WriteStorage()
{
    std::string bytes(1024, '\0');
    memcpy(&bytes[0], DATABASE_HEADER_TEXT, 64);
    for (uint32_t n = 0; n < kRecords; ++n)
        AppendRecord(bytes, PathOf(n), n);
    std::string ini = "[General]\nBackupLocation=" + Narrow(std::wstring(kStorage, wcslen(kStorage) - 1)) +
                      "\nCompression=0\nSplashScreenDelay=0\n[BackupExtensions]\nNumberOfExtensions=1\n"
                      "Extension1=W:\\Bench\\*\n[ExcludeExtensions]\nNumberOfExtensions=0\n"
                      "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n";
    return WriteAll(std::wstring(kStorage) + L"Database.dat", bytes) &&
           WriteAll(std::wstring(kProgram) + L"Tessarom.ini", ini);
}

// Every folder of the storage, parents before children, as the scan announces them.
std::vector<std::wstring> Folders()
{
    std::vector<std::wstring> folders;
    std::map<std::wstring, bool> seen;
    for (uint32_t n = 0; n < kRecords; ++n) {
        const std::wstring path = PathOf(n);
        for (size_t cut = path.find(L'\\'); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1)) {
            const std::wstring folder = path.substr(0, cut);
            if (!seen[folder]) {
                seen[folder] = true;
                folders.push_back(folder);
            }
        }
    }
    return folders;
}

// The reference: the same folders into a tree control, sorted insertion, one shell lookup each
// (of the path the page asks about first: the folder's stored version).
double ReferenceFill(const std::vector<std::wstring>& folders, const std::vector<std::wstring>& lookups)
{
    HWND host = CreateWindowExA(0, "STATIC", "reference", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 400,
                                nullptr, nullptr, nullptr, nullptr);
    HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0, 380,
                                380, host, nullptr, nullptr, nullptr);
    const double start = Now();
    std::map<std::wstring, HTREEITEM> nodes;
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::wstring& folder = folders[i];
        const size_t cut = folder.rfind(L'\\');
        const std::wstring parent = cut == std::wstring::npos ? std::wstring() : folder.substr(0, cut);
        std::string name = Narrow(cut == std::wstring::npos ? folder : folder.substr(cut + 1));
        SHFILEINFOA info = {};
        const std::string asked = Narrow(lookups[i]);
        SHGetFileInfoA(asked.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        TVINSERTSTRUCTA insert = {};
        const auto found = nodes.find(parent);
        insert.hParent = found == nodes.end() ? TVI_ROOT : found->second;
        insert.hInsertAfter = TVI_SORT;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = name.data();
        insert.item.iImage = insert.item.iSelectedImage = info.iIcon;
        nodes[folder] = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
    }
    const double elapsed = Now() - start;
    DestroyWindow(host);
    return elapsed;
}

HWND FindSheet()
{
    HWND sheet = nullptr;
    while ((sheet = FindWindowExA(nullptr, sheet, "#32770", "Restore Wizard")) != nullptr)
        if (GetWindowThreadProcessId(sheet, nullptr) && IsWindowVisible(sheet))
            return sheet;
    return nullptr;
}

// The wizard's first page, Next, and the selection page until it is ready.
double PageFill(CRestoreWizard& wizard, UINT* nodes)
{
    std::atomic<double> elapsed{-1};
    std::thread driver([&] {
        HWND sheet = nullptr;
        for (int i = 0; i < 3000 && !(sheet = FindSheet()); ++i)
            Sleep(10);
        if (!sheet)
            return;
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        SendMessageA(GetDlgItem(page, 1054), BM_CLICK, 0, 0);
        const double start = Now();
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        for (int i = 0; i < 600000; ++i) {
            HWND next = GetDlgItem(sheet, 0x3024);
            if (wizard.m_selection.Ready() && next && IsWindowEnabled(next))
                break;
            Sleep(1);
        }
        elapsed = Now() - start;
        HWND tree = GetDlgItem(reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)), 1154);
        *nodes = static_cast<UINT>(SendMessageA(tree, TVM_GETCOUNT, 0, 0));
        SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    wizard.DoModal();
    driver.join();
    return elapsed;
}

}  // namespace

int wmain()
{
    InitCommonControls();
    if (!WriteStorage()) {
        printf("cannot write the storage\n");
        return 1;
    }
    CBackupSettings settings;
    if (settings.Read(Narrow(kProgram).c_str()) != 0) {
        printf("cannot read the configuration\n");
        return 1;
    }
    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    if (engine.Start(&settings, window) != 0 || engine.RequestReadDatabase(1) != 0) {
        printf("cannot start the engine\n");
        return 1;
    }
    for (int i = 0; i < 6000 && engine.Counters().filesStored < static_cast<LONG>(kRecords); ++i) {
        DrainMessages();
        Sleep(10);
    }
    Sleep(500);
    DrainMessages();
    TheApp().AdoptEngine(&engine, false);

    // The stored versions' folders, as a storage that holds these files has them (the page asks
    // the shell about each folder's stored version first).
    const std::vector<std::wstring> folders = Folders();
    std::vector<std::wstring> lookups;
    for (const std::wstring& folder : folders) {
        std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(folder.size())), 0);
        auto* r = reinterpret_cast<BackupRecord*>(image.data());
        r->flags = RF_DIRECTORY | RF_BACKED_UP;
        r->versionCount = 1;
        r->length = static_cast<uint16_t>(folder.size());
        wmemcpy(r->path, folder.c_str(), folder.size() + 1);
        const WCHAR* stored = engine.GetVersionPath(r, 0);
        // Drives are asked about by their own root.
        lookups.push_back(folder.size() == 2 ? folder + L"\\" : std::wstring(stored ? stored : folder.c_str()));
        if (stored)
            CreateFolders(std::wstring(stored) + L"\\x");
    }
    std::vector<double> pages, references;
    UINT nodes = 0;
    for (int run = 0; run < 3; ++run) {
        CRestoreWizard wizard(nullptr);
        pages.push_back(PageFill(wizard, &nodes));
        DrainMessages();
        references.push_back(ReferenceFill(folders, lookups));
        DrainMessages();
    }
    const double page = Median(pages), reference = Median(references);
    printf("Selection page ready (tree scan of %lu records, %u nodes inserted, Next enabled): %.3f s (median of 3)\n",
           static_cast<unsigned long>(kRecords), nodes, page);
    printf("Reference tree fill (%zu nodes, sorted insertion, one shell icon lookup each of the stored folder): %.3f s\n", folders.size(),
           reference);
    printf("Ratio %.2fx (target <= 2.0x)\n", page / reference);

    TheApp().AdoptEngine(nullptr, false);
    engine.Shutdown();
    RemoveTree(kStorage);
    RemoveTree(kProgram);
    return 0;
}
