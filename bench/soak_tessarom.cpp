// A long run of the installed program against steady file changes: Tessarom.exe runs from a
// program folder of its own with the change tracker confined to a work folder, while this program
// rewrites and adds files there for the given time. Once a minute it samples the program's
// private memory and the versions in the storage, and says when the storage stopped
// growing while files changed (a stuck state). At the end it waits for the last changes to be
// stored, ends the program by its Exit command, restores everything into another folder with a
// second, command-line start and compares every file with its original.
//
//   tools/wine-session.sh BUILD wine 'B:\bench\soak_tessarom.exe' [seconds, default 1800]
// With "batch [files, default 2000] [shown]" it instead writes that many new files at once and says
// how much of the program's CPU its main window's thread spent until all were stored (target 5 %),
// with the main window hidden (as the program starts) or, with "shown", open on its Current
// activity window.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "BenchSupport.h"

using namespace benchsupport;

namespace {

const std::wstring kProgram = L"W:\\SoakProgram\\";
const std::wstring kWork = L"W:\\SoakWork\\";
const std::wstring kStorage = L"S:\\SoakStore\\";
const std::wstring kRestored = L"T:\\SoakRestored\\";
constexpr int kFiles = 300;
constexpr UINT kExitCommand = 57665;

std::wstring WorkFile(int n)
{
    wchar_t name[64];
    swprintf(name, 64, L"%lsdir%02d\\file%04d.txt", kWork.c_str(), n % 20, n);
    return name;
}

std::string Content(std::mt19937& random, int n, unsigned generation)
{
    std::string text = "file " + std::to_string(n) + " generation " + std::to_string(generation) + "\r\n";
    const size_t lines = 20 + random() % 400;
    for (size_t i = 0; i < lines; ++i)
        text += "line " + std::to_string(i) + " " + std::to_string(random()) + "\r\n";
    return text;
}

bool CopyProgram(const wchar_t* name)
{
    const std::wstring from = std::wstring(L"B:\\program\\") + name;
    return CopyFileW(from.c_str(), (kProgram + name).c_str(), FALSE) != 0;
}

void PrepareSetUp()
{
    RemoveTree(kProgram);
    RemoveTree(kWork);
    RemoveTree(kStorage);
    RemoveTree(kRestored);
    CreateFolders(kProgram + L"x");
    CreateFolders(kStorage + L"x");
    if (!CopyProgram(L"Tessarom.exe") || !CopyProgram(L"Pelandra.exe")) {
        fprintf(stderr, "B:\\program lacks Tessarom.exe or Pelandra.exe: build first\n");
        exit(2);
    }
    const std::string ini =
        "[General]\r\nBackupLocation=" + Narrow(kStorage.substr(0, kStorage.size() - 1)) +
        "\r\nMaxVersions=5\r\nCompression=6\r\nBackupFrequency=0\r\nTimeWindow=0\r\n"
        "[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=" + Narrow(kWork) + "*\r\n"
        "[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
        "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n";
    WriteAll(kProgram + L"Tessarom.ini", ini);
    DatabaseHeader header{};
    memcpy(header.text, DATABASE_HEADER_TEXT, sizeof(header.text));
    WriteAll(kStorage + L"DATABASE.DAT", std::string(reinterpret_cast<const char*>(&header), sizeof(header)));
    WriteAll(kStorage + L"README.TXT", "Tessarom backup storage\r\n");
}

PROCESS_INFORMATION StartProgram(const std::wstring& args)
{
    std::wstring command = L"\"" + kProgram + L"Tessarom.exe\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, kProgram.c_str(),
                        &startup, &process)) {
        fprintf(stderr, "cannot start Tessarom.exe (%lu)\n", GetLastError());
        exit(2);
    }
    CloseHandle(process.hThread);
    return process;
}

struct WindowSearch {
    DWORD processId;
    bool (*fits)(HWND);
    HWND found;
};

// The first top-level window of the process that fits, or none.
HWND WindowOf(DWORD processId, bool (*fits)(HWND))
{
    WindowSearch search{processId, fits, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && s->fits(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program's main frame: its top-level window with a menu.
HWND MainFrameOf(DWORD processId)
{
    return WindowOf(processId, [](HWND window) { return GetMenu(window) != nullptr; });
}

// Stored files below the storage folder, without the database and its note. A stored copy carries
// its original's last-write time, so copies newer than the previous sample's newest are the
// versions stored since (the ring reuses its slots, so the number of files alone stops growing).
struct StoreScan {
    unsigned files = 0;
    unsigned long long bytes = 0;
    unsigned long long newest = 0;
    unsigned newer = 0;
};

void ScanStore(const std::wstring& folder, unsigned long long since, StoreScan& scan)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!wcscmp(data.cFileName, L".") || !wcscmp(data.cFileName, L".."))
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ScanStore(folder + data.cFileName + L"\\", since, scan);
        } else if (folder != kStorage) {
            ++scan.files;
            scan.bytes += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            const unsigned long long written =
                (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                data.ftLastWriteTime.dwLowDateTime;
            if (written > since)
                ++scan.newer;
            if (written > scan.newest)
                scan.newest = written;
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

struct Sample {
    double seconds;
    SIZE_T privateBytes;
    SIZE_T workingSet;
    unsigned storedFiles;
    unsigned long long storedBytes;
    unsigned long long newest;   // last-write time of the newest stored copy
    unsigned versions;           // versions stored since the start
    unsigned changes;
};

Sample TakeSample(HANDLE process, double start, unsigned changes, const Sample* previous)
{
    Sample s{Now() - start, 0, 0, 0, 0, 0, 0, changes};
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
        // Wine keeps the commit charge in PagefileUsage; PrivateUsage stays 0 there.
        s.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
        s.workingSet = memory.WorkingSetSize;
    }
    StoreScan scan;
    ScanStore(kStorage, previous ? previous->newest : 0, scan);
    s.storedFiles = scan.files;
    s.storedBytes = scan.bytes;
    s.newest = previous && previous->newest > scan.newest ? previous->newest : scan.newest;
    s.versions = (previous ? previous->versions : 0) + scan.newer;
    return s;
}

void PrintSample(const Sample& s)
{
    printf("%7.0f s  changes %6u  versions stored %6u  stored files %5u (%7.1f MB)  private %6.1f MB  "
           "working set %6.1f MB\n",
           s.seconds, s.changes, s.versions, s.storedFiles, s.storedBytes / 1048576.0,
           s.privateBytes / 1048576.0, s.workingSet / 1048576.0);
    fflush(stdout);
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

double FiletimeSeconds(const FILETIME& time)
{
    return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

double ThreadCpuSeconds(DWORD threadId)
{
    FILETIME created, ended, kernel, user;
    const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
    if (!thread)
        return 0;
    const bool ok = GetThreadTimes(thread, &created, &ended, &kernel, &user);
    CloseHandle(thread);
    return ok ? FiletimeSeconds(kernel) + FiletimeSeconds(user) : 0;
}

// CPU seconds (user and kernel) of one thread of another process, or of all its threads
// (thread id 0; summed over the threads, which also counts under Wine, where the process's own
// times of another process are not kept).
double CpuSeconds(DWORD processId, DWORD threadId)
{
    if (threadId != 0)
        return ThreadCpuSeconds(threadId);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    double total = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == processId)
            total += ThreadCpuSeconds(entry.th32ThreadID);
    CloseHandle(snapshot);
    return total;
}

// Wine's own CPU cost, in this process, of taking one posted message off a thread's queue and
// handing it to a window that does nothing with it: the least that any item message costs the
// program's main window thread.
double MessageTakingSeconds()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SoakMessageFloor";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    constexpr int kMessages = 20000;
    for (int i = 0; i < kMessages; ++i)
        PostMessageW(window, WM_USER + 1, i, 0);
    const DWORD self = GetCurrentThreadId();
    const double before = ThreadCpuSeconds(self);
    MSG message;
    int taken = 0;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
        ++taken;
    }
    const double seconds = ThreadCpuSeconds(self) - before;
    DestroyWindow(window);
    return taken ? seconds / taken : 0;
}

// A shown dialog box of the process, or none.
HWND DialogOf(DWORD processId)
{
    return WindowOf(processId, [](HWND window) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        return IsWindowVisible(window) && wcscmp(name, L"#32770") == 0;
    });
}

// Opens the main window with its Current activity window, as the user would: the first-run
// notice of the empty database is answered "continue" and the tray's Open command given.
// Whether a report list of the frame is on the screen (the hidden store views are not).
bool ShowsAReportList(HWND frame)
{
    bool shown = false;
    EnumChildWindows(
        frame,
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t name[32] = {};
            GetClassNameW(window, name, 32);
            if (wcscmp(name, L"SysListView32") == 0 && IsWindowVisible(window))
                *reinterpret_cast<bool*>(param) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

bool OpenMainWindow(const PROCESS_INFORMATION& program, HWND frame)
{
    constexpr UINT kFirstRunContinue = 1152;
    constexpr UINT kOpenCommand = 32771;
    constexpr UINT kCurrentActivityCommand = 32808;
    // The notice comes after the database read (and the splash), and the frame opens only
    // once no box of it is up: ask again until the Current activity window is on the screen.
    for (int i = 0; i < 100 && !ShowsAReportList(frame); ++i) {
        if (HWND notice = DialogOf(program.dwProcessId))
            PostMessageW(notice, WM_COMMAND, MAKEWPARAM(kFirstRunContinue, BN_CLICKED), 0);
        else
            PostMessageW(frame, WM_COMMAND, IsWindowVisible(frame) ? kCurrentActivityCommand : kOpenCommand, 0);
        Sleep(200);
    }
    return ShowsAReportList(frame);
}

// A batch of new files written at once while the program runs with its main window: how much
// of the program's CPU the main window's thread (which takes the engine's item messages and
// updates the report views) spends until every file is stored. Threads that ended meanwhile
// are not counted.
int BatchCpu(int files, bool shown)
{
    PrepareSetUp();
    if (shown) {
        // The start wizard stays away; the Current activity window fills the main window.
        std::string ini = ReadAll(kProgram + L"Tessarom.ini");
        ini += "[UISettings]\r\nShowStartWizard=0\r\nMDIChildMaximized=1\r\n";
        WriteAll(kProgram + L"Tessarom.ini", ini);
    }
    CreateFolders(kWork + L"x");
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", kWork.substr(0, kWork.size() - 1).c_str());
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");
    PROCESS_INFORMATION program = StartProgram(L"");
    HWND frame = nullptr;
    for (int i = 0; i < 300 && !(frame = MainFrameOf(program.dwProcessId)); ++i)
        Sleep(100);
    if (!frame) {
        printf("FAIL: no main frame window found\n");
        TerminateProcess(program.hProcess, 1);
        return 1;
    }
    if (shown && !OpenMainWindow(program, frame)) {
        printf("FAIL: the main window did not open\n");
        TerminateProcess(program.hProcess, 1);
        return 1;
    }
    Sleep(3000);
    const DWORD uiThread = GetWindowThreadProcessId(frame, nullptr);
    const double uiBefore = CpuSeconds(program.dwProcessId, uiThread);
    const double allBefore = CpuSeconds(program.dwProcessId, 0);
    const double start = Now();
    std::mt19937 random(20270103);
    for (int n = 0; n < files; ++n) {
        wchar_t name[64];
        swprintf(name, 64, L"%lsbatch%02d\\file%05d.txt", kWork.c_str(), n % 20, n);
        CreateFolders(name);
        WriteAll(name, Content(random, n, 0));
    }
    StoreScan scan;
    while (Now() - start < 600) {
        scan = StoreScan{};
        ScanStore(kStorage, 0, scan);
        if (scan.files >= static_cast<unsigned>(files))
            break;
        Sleep(500);
    }
    const double wall = Now() - start;
    const double ui = CpuSeconds(program.dwProcessId, uiThread) - uiBefore;
    const double all = CpuSeconds(program.dwProcessId, 0) - allBefore;
    const double share = all > 0 ? 100 * ui / all : 0;
    printf("batch%s: %d files written at once, %u stored within %.1f s; the program used %.2f s of CPU, its main "
           "window's thread %.2f s: %.1f%% (target <= 5%%): %s\n",
           shown ? " (main window shown)" : "", files, scan.files, wall, all, ui, share,
           MetText(scan.files >= static_cast<unsigned>(files) && share <= 5));
    // Each file is announced twice (added, then changed once stored); Wine's taking of each
    // message off the queue is a floor under the thread's share.
    const double perMessage = MessageTakingSeconds();
    const double floor = 2.0 * files * perMessage;
    printf("floor: Wine takes a posted message off a queue in %.1f us of CPU here; %d item messages: %.2f s, "
           "%.1f%% of the program's CPU\n",
           perMessage * 1e6, 2 * files, floor, all > 0 ? 100 * floor / all : 0);
    PostMessageW(frame, WM_COMMAND, kExitCommand, 0);
    if (WaitForSingleObject(program.hProcess, 120000) != WAIT_OBJECT_0)
        TerminateProcess(program.hProcess, 1);
    CloseHandle(program.hProcess);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1 && wcscmp(argv[1], L"batch") == 0)
        return BatchCpu(argc > 2 ? _wtoi(argv[2]) : 2000, argc > 3 && wcscmp(argv[3], L"shown") == 0);
    const double seconds = argc > 1 ? _wtof(argv[1]) : 1800.0;
    PrepareSetUp();
    std::mt19937 random(20261229);
    std::vector<unsigned> generation(kFiles, 0);
    // Half of the files exist before the start; the rest appear during the run.
    for (int n = 0; n < kFiles / 2; ++n) {
        WriteAll(WorkFile(n), Content(random, n, 0));
        generation[n] = 1;
    }
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", kWork.substr(0, kWork.size() - 1).c_str());
    PROCESS_INFORMATION program = StartProgram(L"");
    // Changes count from the moment the program is up: its frame exists and the tracker watches.
    for (int i = 0; i < 300 && !MainFrameOf(program.dwProcessId); ++i)
        Sleep(100);
    Sleep(3000);
    const double start = Now();
    printf("soak: %.0f s of changes to %d files in %ls, storage %ls\n", seconds, kFiles, kWork.c_str(),
           kStorage.c_str());

    std::vector<Sample> samples;
    unsigned changes = 0;
    unsigned stuckMinutes = 0;
    double nextSample = 0;
    for (;;) {
        const double now = Now() - start;
        if (WaitForSingleObject(program.hProcess, 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(program.hProcess, &code);
            printf("FAIL: Tessarom.exe ended by itself after %.0f s with exit code %lu\n", now, code);
            return 1;
        }
        if (now >= nextSample) {
            samples.push_back(TakeSample(program.hProcess, start, changes,
                                         samples.empty() ? nullptr : &samples.back()));
            PrintSample(samples.back());
            // A minute of changes without one newer stored copy: the program no longer backs up.
            if (samples.size() > 2 && samples.back().newest == samples[samples.size() - 2].newest)
                ++stuckMinutes;
            nextSample += 60;
        }
        if (now >= seconds)
            break;
        // About five changes a second: mostly rewrites, now and then a new file.
        int n = static_cast<int>(random() % kFiles);
        WriteAll(WorkFile(n), Content(random, n, generation[n]++));
        ++changes;
        Sleep(150 + random() % 100);
    }

    // The last changes are stored within the engine's own delays; then the program is ended.
    Sleep(30000);
    samples.push_back(TakeSample(program.hProcess, start, changes, &samples.back()));
    PrintSample(samples.back());
    HWND frame = MainFrameOf(program.dwProcessId);
    if (!frame) {
        printf("FAIL: no main frame window found\n");
        TerminateProcess(program.hProcess, 1);
        return 1;
    }
    PostMessageW(frame, WM_COMMAND, kExitCommand, 0);
    if (WaitForSingleObject(program.hProcess, 120000) != WAIT_OBJECT_0) {
        printf("FAIL: Tessarom.exe did not end within 120 s of Exit\n");
        TerminateProcess(program.hProcess, 1);
        return 1;
    }
    CloseHandle(program.hProcess);

    PROCESS_INFORMATION restore = StartProgram(L"/Restore -RestoreTo=" + kRestored);
    WaitForSingleObject(restore.hProcess, 600000);
    DWORD restoreCode = 1;
    GetExitCodeProcess(restore.hProcess, &restoreCode);
    CloseHandle(restore.hProcess);

    unsigned same = 0, differ = 0;
    for (int n = 0; n < kFiles; ++n) {
        // Files written before the start and never changed since are not reported, so not stored.
        if (generation[n] < 2 && !(n >= kFiles / 2 && generation[n] == 1))
            continue;
        const std::wstring original = WorkFile(n);
        // W:\SoakWork\... is restored below the destination as W\SoakWork\...
        const std::wstring restored = kRestored + original.substr(0, 1) + original.substr(2);
        if (ReadAll(original) == ReadAll(restored)) {
            ++same;
        } else {
            ++differ;
            if (differ <= 5)
                printf("differs: %ls\n", original.c_str());
        }
    }
    const Sample& first = samples.size() > 1 ? samples[1] : samples.front();
    const Sample& last = samples.back();
    printf("\nsummary: %u changes over %.0f s; %u versions stored; restore exit code %lu; %u files equal "
           "their originals, %u differ\n",
           changes, seconds, last.versions, restoreCode, same, differ);
    printf("private memory %.1f MB after the first minute, %.1f MB at the end; "
           "minutes without a new version while files changed: %u\n",
           first.privateBytes / 1048576.0, last.privateBytes / 1048576.0,
           stuckMinutes);
    return (restoreCode == 0 && differ == 0 && stuckMinutes == 0) ? 0 : 1;
}
