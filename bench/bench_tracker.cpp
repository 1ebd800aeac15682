// Figures for the change tracker's record of file states, on a tree of 10,000 folders holding
// 100,000 files below W:\BenchTracker\Tree (made once, kept for later runs):
//   settle   time from the start of watching until the roots are listed and watched, without a
//            record (a first start) and with the record of the last run, 1,000 files changed
//            in between; what the start-up comparison adds (reading the record and comparing,
//            timed inside the settling; target <= 10 s; the settling itself is to stay under 30 s)
//   record   its bytes per recorded file, and the time of one write
//   refresh  CPU time while watching for a while with one file changed every 2 s, so that the
//            record is due at every interval and each report goes through the journal to a
//            reader that acknowledges it as the engine does: this process and, when the Wine
//            server's process status file is given, the server too (target < 1% of one core)
// Run with tools/bench-tracker.sh BUILD [refresh seconds, default 60], which passes the server's
// status file; or tools/wine-session.sh BUILD wine 'B:\bench\bench_tracker.exe' [seconds].
#include "BenchSupport.h"
#include "DriverReports.h"
#include "tracker/ChangeTracker.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace benchsupport;

namespace {

const std::wstring kBase = L"W:\\BenchTracker\\";
const std::wstring kTree = kBase + L"Tree";
const std::wstring kRecords = L"S:\\BenchTracker\\";
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 99;    // 100 + 100 x 99 = 10,000 folders
constexpr int kFilesPerFolder = 10;  // 100,000 files

std::wstring FolderPath(int top, int sub)
{
    std::wstring path = kTree + L"\\t" + std::to_wstring(top);
    if (sub >= 0)
        path += L"\\s" + std::to_wstring(sub);
    return path;
}

std::wstring FilePath(int top, int sub, int file)
{
    return FolderPath(top, sub) + L"\\file" + std::to_wstring(file) + L".dat";
}

bool MakeTree()
{
    const std::wstring done = kBase + L"tree-complete";
    if (GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    RemoveTree(kBase);
    CreateDirectoryW(kBase.substr(0, kBase.size() - 1).c_str(), nullptr);
    CreateDirectoryW(kTree.c_str(), nullptr);
    const double began = Now();
    for (int top = 0; top < kTopFolders; ++top) {
        CreateDirectoryW(FolderPath(top, -1).c_str(), nullptr);
        for (int sub = -1; sub < kSubFolders; ++sub) {
            if (sub >= 0)
                CreateDirectoryW(FolderPath(top, sub).c_str(), nullptr);
            // The folder itself holds files too, so files lie at every depth: 10 per folder.
            for (int file = 0; file < kFilesPerFolder; ++file)
                if (!WriteAll(FilePath(top, sub, file), "content of a file"))
                    return false;
        }
    }
    printf("tree: %d folders, %d files made in %.1f s\n", kTopFolders * (kSubFolders + 1),
           kTopFolders * (kSubFolders + 1) * kFilesPerFolder, Now() - began);
    return WriteAll(done, "");
}

// A tracker over the tree, as the engine's first report read starts it, with a reader that
// acknowledges every buffer as the engine's merge does.
class Run {
public:
    explicit Run(const std::wstring& recordFolder)
    {
        tracker::TrackerOptions options;
        options.rootsGiven = true;
        options.roots = {kTree};
        options.recordGiven = true;
        options.recordFolder = recordFolder;
        m_tracker = std::make_unique<tracker::ChangeTracker>(options);
        m_session = m_tracker->OpenSession();
        const double began = Now();
        ready = m_tracker->StartWatching(600000);
        settleSeconds = Now() - began;
        m_reader = std::thread([this] {
            std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
            DWORD bytes = 0;
            while (m_tracker->ReadReports(m_session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes)) {
                const unsigned long long sequence = tracker::ChangeTracker::LastSequence(m_session);
                for (size_t at = 0; at < bytes;) {
                    const wchar_t* path = nullptr;
                    size_t chars = 0;
                    const size_t size = ReadDriverReportEntry(buffer.data() + at, bytes - at, &path, &chars);
                    if (size == 0)
                        break;
                    ++reports;
                    at += size;
                }
                m_tracker->ReportsTaken(sequence, sequence);
            }
        });
    }
    ~Run()
    {
        m_tracker->ClientExit();
        m_tracker->CancelRead(m_session);
        m_reader.join();
        m_tracker->CloseSession(m_session);
    }
    tracker::ChangeTracker& Tracker() { return *m_tracker; }

    bool ready = false;
    double settleSeconds = 0;
    std::atomic<size_t> reports{0};

private:
    std::unique_ptr<tracker::ChangeTracker> m_tracker;
    tracker::TrackerSession* m_session = nullptr;
    std::thread m_reader;
};

void Verdict(const char* what, double value, double target, const char* unit)
{
    printf("%s: %.2f %s (target <= %.2f %s): %s\n", what, value, unit, target, unit, MetText(value <= target));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int refreshSeconds = argc >= 2 ? _wtoi(argv[1]) : 60;
    const std::wstring serverStat = ServerStatFile();
    if (!MakeTree()) {
        printf("tree: could not be made\n");
        return 1;
    }
    RemoveTree(kRecords);
    CreateDirectoryW(kRecords.substr(0, kRecords.size() - 1).c_str(), nullptr);

    double firstSettle = 0;
    {
        Run first(kRecords);
        if (!first.ready) {
            printf("settle: the first run did not get ready\n");
            return 1;
        }
        firstSettle = first.settleSeconds;
        printf("settle without a record: %.2f s, %zu folders watched\n", firstSettle,
               first.Tracker().WatchedFolders());
        Verdict("settle without a record", firstSettle, 30, "s");
        // The record of the first start, written soon after it settled.
        const double waitBegan = Now();
        while (first.Tracker().RecordWrites() == 0 && Now() - waitBegan < 120)
            Sleep(50);
    }

    // Between the runs: 1,000 files changed.
    for (int i = 0; i < 1000; ++i)
        WriteAll(FilePath(i % kTopFolders, i / kTopFolders, 0), "changed while no one watched");

    Run second(kRecords);
    if (!second.ready) {
        printf("settle: the second run did not get ready\n");
        return 1;
    }
    printf("settle with the record: %.2f s (%+.2f s against the first start, whose listing varies with the "
           "machine's load); %zu differences reported at the start (1000 made)\n",
           second.settleSeconds, second.settleSeconds - firstSettle, second.Tracker().DifferencesAtStart());
    // Measured inside the settling: reading the record and comparing every folder with it.
    Verdict("start-up comparison adds", second.Tracker().CompareMs() / 1000.0, 10, "s");
    Verdict("settle with the record", second.settleSeconds, 30, "s");

    // The record of this start, and what one write of it costs.
    const double writeBegan = Now();
    while (second.Tracker().RecordWrites() == 0 && Now() - writeBegan < 120)
        Sleep(10);
    const double firstWrite = Now() - writeBegan;
    const size_t files = second.Tracker().RecordedFiles();
    const size_t bytes = second.Tracker().RecordBytes();
    printf("record: %zu bytes for %zu files in %zu folders: %.1f bytes per file (folders included); written "
           "within %.2f s of settling, in %lu ms\n",
           bytes, files, second.Tracker().WatchedFolders(), files ? static_cast<double>(bytes) / files : 0.0,
           firstWrite, second.Tracker().RecordWriteMs());

    // Refresh while running: one change every 2 s keeps the record due at every interval.
    Sleep(2000);
    const unsigned long writesBefore = second.Tracker().RecordWrites();
    const double cpuBefore = ProcessCpuSeconds();
    const double serverBefore = ServerCpuSeconds(serverStat);
    const double began = Now();
    int changes = 0;
    while (Now() - began < refreshSeconds) {
        WriteAll(FilePath(changes % kTopFolders, 50, 1), "trickle " + std::to_string(changes));
        ++changes;
        Sleep(2000);
    }
    const double wall = Now() - began;
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double server = serverBefore >= 0 ? ServerCpuSeconds(serverStat) - serverBefore : -1;
    const unsigned long writes = second.Tracker().RecordWrites() - writesBefore;
    printf("refresh: %d changes, %lu record writes, %zu journal entries left, in %.1f s\n", changes, writes,
           second.Tracker().JournalEntries(), wall);
    printf("refresh: this process %.3f s of CPU: %.2f%% of one core\n", cpu, 100 * cpu / wall);
    if (server >= 0) {
        printf("refresh: Wine server %.3f s of CPU: %.2f%% of one core\n", server, 100 * server / wall);
        Verdict("refresh, Wine server included", 100 * (cpu + server) / wall, 1, "% of one core");
    } else {
        printf("refresh: the Wine server's share is not measured (run through tools/bench-tracker.sh)\n");
        Verdict("refresh, this process alone", 100 * cpu / wall, 1, "% of one core");
    }
    fflush(stdout);
    return 0;
}
