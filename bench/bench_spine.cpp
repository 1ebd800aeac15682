// Figures for the engine spine with the change tracker, as the program runs without a driver: a
// started engine on a storage on S:, its driver-report thread reading what the tracker sees below
// W:\BenchSpine\Watched, which holds a tree of 10,000 folders, and a window of its own that takes
// the engine's messages.
//   latency  from writing a new file to its WM_ENGINE_ITEM_ADDED of the activity list at the
//            window: median, 99th percentile and worst of 200 writes, one at a time, into a folder
//            three deep that existed before the watch began (target median < 100 ms under Wine)
//   settle   time from the start of watching until the tree is listed and watched (target 30 s)
//   intake   10,000 new files written at once into ten folders while the driver-report thread
//            still waits: how many reached the activity list, and reports per second from its
//            release to the last announcement (target >= 3,000)
//   idle     CPU time of this process (engine, tracker, window) and of the Wine server over 30 s
//            with nothing changing (target < 1% of one core)
//   again    settling of a second tracker on the same tree after the first watch ended, while a
//            watch elsewhere kept the Wine server's state of it (target 30 s)
// Run with tools/bench-with-server.sh BUILD 'B:\bench\bench_spine.exe' [idle seconds] (the Wine
// server's share needs its status file; TESSAROM_TRACKER_RECORD=off for repeated runs)
#include "BenchSupport.h"
#include "BackupEngine.h"
#include "tracker/ChangeTracker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace benchsupport;

namespace {

bool WriteSmallFile(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

// The window that receives the engine's messages, on a thread of its own: it notes when each
// activity entry was announced, by path (the record stays valid while the entry is listed).
class AnnouncementWindow {
public:
    AnnouncementWindow()
    {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ready; });
    }
    ~AnnouncementWindow()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    HWND Handle() const { return m_window; }

    // Waits until these many activity entries were announced; false on time-out.
    bool WaitForCount(size_t count, double timeoutSeconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                  [&] { return m_announced.size() >= count; });
    }
    // When the path's entry was announced (Now() clock); false on time-out.
    bool WaitForPath(const std::wstring& path, double timeoutSeconds, double* at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool seen = m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                             [&] { return m_announced.count(path) > 0; });
        if (seen)
            *at = m_announced[path];
        return seen;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_announced.size();
    }
    size_t CountUnder(const std::wstring& prefix, double* latest)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        size_t count = 0;
        *latest = 0;
        for (const auto& [path, at] : m_announced) {
            if (path.compare(0, prefix.size(), prefix) == 0) {
                ++count;
                *latest = std::max(*latest, at);
            }
        }
        return count;
    }
    bool FinishedReadingDatabase()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_readFinished;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<AnnouncementWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY) && lParam) {
            const double at = Now();
            const auto* record = reinterpret_cast<const BackupRecord*>(lParam);
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_announced.emplace(std::wstring(record->path, record->length), at);
            self->m_changed.notify_all();
            return 0;
        }
        if (self && message == WM_ENGINE_OP_FINISHED && wParam == OP_READ_DATABASE) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_readFinished = true;
            self->m_changed.notify_all();
            return 0;
        }
        if (message == WM_ENGINE_QUESTION)
            return 1;  // "No"; for the storage question: try again
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Run()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BenchSpineWindow";
        RegisterClassW(&wc);
        m_window = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready = true;
        }
        m_changed.notify_all();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }

    HWND m_window = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<std::wstring, double> m_announced;
    bool m_ready = false;
    bool m_readFinished = false;
};

// A second tracker watches the tree again after the first watch has ended: settling time, and
// whether a file written three folders deep then is reported (the server's old entries of the
// first watch let go).
void SettleAgain(const std::wstring& watched, const std::wstring& probe, bool keeping)
{
    tracker::TrackerOptions options;
    options.rootsGiven = true;
    options.roots = {watched};
    options.recordGiven = true;  // no record, no journal
    tracker::ChangeTracker again(options);
    const double start = Now();
    if (!again.StartWatching(600000)) {
        printf("watch again: the tracker did not begin watching\n");
        return;
    }
    const double settled = Now() - start;
    WriteSmallFile(probe, "again");
    for (int i = 0; i < 1000 && again.QueuedReports() == 0; ++i)
        Sleep(10);
    printf("watch again (tree watched before%s): %zu folders, settled after %.1f s (target <= 30 s): %s; a file "
           "written three folders deep then %s\n",
           keeping ? ", server state kept by a watch elsewhere" : "", again.WatchedFolders(), settled,
           MetText(settled <= 30), again.QueuedReports() > 0 ? "reported" : "NOT reported");
    fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int idleSeconds = argc >= 2 ? _wtoi(argv[1]) : 30;
    const std::wstring base = L"W:\\BenchSpine";
    const std::wstring watched = base + L"\\Watched\\";
    const std::wstring program = base + L"\\Program\\";
    const std::wstring store = L"S:\\BenchSpine\\Store\\";
    RemoveTree(base);
    RemoveTree(L"S:\\BenchSpine");
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(program.c_str(), nullptr);
    CreateDirectoryW(watched.c_str(), nullptr);
    CreateDirectoryW(L"S:\\BenchSpine", nullptr);
    CreateDirectoryW(store.c_str(), nullptr);

    // An empty database, and a configuration that includes the whole work drive; the automatic
    // batch stays out of the way (once an hour).
    std::string header(DATABASE_HEADER_SIZE, '\0');
    memcpy(header.data(), DATABASE_HEADER_TEXT, 64);
    WriteSmallFile(store + L"Database.dat", header);
    WriteSmallFile(program + L"Tessarom.ini",
                   "[General]\r\nBackupLocation=S:\\BenchSpine\\Store\r\nBackupFrequency=60\r\n"
                   "[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=W:\\*\r\n"
                   "[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
                   "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n");

    // The tree of 10,000 folders: 100 folders of 99 subfolders each, plus those 100.
    const double treeStart = Now();
    const std::wstring tree = watched + L"tree\\";
    CreateDirectoryW(tree.c_str(), nullptr);
    size_t folders = 0;
    for (int top = 0; top < 100; ++top) {
        const std::wstring t = tree + L"t" + std::to_wstring(top) + L"\\";
        folders += CreateDirectoryW(t.c_str(), nullptr) ? 1 : 0;
        for (int sub = 0; sub < 99; ++sub)
            folders += CreateDirectoryW((t + L"s" + std::to_wstring(sub)).c_str(), nullptr) ? 1 : 0;
    }
    // The latency folder (three deep) and the intake folders existed before the watch too.
    const std::wstring deep = watched + L"latency\\one\\two\\";
    CreateDirectoryW((watched + L"latency").c_str(), nullptr);
    CreateDirectoryW((watched + L"latency\\one").c_str(), nullptr);
    CreateDirectoryW(deep.c_str(), nullptr);
    const std::wstring intake = watched + L"intake\\";
    CreateDirectoryW(intake.c_str(), nullptr);
    for (int i = 0; i < 10; ++i)
        CreateDirectoryW((intake + L"f" + std::to_wstring(i)).c_str(), nullptr);
    printf("tree: %zu folders made in %.1f s\n", folders, Now() - treeStart);

    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", watched.c_str());
    AnnouncementWindow window;
    CDriverDevice application;
    if (application.Open(FALSE) != DRIVER_OK || application.NotifyClientStart() != DRIVER_OK) {
        printf("no driver and no change tracker\n");
        return 1;
    }
    CBackupSettings settings;
    char programA[MAX_PATH];
    WideCharToMultiByte(CP_ACP, 0, program.c_str(), -1, programA, MAX_PATH, nullptr, nullptr);
    if (settings.Read(programA) != 0) {
        printf("cannot read %ls\n", (program + L"Tessarom.ini").c_str());
        return 1;
    }
    auto engine = std::make_unique<CBackupEngine>();
    if (engine->Start(&settings, window.Handle()) != 0) {
        printf("the engine did not start\n");
        return 1;
    }
    engine->RequestReadDatabase(1);
    for (int i = 0; i < 6000 && !window.FinishedReadingDatabase(); ++i)
        Sleep(10);
    const SIZE_T memoryBefore = PrivateBytes();
    const double watchStart = Now();
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    if (!tracker->StartWatching(600000)) {
        printf("the tracker did not begin watching\n");
        return 1;
    }
    const double settled = Now() - watchStart;
    printf("watch: %zu folders known, %zu watch handles, settled after %.1f s (target <= 30 s): %s; %.0f MB more "
           "memory\n",
           tracker->WatchedFolders(), tracker->FolderHandles(), settled, MetText(settled <= 30),
           (static_cast<double>(PrivateBytes()) - static_cast<double>(memoryBefore)) / 1048576.0);
    fflush(stdout);

    // Intake: 10,000 files at once, written while the driver-report thread still waits, so the
    // report path (tracker hand-out, the engine's look-ups, merge and announcement) is timed on
    // its own and not bounded by how fast this process writes.
    const double burstStart = Now();
    for (int i = 0; i < 10000; ++i)
        WriteSmallFile(intake + L"f" + std::to_wstring(i % 10) + L"\\intake file " + std::to_wstring(i) + L".dat",
                       std::string(static_cast<size_t>(i % 17), 'i'));
    const double burstWritten = Now();
    for (int i = 0; i < 6000 && tracker->QueuedReports() < 10000; ++i)
        Sleep(10);
    const size_t queued = tracker->QueuedReports();
    const double released = Now();
    engine->ResumeDriverThread();
    window.WaitForCount(10000, 300.0);
    double last = 0;
    const size_t arrived = window.CountUnder(intake, &last);
    size_t listed = 0;
    if (engine->LockDatabase()) {
        for (ListNode* node = engine->ListHead[LIST_ACTIVITY]; node; node = node->next)
            if (std::wstring(node->record.path, node->record.length).compare(0, intake.size(), intake) == 0)
                ++listed;
        engine->UnlockDatabase();
    }
    const double intakeRate = arrived / std::max(last - released, 1e-9);
    printf("intake: 10000 files written in %.2f s, %zu queued by the tracker; %zu announced, %zu in the activity "
           "list, %zu lost; the report path took them in %.2f s: %.0f reports/s (target >= 3000): %s; %lu watch "
           "overflows\n",
           burstWritten - burstStart, queued, arrived, listed, 10000 - std::min<size_t>(arrived, 10000),
           last - released, intakeRate, MetText(arrived == 10000 && intakeRate >= 3000), tracker->WatchOverflows());
    fflush(stdout);

    // Latency: one new file at a time, each waited for.
    std::vector<double> latencies;
    size_t missed = 0;
    for (int i = 0; i < 200; ++i) {
        const std::wstring path = deep + L"latency " + std::to_wstring(i) + L".txt";
        const double written = Now();
        WriteSmallFile(path, "latency " + std::to_string(i));
        double announced = 0;
        if (window.WaitForPath(path, 10.0, &announced))
            latencies.push_back(announced - written);
        else
            ++missed;
        Sleep(10);
    }
    if (latencies.empty()) {
        printf("latency: no write reached the engine\n");
        return 1;
    }
    const double median = Percentile(latencies, 0.5);
    printf("latency: %zu writes, median %.1f ms, 99th percentile %.1f ms, worst %.1f ms, %zu not announced "
           "within 10 s (target median < 100 ms): %s\n",
           latencies.size(), 1000 * median, 1000 * Percentile(latencies, 0.99), 1000 * Percentile(latencies, 1.0),
           missed, MetText(median < 0.1));

    // Idle: nothing changes; let what the burst left (the engine's last passes) settle first.
    Sleep(5000);
    const std::wstring serverStat = ServerStatFile();
    const double serverStart = ServerCpuSeconds(serverStat);
    const double cpuStart = ProcessCpuSeconds();
    const double idleStart = Now();
    printf("idle: begins\n");
    fflush(stdout);
    Sleep(static_cast<DWORD>(idleSeconds) * 1000);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double serverEnd = ServerCpuSeconds(serverStat);
    const double wall = Now() - idleStart;
    printf("idle: ends\n");
    if (serverStart >= 0 && serverEnd >= 0) {
        const double server = serverEnd - serverStart;
        const double share = 100 * (cpu + server) / wall;
        printf("idle: %.3f s of CPU of this process and %.3f s of the Wine server's in %.1f s watching %zu folders: "
               "%.2f%% of one core (target < 1%%): %s\n",
               cpu, server, wall, tracker->WatchedFolders(), share, MetText(share < 1));
    } else {
        printf("idle: %.3f s of CPU of this process in %.1f s watching %zu folders: %.2f%% of one core; the Wine "
               "server's share is not counted (run with tools/bench-with-server.sh): target < 1%% not measured\n",
               cpu, wall, tracker->WatchedFolders(), 100 * cpu / wall);
    }
    fflush(stdout);

    // A watch elsewhere keeps the Wine server's notification state after the watch above ends,
    // as other programs' watches do, so the server still holds that watch's folders when the
    // tree is watched again.
    const std::wstring elsewhere = base + L"\\Elsewhere\\";
    CreateDirectoryW(elsewhere.c_str(), nullptr);
    tracker::TrackerOptions keeperOptions;
    keeperOptions.rootsGiven = true;
    keeperOptions.roots = {elsewhere};
    keeperOptions.recordGiven = true;  // no record, no journal
    auto keeper = std::make_unique<tracker::ChangeTracker>(keeperOptions);
    const bool keeping = keeper->StartWatching(60000);

    const double stopStart = Now();
    application.NotifyClientExit();
    engine->Shutdown();
    printf("shutdown: %.2f s\n", Now() - stopStart);
    engine.reset();

    SettleAgain(watched, tree + L"t57\\s63\\again.txt", keeping);
    keeper.reset();
    RemoveTree(base);
    RemoveTree(L"S:\\BenchSpine");
    return 0;
}
