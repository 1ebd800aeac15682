// Figures of the backup pipeline:
//   throughput  OP_BACKUP_FILES on a started engine against the reference program (one thread,
//               zlib level 6 into a temporary file in the target and a rename, nothing else), for
//               2,000 small real files and for one 256 MB file of mixed real data, at Compression
//               6 and 0: files/s, MB/s and the ratio engine / reference (targets as for the
//               continuous path); at Compression 0 the reference is a plain copy
//   continuous  the continuous path: the same files written into a folder the change tracker
//               watches, BackupFrequency 0, until the last version is stored; split into the
//               waiting the settling and the timer impose and the processing of the automatic
//               batches, which is set against the reference on the same files (target 0.95 at
//               Compression 6, 0.9 against a plain copy at Compression 0)
//   latency     BackupFrequency 0, changes noticed by the change tracker: time from a change to
//               its stored version, over 50 changes
//   merge       cost per merged report with 1,000 and with 100,000 records in the database
//   memory      memory per pending entry (as a report, and merged)
//   steps       where a small file's backup spends its time, step by step
//   convert     Compression 0 to 6 over a storage of the same originals, against the reference
//   move        a location move of 10,000 files (1 GB; -movekb sets each file's KB) and a folder
//               move of 10,000 records with 3 versions, against a mover of our own
//   bench_backup [throughput|continuous|latency|merge|memory|steps|convert|move]... [-small FOLDER]... [-big FILE]
// defaults: every part; B:\bench-usr\lib\python3.11 and B:\bench-usr\lib\python3 (BUILD/bench-usr a
// link to /usr), and B:\bench-data\mixed.bin. Run with
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_backup.exe'
#include "BenchSupport.h"
#include "BackupEngine.h"
#include "FileNameList.h"
#include "FileWrappers.h"
#include "MessageWindowThread.h"
#include "backup_reference.h"
#include "copy/CopyStream.h"
#include "storage_change_bench.h"
#include "tracker/ChangeTracker.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace benchsupport;

namespace {

constexpr size_t kSmallFiles = 2000;
// Rounds after the warm-up; each round runs the reference and the engine, so a change of the
// machine's load meets both, and a round's ratio is taken within it.
constexpr int kRounds = 6;
constexpr int kContinuousRounds = 3;
const std::wstring kBenchFolder = L"S:\\bench-backup\\";
const std::wstring kWorkFolder = L"W:\\bench-backup\\";

// Regular files of 4 KB to 1 MB below a folder, in the order the file system lists them.
void CollectFiles(const std::wstring& folder, std::vector<std::wstring>* files, uint64_t* bytes, size_t limit)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> folders;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(folder + name + L"\\");
        } else if (found.nFileSizeHigh == 0 && found.nFileSizeLow > 4096 && found.nFileSizeLow <= (1u << 20) &&
                   files->size() < limit) {
            files->push_back(folder + name);
            *bytes += found.nFileSizeLow;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::wstring& sub : folders)
        if (files->size() < limit)
            CollectFiles(sub, files, bytes, limit);
}

// Copies the files below `into` (drive letters become folders): the engine takes in files of
// fixed drives only, and B: counts as removable.
std::vector<std::wstring> Stage(const std::vector<std::wstring>& files, const std::wstring& into)
{
    std::vector<std::wstring> staged;
    for (const std::wstring& file : files) {
        const std::wstring target = into + file.substr(0, 1) + file.substr(2);
        CreateFolders(target);
        if (!CopyFileW(file.c_str(), target.c_str(), FALSE)) {
            fprintf(stderr, "cannot stage %s\n", Narrow(file).c_str());
            continue;
        }
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_ARCHIVE);
        staged.push_back(target);
    }
    return staged;
}

uint64_t FileBytes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The engine's window on a thread of its own: counts errors and storage-full reports, answers
// questions with "stop", and signals the end of the operation awaited.
class BenchWindow {
public:
    BenchWindow() : finished_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~BenchWindow()
    {
        window_.Destroy();
        CloseHandle(finished_);
    }
    HWND Handle() const { return window_.Handle(); }
    void Expect(int op) { awaited_ = op; }
    bool Wait() { return WaitForSingleObject(finished_, 60 * 60 * 1000) == WAIT_OBJECT_0; }
    std::atomic<long> errors{0};
    std::atomic<long> storageFull{0};
    // Seconds the automatic batches took from their start to their end message, summed, and
    // their count; Reset clears both.
    double BatchSeconds()
    {
        std::lock_guard<std::mutex> lock(batchMutex_);
        return batchSeconds_;
    }
    int Batches()
    {
        std::lock_guard<std::mutex> lock(batchMutex_);
        return batches_;
    }
    // Waits (up to `seconds`) until no automatic batch is under way and one has ended: the last
    // version can be in place before its batch's end message arrives.
    void WaitBatchEnd(double seconds)
    {
        for (const double until = Now() + seconds; Now() < until; Sleep(5)) {
            std::lock_guard<std::mutex> lock(batchMutex_);
            if (batchStart_ == 0 && batches_ > 0)
                return;
        }
    }
    void ResetBatches()
    {
        std::lock_guard<std::mutex> lock(batchMutex_);
        batchSeconds_ = 0;
        batches_ = 0;
    }

private:
    bool OnMessage(UINT message, WPARAM wParam, LRESULT* result)
    {
        *result = 0;
        switch (message) {
        case WM_ENGINE_QUESTION:
            *result = wParam == Q_STORAGE_UNAVAILABLE ? REPLY_SWITCH_TO_STOPPED : 1;
            return true;
        case WM_ENGINE_ERROR:
            ++errors;
            return true;
        case WM_ENGINE_STORAGE_FULL:
            ++storageFull;
            return true;
        case WM_ENGINE_OP_STARTED:
            if (wParam == OP_AUTO_BACKUP) {
                std::lock_guard<std::mutex> lock(batchMutex_);
                batchStart_ = Now();
            }
            return true;
        case WM_ENGINE_OP_FINISHED:
            if (wParam == OP_AUTO_BACKUP) {
                std::lock_guard<std::mutex> lock(batchMutex_);
                if (batchStart_ > 0) {
                    batchSeconds_ += Now() - batchStart_;
                    ++batches_;
                }
                batchStart_ = 0;
            }
            if (static_cast<int>(wParam) == awaited_)
                SetEvent(finished_);
            return true;
        default:
            return false;
        }
    }
    HANDLE finished_ = nullptr;
    std::atomic<int> awaited_{-1};
    std::mutex batchMutex_;
    double batchStart_ = 0;
    double batchSeconds_ = 0;
    int batches_ = 0;
    MessageWindowThread window_{
        [this](UINT message, WPARAM wParam, LPARAM, LRESULT* result) { return OnMessage(message, wParam, result); }};
};

void WriteEmptyDatabase(const std::wstring& storage)
{
    std::string header(DATABASE_HEADER_SIZE, '\0');
    memcpy(header.data(), DATABASE_HEADER_TEXT, 64);
    WriteAll(storage + L"Database.dat", header);
}

// A started engine on a fresh storage, its database read.
struct StartedEngine {
    CBackupSettings settings;
    CBackupEngine engine;
    bool started = false;

    bool Start(const std::wstring& storage, const std::string& general, const std::string& include, HWND window,
               BenchWindow& events)
    {
        RemoveTree(storage);
        CreateFolders(storage + L"x");
        WriteEmptyDatabase(storage);
        const std::wstring program = kWorkFolder + L"program\\";
        CreateFolders(program + L"x");
        std::string location = Narrow(storage);
        location.pop_back();
        const std::string ini = "[General]\r\nBackupLocation=" + location + "\r\n" + general +
                                "[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=" + include +
                                "\r\n[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
                                "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n";
        WriteAll(program + L"Tessarom.ini", ini);
        if (settings.Read(Narrow(program).c_str()) != 0) {
            fprintf(stderr, "the configuration cannot be read\n");
            return false;
        }
        if (engine.Start(&settings, window) != 0) {
            fprintf(stderr, "the engine does not start\n");
            return false;
        }
        started = true;
        events.Expect(OP_READ_DATABASE);
        return engine.RequestReadDatabase(1) == 0 && events.Wait();
    }
    ~StartedEngine()
    {
        if (started)
            engine.Shutdown();
    }
};

// ---- throughput ----

struct Throughput {
    double engine = 0;
    double reference = 0;
    double ratio = 0;  // the median of the rounds' ratios reference / engine
    long errors = 0;
    long stored = 0;
};

bool MeasureThroughput(const std::vector<std::wstring>& files, int level, Throughput* figures)
{
    const std::wstring storage = kBenchFolder + L"store\\";
    const std::wstring reference = kBenchFolder + L"reference\\";
    std::vector<double> engineTimes, referenceTimes, ratios;
    // The first round warms the caches for both and is not counted. The two take turns in going
    // first: the one that follows meets the write-back of the other's files.
    for (int round = 0; round <= kRounds; ++round) {
        double referenceTime = 0;
        auto runReference = [&]() -> bool {
            RemoveTree(reference);
            const double start = Now();
            uint64_t bytes = 0;
            if (!ReferenceBackup(files, reference, level, &bytes)) {
                fprintf(stderr, "the reference failed\n");
                return false;
            }
            referenceTime = Now() - start;
            RemoveTree(reference);
            return true;
        };
        double engineTime = 0;
        auto runEngine = [&]() -> bool {
            BenchWindow window;
            auto run = std::make_unique<StartedEngine>();
            if (!run->Start(storage, "MaxVersions=5\r\nTimeWindow=0\r\nBackupFrequency=60\r\nFreeSpaceLimit=0\r\nCompression=" +
                                         std::to_string(level) + "\r\n",
                            "W:\\*", window.Handle(), window))
                return false;
            CFileNameList** lists = new CFileNameList*[1];
            lists[0] = new CFileNameList("bench", 0, 0, 1024);
            for (const std::wstring& file : files)
                lists[0]->Append(Narrow(file).c_str(), FileBytes(file) / 1024);
            window.Expect(OP_BACKUP_ALL);
            const double start = Now();
            if (run->engine.RequestBackupFiles(lists, 1) != REQUEST_QUEUED || !window.Wait()) {
                fprintf(stderr, "the backup did not run\n");
                return false;
            }
            engineTime = Now() - start;
            figures->stored = run->engine.FilesStored;
            figures->errors = window.errors.load();
            run.reset();
            RemoveTree(storage);
            return true;
        };
        const bool referenceFirst = round % 2 == 0;
        if (!(referenceFirst ? runReference() && runEngine() : runEngine() && runReference()))
            return false;
        if (round) {
            engineTimes.push_back(engineTime);
            referenceTimes.push_back(referenceTime);
            ratios.push_back(referenceTime / engineTime);
        }
    }
    figures->engine = Median(engineTimes);
    figures->reference = Median(referenceTimes);
    figures->ratio = Median(ratios);
    return true;
}

void Throughputs(const std::vector<std::wstring>& small, uint64_t smallBytes, const std::wstring& big)
{
    struct Set {
        const char* name;
        std::vector<std::wstring> files;
        uint64_t bytes;
    };
    RemoveTree(kWorkFolder + L"data\\");
    const Set sets[] = {{"small files", Stage(small, kWorkFolder + L"data\\small\\"), smallBytes},
                        {"one big file", Stage({big}, kWorkFolder + L"data\\big\\"), FileBytes(big)}};
    printf("OP_BACKUP_FILES against the reference (median of %d rounds after a warm-up)\n", kRounds);
    for (const Set& set : sets) {
        if (set.files.empty() || set.bytes == 0) {
            printf("  %s: no data\n", set.name);
            continue;
        }
        double referenceAtSix = 0;
        for (int level : {6, 0}) {
            Throughput t;
            if (!MeasureThroughput(set.files, level, &t))
                continue;
            if (level == 6)
                referenceAtSix = t.reference;
            const double mb = static_cast<double>(set.bytes) / 1048576.0;
            const double n = static_cast<double>(set.files.size());
            printf("  %-12s level %d: %5zu files %7.1f MB\n", set.name, level, set.files.size(), mb);
            printf("    engine    %7.3f s %8.1f files/s %7.1f MB/s  (%ld stored, %ld error reports)%s\n", t.engine,
                   n / t.engine, mb / t.engine, t.stored, t.errors,
                   t.stored == static_cast<long>(set.files.size()) && t.errors == 0 ? "" : "  INCOMPLETE");
            const double target = level == 0 ? 0.9 : 0.95;
            printf("    reference%s %7.3f s %8.1f files/s %7.1f MB/s  ratio engine/reference %.2f, median of the "
                   "rounds' ratios %.2f (target >= %.2f): %s\n",
                   level == 0 ? " (plain copy)" : "", t.reference, n / t.reference, mb / t.reference,
                   t.reference / t.engine, t.ratio, target, MetText(t.ratio >= target));
            // The reference program proper compresses at level 6; the line above holds the engine
            // at level 0 against a plain copy, the stricter of the two.
            if (level == 0 && referenceAtSix > 0)
                printf("    against the reference at level 6 (%.3f s): ratio %.2f\n", referenceAtSix,
                       referenceAtSix / t.engine);
            fflush(stdout);
        }
    }
}

// ---- the continuous path ----

struct ContinuousRound {
    double waiting = 0;     // from the end of the writing to the last version stored, less processing
    double processing = 0;  // the automatic batches that stored the files, start to end
    double reference = 0;   // the reference program on the same files
    int batches = 0;
    size_t stored = 0;
};

// How many of the files have their entry backed up with the version of their last write.
size_t StoredVersions(CBackupEngine& engine, const std::unordered_map<std::wstring, uint64_t>& expected)
{
    size_t stored = 0;
    if (!engine.LockDatabase())
        return 0;
    for (ListNode* node = engine.ListHead[LIST_ACTIVITY]; node; node = node->next) {
        const BackupRecord& record = node->record;
        if (!(record.flags & RF_BACKED_UP))
            continue;
        const auto found = expected.find(std::wstring(record.path, record.length));
        const uint64_t time = (static_cast<uint64_t>(record.lastBackup.dwHighDateTime) << 32) |
                              record.lastBackup.dwLowDateTime;
        if (found != expected.end() && found->second == time)
            ++stored;
    }
    engine.UnlockDatabase();
    return stored;
}

// One round: the files are written into the watched folder as a program writes them; the
// tracker reports them and the automatic batches store them once they have settled.
bool RunContinuous(CBackupEngine& engine, BenchWindow& window, const std::vector<std::string>& contents,
                   const std::vector<std::wstring>& targets, ContinuousRound* round)
{
    window.ResetBatches();
    for (size_t i = 0; i < targets.size(); ++i)
        if (!WriteAll(targets[i], contents[i]))
            return false;
    const double written = Now();
    std::unordered_map<std::wstring, uint64_t> expected;
    for (const std::wstring& target : targets) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
            return false;
        expected[target] = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                           data.ftLastWriteTime.dwLowDateTime;
    }
    while ((round->stored = StoredVersions(engine, expected)) < targets.size() && Now() - written < 600)
        Sleep(20);
    const double total = Now() - written;
    window.WaitBatchEnd(30);
    round->processing = window.BatchSeconds();
    round->batches = window.Batches();
    round->waiting = total - round->processing;
    return round->stored == targets.size();
}

void ContinuousPath(const std::vector<std::wstring>& small, const std::wstring& big)
{
    const std::wstring watch = kWorkFolder + L"continuous\\";
    struct Set {
        const char* name;
        std::vector<std::wstring> sources;
    };
    RemoveTree(kWorkFolder + L"data-continuous\\");
    const Set sets[] = {{"small files", Stage(small, kWorkFolder + L"data-continuous\\small\\")},
                        {"one big file", Stage({big}, kWorkFolder + L"data-continuous\\big\\")}};
    printf("The continuous path: files written into a watched folder until their last version is stored "
           "(BackupFrequency 0; median of %d rounds after a warm-up)\n",
           kContinuousRounds);
    for (const Set& set : sets) {
        if (set.sources.empty())
            continue;
        std::vector<std::string> contents;
        std::vector<std::wstring> targets;
        uint64_t bytes = 0;
        for (const std::wstring& source : set.sources) {
            std::string content;
            if (!ReadAll(source, &content))
                return;
            bytes += content.size();
            contents.push_back(std::move(content));
            targets.push_back(watch + source.substr(kWorkFolder.size()));
            CreateFolders(targets.back());
        }
        for (int level : {6, 0}) {
            SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", watch.substr(0, watch.size() - 1).c_str());
            BenchWindow window;
            StartedEngine run;
            if (!run.Start(kBenchFolder + L"continuous\\",
                           "MaxVersions=5\r\nTimeWindow=0\r\nBackupFrequency=0\r\nFreeSpaceLimit=0\r\nCompression=" +
                               std::to_string(level) + "\r\n",
                           Narrow(watch) + "*", window.Handle(), window))
                return;
            run.engine.Driver.NotifyClientStart();
            run.engine.ResumeDriverThread();
            tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
            if (!tracker || !tracker->StartWatching(60000)) {
                fprintf(stderr, "the change tracker does not watch\n");
                return;
            }
            std::vector<double> waiting, processing, reference, ratios;
            int batches = 0;
            for (int r = 0; r <= kContinuousRounds; ++r) {
                ContinuousRound round;
                auto runReference = [&] {
                    const std::wstring into = kBenchFolder + L"continuous-reference\\";
                    RemoveTree(into);
                    uint64_t read = 0;
                    const double start = Now();
                    const bool ok = ReferenceBackup(set.sources, into, level, &read);
                    round.reference = Now() - start;
                    RemoveTree(into);
                    return ok;
                };
                const bool referenceFirst = r % 2 == 0;
                bool ok = referenceFirst ? runReference() : true;
                ok = ok && RunContinuous(run.engine, window, contents, targets, &round);
                ok = ok && (referenceFirst || runReference());
                if (!ok) {
                    printf("  %s level %d: %zu of %zu stored, the round failed\n", set.name, level, round.stored,
                           targets.size());
                    break;
                }
                if (r == 0)
                    continue;
                waiting.push_back(round.waiting);
                processing.push_back(round.processing);
                reference.push_back(round.reference);
                ratios.push_back(round.reference / round.processing);
                batches += round.batches;
            }
            run.engine.Driver.NotifyClientExit();
            if (ratios.empty())
                continue;
            const double target = level == 0 ? 0.9 : 0.95;
            const double ratio = Median(ratios);
            printf("  %-12s level %d: %5zu files %7.1f MB, %.1f automatic batches a round\n", set.name, level,
                   targets.size(), static_cast<double>(bytes) / 1048576.0,
                   static_cast<double>(batches) / static_cast<double>(ratios.size()));
            printf("    waiting (settling and timer) %6.2f s, processing %6.3f s, the reference%s %6.3f s\n",
                   Median(waiting), Median(processing), level == 0 ? " (plain copy)" : "", Median(reference));
            printf("    processing ratio reference/engine %.2f (target >= %.2f): %s  (%ld error reports)\n", ratio,
                   target, MetText(ratio >= target), window.errors.load());
            fflush(stdout);
        }
    }
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", (kWorkFolder + L"quiet").c_str());
}

// ---- latency ----

void Latency()
{
    const std::wstring storage = kBenchFolder + L"latency\\";
    const std::wstring watch = kWorkFolder + L"watch\\";
    RemoveTree(watch);
    CreateFolders(watch + L"x");
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", watch.substr(0, watch.size() - 1).c_str());
    BenchWindow window;
    StartedEngine run;
    if (!run.Start(storage, "MaxVersions=5\r\nTimeWindow=0\r\nBackupFrequency=0\r\nCompression=6\r\n",
                   Narrow(watch) + "*", window.Handle(), window))
        return;
    run.engine.Driver.NotifyClientStart();
    run.engine.ResumeDriverThread();
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    if (!tracker || !tracker->StartWatching(30000)) {
        fprintf(stderr, "the change tracker does not watch\n");
        return;
    }

    // Changes in a steady stream (each one's merge also runs a batch), then isolated changes,
    // which only the timer's batches take.
    const struct Series {
        const char* name;
        int changes;
        double spacing;  // seconds between two changes
    } series[] = {{"50 changes 0.7 s apart", 50, 0.7}, {"10 isolated changes, 12 s apart", 10, 12.0}};
    printf("Latency from a change to its stored version, BackupFrequency 0 (bound: 5 s settling + 5 s timer = 10 s, +1 s)\n");
    int serial = 0;
    for (const Series& s : series) {
        std::vector<double> written(s.changes, 0), latency(s.changes, -1);
        std::vector<std::wstring> stored(s.changes);
        const std::string content(20000, 'x');
        int next = 0, done = 0;
        const double begin = Now();
        while (done < s.changes && Now() - begin < s.changes * s.spacing + 120) {
            if (next < s.changes && Now() - begin >= next * s.spacing) {
                const std::wstring path = watch + L"change" + std::to_wstring(serial++) + L".txt";
                stored[next] = storage + L"X1\\" + path.substr(0, 1) + path.substr(2);
                WriteAll(path, content + std::to_string(next));
                written[next] = Now();
                ++next;
            }
            for (int i = 0; i < next; ++i) {
                if (latency[i] < 0 && GetFileAttributesW(stored[i].c_str()) != INVALID_FILE_ATTRIBUTES) {
                    latency[i] = Now() - written[i];
                    ++done;
                }
            }
            Sleep(5);
        }
        std::vector<double> measured;
        for (double l : latency)
            if (l >= 0)
                measured.push_back(l);
        printf("  %-32s %2zu stored", s.name, measured.size());
        if (!measured.empty())
            printf(": min %.2f s  median %.2f s  90%% %.2f s  max %.2f s (bound 11 s): %s", Percentile(measured, 0),
                   Median(measured), Percentile(measured, 0.9), Percentile(measured, 1),
                   MetText(measured.size() == static_cast<size_t>(s.changes) && Percentile(measured, 1) <= 11));
        printf("\n");
        fflush(stdout);
    }
    printf("  error reports: %ld\n", window.errors.load());
    fflush(stdout);
    run.engine.Driver.NotifyClientExit();
}

// ---- merge cost and memory, on an engine driven directly as its worker ----

std::string RecordBytes(const std::wstring& path)
{
    std::string record(64 + 2 * path.size(), '\0');
    const uint32_t identifier = Identifier(path);
    const uint64_t when = 0x01D9000000000000ull;
    const uint32_t versions = 1, slot = 1, kb = 4;
    const uint16_t flags = RF_BACKED_UP | RF_COMPRESSED;
    const uint16_t length = static_cast<uint16_t>(path.size());
    memcpy(&record[0], &identifier, 4);
    memcpy(&record[4], &when, 8);
    memcpy(&record[12], &when, 8);
    memcpy(&record[24], &slot, 4);
    memcpy(&record[28], &versions, 4);
    memcpy(&record[32], &kb, 4);
    memcpy(&record[36], &flags, 2);
    record[38] = 0x21;
    record[39] = RECORD_FORMAT;
    memcpy(&record[60], &length, 2);
    memcpy(&record[62], path.data(), 2 * path.size());
    return record;
}

std::wstring KnownFile(size_t i) { return kWorkFolder + L"merge\\known\\f" + std::to_wstring(i) + L".txt"; }
std::wstring NewFile(size_t i) { return kWorkFolder + L"merge\\new\\g" + std::to_wstring(i) + L".txt"; }

// An engine as the worker sees it during a pass, on a storage whose database holds `records`
// records (the first `known` of them KnownFile(0...)).
bool PrepareDirect(CBackupEngine& engine, HWND window, const std::wstring& storage, size_t records, size_t known)
{
    RemoveTree(storage);
    CreateFolders(storage + L"x");
    std::string database(DATABASE_HEADER_SIZE, '\0');
    memcpy(database.data(), DATABASE_HEADER_TEXT, 64);
    for (size_t i = 0; i < records; ++i) {
        const std::wstring path = i < known ? KnownFile(i)
                                            : kWorkFolder + L"archive\\d" + std::to_wstring(i % 97) + L"\\record" +
                                                  std::to_wstring(i) + L".dat";
        database += RecordBytes(path);
    }
    WriteAll(storage + L"Database.dat", database);
    engine.NotifyWindow = window;
    engine.Settings.MaxVersions = 5;
    engine.Settings.Compression = 6;
    if (engine.SetStorageLocation(Narrow(storage).c_str()) ||
        engine.Compressor.SetLevel(6, ENGINE_COPY_BUFFER_SIZE))
        return false;
    if (engine.CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE) ||
        engine.CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE))
        return false;
    if (engine.Driver.Open(FALSE) != DRIVER_OK)
        return false;
    engine.DatabaseFile = engine.OpenDatabase();
    return engine.DatabaseFile != INVALID_HANDLE_VALUE && engine.LoadIndex(1) == 0 && engine.CorruptionFlag == 0;
}

std::vector<WORD> ReportEntry(const std::wstring& path)
{
    std::vector<WORD> entry(path.size() + 2, 0);
    entry[0] = static_cast<WORD>(path.size());
    memcpy(entry.data() + 1, path.c_str(), 2 * path.size());
    return entry;
}

struct MergeTimes {
    double report = 0;  // seconds per report making its entry (the file's lookups)
    double merge = 0;   // seconds per report merging it into the database
    double Total() const { return report + merge; }
};

// Reports of these paths, merged 100 at a time as the driver delivers them.
MergeTimes MergeReports(CBackupEngine& engine, const std::function<std::wstring(size_t)>& pathOf, size_t count)
{
    std::vector<std::vector<WORD>> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back(ReportEntry(pathOf(i)));
    MergeTimes times;
    for (size_t i = 0; i < count; ++i) {
        double start = Now();
        engine.NewPendingEntry(entries[i].data(), EngineThread::Worker);
        times.report += Now() - start;
        if (i % 100 == 99 || i + 1 == count) {
            start = Now();
            engine.MergePending();
            times.merge += Now() - start;
        }
    }
    times.report /= static_cast<double>(count);
    times.merge /= static_cast<double>(count);
    return times;
}

void MergeCost()
{
    constexpr size_t kReports = 2000;
    for (size_t i = 0; i < kReports; ++i) {
        if (FileBytes(KnownFile(i)) == 0)
            WriteAll(KnownFile(i), "known file " + std::to_string(i));
        if (FileBytes(NewFile(i)) == 0)
            WriteAll(NewFile(i), "new file " + std::to_string(i));
    }
    printf("Merge cost per report (%zu reports, merged 100 at a time)\n", kReports);
    MergeTimes known[2], fresh[2];
    const size_t sizes[2] = {1000, 100000};
    for (int s = 0; s < 2; ++s) {
        BenchWindow window;
        CBackupEngine engine;
        if (!PrepareDirect(engine, window.Handle(), kBenchFolder + L"merge\\", sizes[s], kReports)) {
            fprintf(stderr, "the merge database cannot be prepared\n");
            return;
        }
        known[s] = MergeReports(engine, KnownFile, kReports);
        engine.ClearList(LIST_ACTIVITY, 0);
        fresh[s] = MergeReports(engine, NewFile, kReports);
        printf("  %6zu records: a file of the database %6.1f us (entry %6.1f + merge %6.1f), a new file %6.1f us "
               "(entry %6.1f + merge %6.1f)  (%ld error reports)\n",
               sizes[s], known[s].Total() * 1e6, known[s].report * 1e6, known[s].merge * 1e6, fresh[s].Total() * 1e6,
               fresh[s].report * 1e6, fresh[s].merge * 1e6, window.errors.load());
    }
    const double growth[4] = {known[1].Total() / known[0].Total(), known[1].merge / known[0].merge,
                              fresh[1].Total() / fresh[0].Total(), fresh[1].merge / fresh[0].merge};
    printf("  growth from 1,000 to 100,000 records: known files %.2fx (merge alone %.2fx), new files %.2fx "
           "(merge alone %.2fx); limit 1.5x: %s\n",
           growth[0], growth[1], growth[2], growth[3],
           MetText(*std::max_element(growth, growth + 4) <= 1.5));
    fflush(stdout);
}

// Where a small file's backup spends its time: each step of the pipeline timed on its own over
// the same 500 staged files, against the reference's whole time per file.
void Steps(const std::vector<std::wstring>& source)
{
    const std::vector<std::wstring> files =
        Stage(std::vector<std::wstring>(source.begin(), source.begin() + std::min<size_t>(500, source.size())),
              kWorkFolder + L"steps\\");
    if (files.empty())
        return;
    BenchWindow window;
    CBackupEngine engine;
    if (!PrepareDirect(engine, window.Handle(), kBenchFolder + L"steps\\", 0, 0))
        return;
    enum { ENTRY, MERGE, DRIVER, COPY, FREE, PLACE, RECORD, STEPS };
    const char* names[STEPS] = {"report entry (look-ups)", "merge", "driver questions", "copy", "free-space query",
                                "move into the slot", "record write"};
    double spent[STEPS] = {};
    // As the continuous path runs them: the report entry as the driver-report thread makes it
    // from a buffer of the change tracker (whose paths it saw in their long form; the drives'
    // types and the folders' long forms kept for the buffer), the free space kept between the
    // files of a batch. The run's own entries leave the list without a message.
    engine.RememberLongFolders(EngineThread::DriverReport, true);
    engine.RememberDriveTypes(EngineThread::DriverReport, true);
    engine.ReportWalk.walking = true;
    engine.ReportWalk.longForm = true;
    engine.ReportWalk.storageKnown = false;
    engine.FreeSpace.running = true;
    for (const std::wstring& file : files) {
        const std::vector<WORD> report = ReportEntry(file);
        double t = Now();
        ListNode* node = engine.NewPendingEntry(report.data(), EngineThread::DriverReport);
        spent[ENTRY] += Now() - t;
        if (!node)
            continue;
        t = Now();
        ListNode* at = node;
        ListNode* existing = nullptr;
        engine.AddOrUpdateRecord(&at, &existing, 0);
        spent[MERGE] += Now() - t;
        t = Now();
        engine.Driver.BeginCopy(file.c_str());
        spent[DRIVER] += Now() - t;
        t = Now();
        FILETIME lastWrite;
        DWORD storedKB = 0;
        OwnedFile finished;  // as the pipeline keeps it: open until it is in its slot
        engine.CopyToStorageKeptOpen(file.c_str(), engine.BackupTmpPath, &lastWrite, 0x21, &storedKB, 0,
                                     &finished);
        spent[COPY] += Now() - t;
        t = Now();
        engine.Driver.EndCopy();
        spent[DRIVER] += Now() - t;
        t = Now();
        engine.FreeSpace.storedKB += storedKB;
        DWORD freeKB = 0;
        if (!engine.StorageFreeKB(engine.Settings.FreeSpaceLimitKB, &freeKB))
            return;
        spent[FREE] += Now() - t;
        t = Now();
        WCHAR* slot = engine.StoragePath(node->record.path, 1, StoragePathBuffer::Engine);
        WCHAR* folderEnd = wcsrchr(slot, L'\\');
        *folderEnd = 0;
        const DWORD folder = GetFileAttributesW(slot);
        *folderEnd = L'\\';
        if (folder == INVALID_FILE_ATTRIBUTES)
            engine.CreatePathFolders(slot);
        if (finished && RenameOpenCopy(finished, slot)) {
            engine.LateCloser.Close(finished.Release());
        } else {
            finished.Reset();
            MoveFileExW(engine.BackupTmpPath, slot, 0);
        }
        spent[PLACE] += Now() - t;
        t = Now();
        engine.WriteRecord(&node->record, node->index->recordOffset, engine.DatabaseFile);
        spent[RECORD] += Now() - t;
    }
    engine.LateCloser.Drain();
    engine.ReportWalk.walking = false;
    engine.RememberLongFolders(EngineThread::DriverReport, false);
    engine.RememberDriveTypes(EngineThread::DriverReport, false);
    engine.FreeSpace = CBackupEngine::FreeSpaceGauge{};
    uint64_t bytes = 0;
    const double start = Now();
    ReferenceBackup(files, kBenchFolder + L"steps-reference\\", 6, &bytes);
    const double reference = Now() - start;
    RemoveTree(kBenchFolder + L"steps-reference\\");
    const double n = static_cast<double>(files.size());
    printf("Steps of a small file's backup at level 6 (%zu files, microseconds per file)\n", files.size());
    double total = 0;
    for (int i = 0; i < STEPS; ++i) {
        printf("  %-26s %7.0f\n", names[i], spent[i] / n * 1e6);
        total += spent[i];
    }
    printf("  %-26s %7.0f   (the reference program: %.0f per file)\n", "all steps", total / n * 1e6,
           reference / n * 1e6);
    fflush(stdout);
}

void Memory()
{
    constexpr size_t kEntries = 20000;
    BenchWindow window;
    CBackupEngine engine;
    if (!PrepareDirect(engine, window.Handle(), kBenchFolder + L"memory\\", 100000, 0)) {
        fprintf(stderr, "the memory database cannot be prepared\n");
        return;
    }
    std::vector<std::vector<WORD>> entries;
    size_t characters = 0;
    for (size_t i = 0; i < kEntries; ++i) {
        const std::wstring path = kWorkFolder + L"memory\\d" + std::to_wstring(i % 50) + L"\\pending" +
                                  std::to_wstring(i) + L".txt";
        characters += path.size();
        entries.push_back(ReportEntry(path));
    }
    const SIZE_T before = PrivateBytes();
    for (const std::vector<WORD>& entry : entries)
        engine.NewPendingEntry(entry.data(), EngineThread::Worker);
    const SIZE_T reported = PrivateBytes();
    engine.MergePending();
    const SIZE_T merged = PrivateBytes();
    const double n = static_cast<double>(kEntries);
    printf("Memory per pending entry (%zu entries, paths of %.0f characters on average)\n", kEntries,
           static_cast<double>(characters) / n);
    printf("  as a new report %.0f bytes; merged (with its index entry) %.0f bytes; node = %zu + 2 x (length + 1)\n",
           static_cast<double>(reported - before) / n, static_cast<double>(merged - before) / n,
           static_cast<size_t>(offsetof(ListNode, record) + offsetof(BackupRecord, path)));
    fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> smallFolders;
    std::wstring big = L"B:\\bench-data\\mixed.bin";
    std::vector<std::wstring> parts;
    size_t moveKB = 105;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"-big" && i + 1 < argc)
            big = argv[++i];
        else if (arg == L"-movekb" && i + 1 < argc)
            moveKB = static_cast<size_t>(_wtoi(argv[++i]));
        else if (arg == L"-small" && i + 1 < argc)
            smallFolders.push_back(std::wstring(argv[++i]) + L"\\");
        else
            parts.push_back(arg);
    }
    if (smallFolders.empty())
        smallFolders = {L"B:\\bench-usr\\lib\\python3.11\\", L"B:\\bench-usr\\lib\\python3\\"};
    if (parts.empty())
        parts = {L"memory", L"throughput", L"continuous", L"steps", L"latency", L"merge", L"convert", L"move"};  // memory first: on a fresh heap

    CreateFolders(kBenchFolder + L"x");
    CreateFolders(kWorkFolder + L"quiet\\x");
    // Until the latency part, the tracker watches an empty folder.
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", (kWorkFolder + L"quiet").c_str());
    for (const std::wstring& part : parts) {
        if (part == L"throughput") {
            std::vector<std::wstring> small;
            uint64_t bytes = 0;
            for (const std::wstring& folder : smallFolders)
                CollectFiles(folder, &small, &bytes, kSmallFiles);
            Throughputs(small, bytes, big);
        } else if (part == L"continuous") {
            std::vector<std::wstring> small;
            uint64_t bytes = 0;
            for (const std::wstring& folder : smallFolders)
                CollectFiles(folder, &small, &bytes, kSmallFiles);
            ContinuousPath(small, big);
        } else if (part == L"latency") {
            Latency();
        } else if (part == L"merge") {
            MergeCost();
        } else if (part == L"steps") {
            std::vector<std::wstring> small;
            uint64_t bytes = 0;
            for (const std::wstring& folder : smallFolders)
                CollectFiles(folder, &small, &bytes, kSmallFiles);
            Steps(small);
        } else if (part == L"memory") {
            Memory();
        } else if (part == L"convert" || part == L"move") {
            std::vector<std::wstring> small, staged, stagedBig;
            uint64_t bytes = 0;
            if (part == L"convert") {
                for (const std::wstring& folder : smallFolders)
                    CollectFiles(folder, &small, &bytes, kSmallFiles);
                RemoveTree(kWorkFolder + L"data\\");
                staged = Stage(small, kWorkFolder + L"data\\small\\");
                stagedBig = Stage({big}, kWorkFolder + L"data\\big\\");
            }
            StorageChangeFigures(staged, stagedBig, part == L"convert", part == L"move", 10000, moveKB);
        }
    }
    return 0;
}
