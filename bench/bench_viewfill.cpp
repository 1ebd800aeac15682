// The fill of the Backed up files window with the whole tree of a generated database of 100,000
// records (paths of about 60 characters in 10,000 folders) in the real Tessarom.exe: the time from
// the command to the last row, against a fill of our own in this process that inserts the same
// records in the same order at their sorted places into an owner-drawn list view with one shell
// icon lookup per row; and the longest answer of the program's frame to a message sent from this
// process during the fill.
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_viewfill.exe'
// (needs Tessarom.exe and Pelandra.exe in BUILD/program)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BackupRecord.h"
#include "BenchSupport.h"
#include "DatabaseHeader.h"

using namespace benchsupport;

namespace {

const std::wstring kProgram = L"W:\\ViewFillProgram\\";
const std::wstring kStorage = L"S:\\ViewFillStore\\";
const std::wstring kQuiet = L"W:\\ViewFillQuiet";
constexpr uint32_t kRecords = 100000;
constexpr UINT kOpenTessarom = 32771;
constexpr UINT kBackedUpFiles = 32774;
constexpr UINT kWholeTree = 32806;
constexpr UINT kExit = 57665;
constexpr UINT kToolbarId = 59392;

// 10,000 folders of 10 files each.
std::wstring PathOf(uint32_t n)
{
    wchar_t path[128];
    swprintf(path, 128, L"C:\\Users\\Someone\\Projects\\Area %02u\\Folder %04u\\report %06u.txt", n / 10 % 100,
             n / 10, n);
    return path;
}

std::vector<BYTE> Image(const std::wstring& path, uint32_t n)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    auto* r = reinterpret_cast<BackupRecord*>(image.data());
    r->identifier = Identifier(path);
    // Times spread so that the order by time differs from the file's order.
    const uint64_t time = 0x01D9000000000000ull + static_cast<uint64_t>((n * 7919u) % kRecords) * 10000000ull;
    r->lastBackup.dwLowDateTime = static_cast<DWORD>(time);
    r->lastBackup.dwHighDateTime = static_cast<DWORD>(time >> 32);
    r->versionStart = r->lastBackup;
    r->versionCount = 1 + n % 5;
    r->sizeKB = 1 + n % 300;
    r->flags = RF_BACKED_UP;
    r->attributes = 0x21;
    r->format = RECORD_FORMAT;
    r->length = static_cast<uint16_t>(path.size());
    wmemcpy(r->path, path.c_str(), path.size() + 1);
    return image;
}

bool CopyProgram(const wchar_t* name)
{
    const std::wstring from = std::wstring(L"B:\\program\\") + name;
    return CopyFileW(from.c_str(), (kProgram + name).c_str(), FALSE) != 0;
}

bool Prepare(std::vector<std::vector<BYTE>>& images)
{
    RemoveTree(kProgram);
    RemoveTree(kStorage);
    CreateFolders(kProgram + L"x");
    CreateFolders(kStorage + L"x");
    CreateDirectoryW(kQuiet.c_str(), nullptr);
    if (!CopyProgram(L"Tessarom.exe") || !CopyProgram(L"Pelandra.exe")) {
        fprintf(stderr, "B:\\program lacks Tessarom.exe or Pelandra.exe: build first\n");
        return false;
    }
    const std::string ini = "[General]\r\nBackupLocation=" + Narrow(kStorage.substr(0, kStorage.size() - 1)) +
                            "\r\nCompression=0\r\nBackupFrequency=60\r\nSplashScreenDelay=0\r\n"
                            "[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=" + Narrow(kQuiet) +
                            "\\*\r\n[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
                            "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n[UISettings]\r\nShowStartWizard=0\r\n";
    WriteAll(kProgram + L"Tessarom.ini", ini);
    std::string bytes(sizeof(DatabaseHeader), '\0');
    memcpy(bytes.data(), DATABASE_HEADER_TEXT, sizeof(DatabaseHeader::text));
    images.reserve(kRecords);
    for (uint32_t n = 0; n < kRecords; ++n) {
        images.push_back(Image(PathOf(n), n));
        bytes.append(reinterpret_cast<const char*>(images.back().data()), images.back().size());
    }
    return WriteAll(kStorage + L"DATABASE.DAT", bytes);
}

// ---- the fill of our own ----

const BackupRecord* RecordOf(const std::vector<BYTE>& image)
{
    return reinterpret_cast<const BackupRecord*>(image.data());
}

// Newest backup first, then the path (case ignored), as the whole-tree window sorts.
int Order(const BackupRecord* a, const BackupRecord* b)
{
    const uint64_t x = (static_cast<uint64_t>(a->lastBackup.dwHighDateTime) << 32 | a->lastBackup.dwLowDateTime) / 10000000u;
    const uint64_t y = (static_cast<uint64_t>(b->lastBackup.dwHighDateTime) << 32 | b->lastBackup.dwLowDateTime) / 10000000u;
    if (x != y)
        return x > y ? -1 : 1;
    const int common = a->length < b->length ? a->length : b->length;
    for (int i = 0; i < common; ++i) {
        const wint_t p = towupper(a->path[i]), q = towupper(b->path[i]);
        if (p != q)
            return p < q ? 1 : -1;
    }
    return a->length == b->length ? 0 : (a->length < b->length ? 1 : -1);
}

LRESULT CALLBACK ReferenceParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_WINDOW));
        const auto* record = reinterpret_cast<const BackupRecord*>(item->itemData);
        if (record) {
            RECT text = item->rcItem;
            text.left += 20;
            DrawTextW(item->hDC, record->path, record->length, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PumpOwnMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

double ReferenceFill(const std::vector<std::vector<BYTE>>& images)
{
    WNDCLASSW type = {};
    type.lpfnWndProc = ReferenceParent;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"ViewFillReference";
    RegisterClassW(&type);
    HWND parent = CreateWindowW(L"ViewFillReference", L"Reference fill", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                800, 600, nullptr, nullptr, type.hInstance, nullptr);
    HWND list = CreateWindowW(WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED |
                                                     LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS,
                              0, 0, 780, 560, parent, nullptr, type.hInstance, nullptr);
    for (int column = 0; column < 7; ++column) {
        LVCOLUMNW heading = {};
        heading.mask = LVCF_WIDTH | LVCF_TEXT;
        heading.cx = column == 1 ? 300 : 60;
        heading.pszText = const_cast<wchar_t*>(L"Column");
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&heading));
    }
    PumpOwnMessages();
    const double start = Now();
    HIMAGELIST shown = nullptr;
    for (size_t n = 0; n < images.size(); ++n) {
        const BackupRecord* record = RecordOf(images[n]);
        SHFILEINFOA info = {};
        const std::string path = Narrow(std::wstring(record->path, record->length));
        const auto images16 = reinterpret_cast<HIMAGELIST>(
            SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        if (images16 && images16 != shown) {
            shown = images16;
            SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images16));
        }
        int low = 0, high = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        while (low < high) {
            const int middle = (low + high) / 2;
            LVITEMW probe = {};
            probe.mask = LVIF_PARAM;
            probe.iItem = middle;
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&probe));
            const int order = Order(record, reinterpret_cast<const BackupRecord*>(probe.lParam));
            if (order < 0)
                high = middle;
            else if (order > 0)
                low = middle + 1;
            else {
                low = middle + 1;
                break;
            }
        }
        LVITEMW item = {};
        item.mask = LVIF_PARAM | LVIF_IMAGE | LVIF_TEXT;
        item.iItem = low;
        item.lParam = reinterpret_cast<LPARAM>(record);
        item.iImage = info.iIcon;
        item.pszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The program handles its queue between rows; this fill lets its own window paint as often.
        if (n % 64 == 0)
            PumpOwnMessages();
    }
    PumpOwnMessages();
    const double seconds = Now() - start;
    DestroyWindow(parent);
    return seconds;
}

// ---- the program ----

struct Search {
    DWORD processId;
    HWND found;
};

HWND MainFrameOf(DWORD processId)
{
    Search search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && FindWindowExW(window, nullptr, L"MDIClient", nullptr)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND BackedUpFilesList(HWND frame)
{
    HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
    HWND child = nullptr;
    while (client && (child = FindWindowExW(client, child, nullptr, nullptr)) != nullptr) {
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (wcsncmp(text, L"Backed up files: ", 17) == 0)
            return FindWindowExW(child, nullptr, WC_LISTVIEWW, nullptr);
    }
    return nullptr;
}

bool WaitFor(const std::function<bool()>& condition, double seconds)
{
    const double end = Now() + seconds;
    while (Now() < end) {
        if (condition())
            return true;
        Sleep(10);
    }
    return false;
}

}  // namespace

int wmain()
{
    std::vector<std::vector<BYTE>> images;
    if (!Prepare(images))
        return 2;
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", kQuiet.c_str());
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");

    const double reference = ReferenceFill(images);
    printf("Reference fill (owner-drawn list, sorted inserts, one shell icon lookup per row): %u rows, %.2f s\n",
           kRecords, reference);

    std::wstring command = L"\"" + kProgram + L"Tessarom.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, kProgram.c_str(), &startup,
                        &process)) {
        fprintf(stderr, "cannot start Tessarom.exe (%lu)\n", GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    HWND frame = nullptr;
    if (!WaitFor([&] { return (frame = MainFrameOf(process.dwProcessId)) != nullptr; }, 120)) {
        fprintf(stderr, "no main frame\n");
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    PostMessageW(frame, WM_COMMAND, kOpenTessarom, 0);
    // Idle once the database is read: the toolbar enables its browse button again.
    HWND toolbar = nullptr;
    const bool idle = WaitFor([&] {
        toolbar = GetDlgItem(frame, kToolbarId);
        return IsWindowVisible(frame) && toolbar && SendMessageW(toolbar, TB_ISBUTTONENABLED, kBackedUpFiles, 0);
    }, 300);
    if (!idle) {
        fprintf(stderr, "the program did not become idle\n");
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    Sleep(1000);

    // A second thread sends a message to the frame every 20 ms and keeps the longest answer.
    std::atomic<bool> filling{true};
    std::atomic<double> longest{0};
    std::atomic<int> probes{0};
    std::thread prober([&] {
        while (filling) {
            const double sent = Now();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            const double took = Now() - sent;
            if (took > longest)
                longest = took;
            ++probes;
            Sleep(20);
        }
    });
    const double start = Now();
    PostMessageW(frame, WM_COMMAND, kWholeTree, 0);
    HWND list = nullptr;
    const bool filled = WaitFor([&] {
        list = list ? list : BackedUpFilesList(frame);
        DWORD_PTR count = 0;
        return list && SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 10000, &count) &&
               count >= kRecords;
    }, 1200);
    const double fill = Now() - start;
    filling = false;
    prober.join();
    if (!filled)
        printf("the window did not reach %u rows\n", kRecords);
    printf("Program fill (expanded Backed up files window): %u rows, %.2f s, %.2fx (target <= 1.5x)%s\n", kRecords,
           fill, fill / reference, fill / reference <= 1.5 ? "" : "  MISSED");
    printf("Longest answer to a sent message during the fill: %.0f ms over %d messages (target <= 250 ms)%s\n",
           longest.load() * 1000, probes.load(), longest.load() <= 0.25 ? "" : "  MISSED");

    PostMessageW(frame, WM_COMMAND, kExit, 0);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    return filled ? 0 : 1;
}
