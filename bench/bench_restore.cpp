// Figures of the storage's read side, on a started engine whose worker runs the requests:
//   - restore of every file into another folder against the reference extractor (one thread,
//     inflate into the target, no checks), for 2,000 small real files and for one 256 MB file
//     of mixed real data, at Compression 6 and 0;
//   - validation time per GB stored and comparison time per GB of originals.
// The storages are written by this program's own writer (zlib stream and trailer per stored
// copy, one record each) from real files, which stay the originals of the comparison.
//   - the command-line restore of the real program (BUILD/program/Tessarom.exe) of the one big
//     file against the reference extractor run as a process: start-up to the first byte written
//     (target: at most 0.05 s beyond the reference's) and the whole (target 0.8 of the reference).
//     Beside it, what a start with a hidden window costs on this system before any work of the
//     program's own (bench_start_empty, bench_start_window).
//   bench_restore [SMALL_FOLDER... [-big FILE]] [-cmdline (only the command-line restore)]
// defaults: B:\bench-usr\lib\python3.11 and B:\bench-usr\lib\python3 (BUILD/bench-usr a link to
// /usr), and B:\bench-data\mixed.bin (256 MB). Run with
//   tools/wine-session.sh BUILD wine 'B:\bench\bench_restore.exe'
#include "BenchSupport.h"
#include "BackupEngine.h"
#include "MessageWindowThread.h"
#include "StoredCopyForm.h"
#include "restore_reference.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace benchsupport;

namespace {

constexpr size_t kSmallFiles = 2000;
constexpr int kRounds = 3;
constexpr int kCommandLineRounds = 5;

// Regular files of at most 1 MB below a folder, in the order the file system lists them.
void CollectFiles(const std::wstring& folder, std::vector<std::wstring>* files, size_t limit)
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
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            folders.push_back(folder + name + L"\\");
        else if (found.nFileSizeHigh == 0 && found.nFileSizeLow <= (1u << 20) && files->size() < limit)
            files->push_back(folder + name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::wstring& sub : folders)
        if (files->size() < limit)
            CollectFiles(sub, files, limit);
}

std::wstring Mapped(const std::wstring& path)
{
    return path.substr(0, 1) + path.substr(2);  // C:\a becomes C\a, as below a slot folder
}

struct Storage {
    std::wstring folder;  // ends with "\"
    uint64_t storedBytes = 0;
    uint64_t originalBytes = 0;
    std::vector<ReferenceFile> reference;  // stored copy -> reference target
};

// Writes the storage of these originals: slot 0 of 5, one version each, records in file order.
bool WriteStorage(const std::vector<std::wstring>& originals, int level, const std::wstring& folder,
                  const std::wstring& referenceTarget, Storage* storage)
{
    RemoveTree(folder);
    CreateFolders(folder);
    storage->folder = folder;
    std::string database(1024, '\0');
    memcpy(database.data(), DATABASE_HEADER_TEXT, 64);
    for (const std::wstring& path : originals) {
        std::string content;
        if (!ReadAll(path, &content))
            return false;
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        const std::string stored = testsupport::StoredCopyForm(content, level);
        const std::wstring file = folder + L"X0\\" + Mapped(path);
        if (!WriteAll(file, stored))
            return false;
        HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        SetFileTime(handle, &data.ftLastWriteTime, &data.ftLastWriteTime, &data.ftLastWriteTime);
        CloseHandle(handle);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

        std::string record(64 + 2 * path.size(), '\0');
        const uint32_t identifier = Identifier(path);
        const uint32_t checksum = testsupport::ContentAdler(content);
        const uint32_t versions = 1;
        const uint32_t kb = static_cast<uint32_t>((stored.size() + 512) / 1024);
        const uint16_t flags = RF_BACKED_UP | (level ? RF_COMPRESSED : 0);
        const uint16_t length = static_cast<uint16_t>(path.size());
        memcpy(&record[0], &identifier, 4);
        memcpy(&record[4], &data.ftLastWriteTime, 8);
        memcpy(&record[12], &data.ftLastWriteTime, 8);
        memcpy(&record[20], &checksum, 4);
        memcpy(&record[28], &versions, 4);
        memcpy(&record[32], &kb, 4);
        memcpy(&record[36], &flags, 2);
        record[38] = 0x21;
        record[39] = RECORD_FORMAT;
        memcpy(&record[60], &length, 2);
        memcpy(&record[62], path.data(), 2 * path.size());
        database += record;
        storage->storedBytes += stored.size();
        storage->originalBytes += content.size();
        storage->reference.push_back({file, referenceTarget + Mapped(path)});
    }
    return WriteAll(folder + L"Database.dat", database);
}

// The engine's window: answers every question with 0 (restore), counts errors, and signals the
// end of the operation awaited.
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
    bool Wait() { return WaitForSingleObject(finished_, 30 * 60 * 1000) == WAIT_OBJECT_0; }
    long errors = 0;
    long questions = 0;

private:
    bool OnMessage(UINT message, WPARAM wParam, LRESULT* result)
    {
        *result = 0;
        if (message == WM_ENGINE_QUESTION) {
            ++questions;
            return true;
        }
        if (message == WM_ENGINE_ERROR) {
            ++errors;
            return true;
        }
        if (message == WM_ENGINE_OP_FINISHED && static_cast<int>(wParam) == awaited_) {
            SetEvent(finished_);
            return true;
        }
        return false;
    }
    HANDLE finished_ = nullptr;
    std::atomic<int> awaited_{-1};
    MessageWindowThread window_{
        [this](UINT message, WPARAM wParam, LPARAM, LRESULT* result) { return OnMessage(message, wParam, result); }};
};

struct Figures {
    double engine = 0;     // median seconds of the engine's restore of everything
    double reference = 0;  // median seconds of the reference extractor
    double validate = 0;
    double compare = 0;
    long errors = 0;
    long questions = 0;
};

bool Measure(const Storage& storage, int level, const std::wstring& engineTarget, const std::wstring& referenceTarget,
             Figures* figures)
{
    const std::wstring program = storage.folder + L"program\\";
    CreateFolders(program + L"x");
    std::string location = Narrow(storage.folder);
    location.pop_back();
    const std::string ini = "[General]\r\nBackupLocation=" + location + "\r\nMaxVersions=5\r\nCompression=" +
                            std::to_string(level) +
                            "\r\n[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=W:\\*\r\n"
                            "[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
                            "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n";
    WriteAll(program + L"Tessarom.ini", ini);
    CBackupSettings settings;
    if (settings.Read(Narrow(program).c_str()) != 0) {
        fprintf(stderr, "the configuration cannot be read\n");
        return false;
    }
    BenchWindow window;
    CBackupEngine engine;
    if (engine.Start(&settings, window.Handle()) != 0) {
        fprintf(stderr, "the engine does not start\n");
        return false;
    }
    auto run = [&](int op, const std::function<int()>& request) {
        window.Expect(op);
        const double start = Now();
        if (request() != 0 || !window.Wait())
            return -1.0;
        return Now() - start;
    };
    if (run(OP_READ_DATABASE, [&] { return engine.RequestReadDatabase(1); }) < 0)
        return false;
    engine.ResumeDriverThread();

    std::vector<double> engineTimes, referenceTimes;
    // The first round warms the caches for both and is not counted. The two take turns in going
    // first: the one that follows meets the write-back of the other's files.
    for (int round = 0; round <= kRounds; ++round) {
        size_t failed = 0;
        double reference = 0;
        auto runReference = [&] {
            RemoveTree(referenceTarget);
            const double start = Now();
            failed = ReferenceExtract(storage.reference, level != 0);
            reference = Now() - start;
        };
        double restore = 0;
        auto runEngine = [&] {
            RemoveTree(engineTarget);
            restore = run(OP_RESTORE, [&] { return engine.RequestRestore(nullptr, 0, 0, engineTarget.c_str()); });
        };
        if (round % 2 == 0) {
            runReference();
            runEngine();
        } else {
            runEngine();
            runReference();
        }
        if (failed || restore < 0) {
            fprintf(stderr, "a restore failed (%zu reference failures)\n", failed);
            return false;
        }
        if (round) {
            referenceTimes.push_back(reference);
            engineTimes.push_back(restore);
        }
    }
    RemoveTree(referenceTarget);
    RemoveTree(engineTarget);
    figures->engine = Median(engineTimes);
    figures->reference = Median(referenceTimes);
    figures->validate = run(OP_VALIDATE, [&] { return engine.RequestValidate(); });
    figures->compare = run(OP_COMPARE, [&] { return engine.RequestCompare(nullptr, 1); });
    engine.Shutdown();
    figures->errors = window.errors;
    figures->questions = window.questions;
    return true;
}

void Print(const char* what, int level, size_t files, const Storage& storage, const Figures& f)
{
    const double mb = static_cast<double>(storage.originalBytes) / 1048576.0;
    const double storedGB = static_cast<double>(storage.storedBytes) / 1073741824.0;
    const double originalGB = static_cast<double>(storage.originalBytes) / 1073741824.0;
    printf("%-12s level %d  %5zu files  %7.1f MB (stored %7.1f MB)\n", what, level, files, mb,
           static_cast<double>(storage.storedBytes) / 1048576.0);
    printf("  restore all   engine %7.3f s  %8.1f files/s  %7.1f MB/s\n", f.engine, files / f.engine, mb / f.engine);
    printf("                reference %4.3f s  %8.1f files/s  %7.1f MB/s   ratio %.2f\n", f.reference,
           files / f.reference, mb / f.reference, f.reference / f.engine);
    printf("  validate      %7.3f s  %7.2f s per GB stored\n", f.validate, f.validate / storedGB);
    printf("  compare       %7.3f s  %7.2f s per GB of originals\n", f.compare, f.compare / originalGB);
    // Each file restored into another folder is asked about (its copy there does not exist),
    // a message sent to the window's thread and answered there.
    printf("  questions answered %ld (all restore rounds)\n", f.questions);
    if (f.errors)
        printf("  (%ld error reports)\n", f.errors);
    fflush(stdout);
}

// ---- the command-line restore of the real program ----

// Runs a command line; *firstByte: seconds from the start until `watched` holds a byte (the end
// when it was not seen before, or when nothing is watched), *total: until the process ended.
// False when it did not start or ended with a code other than 0.
bool TimeProcess(const std::wstring& commandLine, const std::wstring& watched, double* firstByte, double* total)
{
    // What the process prints goes nowhere; it runs in a folder of the Windows side.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    std::wstring command = commandLine;
    const double start = Now();
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        L"W:\\", &startup, &process);
    if (nowhere != INVALID_HANDLE_VALUE)
        CloseHandle(nowhere);
    if (!started)
        return false;
    *firstByte = -1;
    const bool watching = !watched.empty();
    for (;;) {
        if (watching && *firstByte < 0) {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (GetFileAttributesExW(watched.c_str(), GetFileExInfoStandard, &data) &&
                (data.nFileSizeLow || data.nFileSizeHigh))
                *firstByte = Now() - start;
        }
        if (WaitForSingleObject(process.hProcess, watching && *firstByte < 0 ? 1 : INFINITE) == WAIT_OBJECT_0)
            break;
    }
    *total = Now() - start;
    if (*firstByte < 0)
        *firstByte = *total;
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (code != 0)
        printf("  exit code %lu of: %s\n", code, Narrow(commandLine).c_str());
    return code == 0;
}

// The one file below a folder (any depth), or empty.
std::wstring OnlyFileBelow(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return {};
    std::wstring result;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        result = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? OnlyFileBelow(folder + name + L"\\") : folder + name;
    } while (result.empty() && FindNextFileW(find, &found));
    FindClose(find);
    return result;
}

// What a start with a window costs on this system before a program does anything of its own:
// the empty program, then the window library, the desktop, the look at every top-level window
// and one hidden top-level window, each timed from the process start to its end.
void WindowSystemStart()
{
    const std::wstring folder = L"B:\\bench\\";
    const std::wstring commands[] = {
        L"\"" + folder + L"bench_start_empty.exe\"",       L"\"" + folder + L"bench_start_window.exe\" 0",
        L"\"" + folder + L"bench_start_window.exe\" 1", L"\"" + folder + L"bench_start_window.exe\" 2",
        L"\"" + folder + L"bench_start_window.exe\" 3"};
    const char* const names[] = {"empty program", "+ window library", "+ desktop", "+ look at every window",
                                 "+ one hidden window"};
    constexpr size_t stages = sizeof commands / sizeof commands[0];
    std::vector<double> times[stages];
    for (int round = 0; round <= kCommandLineRounds; ++round) {
        for (size_t i = 0; i < stages; ++i) {
            double unused = 0, total = 0;
            if (!TimeProcess(commands[i], L"", &unused, &total)) {
                printf("  start probe %s did not run\n", names[i]);
                return;
            }
            if (round)
                times[i].push_back(total);
        }
    }
    printf("Process start to end without and with a window (median of %d rounds after a warm-up):\n ",
           kCommandLineRounds);
    for (size_t i = 0; i < stages; ++i)
        printf(" %s %.3f s%s", names[i], Median(times[i]), i + 1 < stages ? ";" : "\n");
    printf("  a window costs %.3f s beyond the empty program before any work of the program's own\n",
           Median(times[stages - 1]) - Median(times[0]));
    fflush(stdout);
}

// "Tessarom.exe /Restore /RestoreTo=..." of one file against the reference extractor run as a
// process of its own on the same stored copy: start-up to the first byte written, and the whole.
void CommandLineRestore(const std::wstring& big)
{
    const std::wstring programSource = L"B:\\program\\Tessarom.exe";
    if (GetFileAttributesW(programSource.c_str()) == INVALID_FILE_ATTRIBUTES) {
        printf("command-line restore: no %s\n", Narrow(programSource).c_str());
        return;
    }
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");
    printf("Command-line restore of one file (process start to first byte written, and to its end; median of %d "
           "rounds after a warm-up, the two taking turns in going first)\n",
           kCommandLineRounds);
    for (int level : {6, 0}) {
        Storage storage;
        const std::wstring folder = L"S:\\bench-restore\\cmdline" + std::to_wstring(level) + L"\\";
        const std::wstring referenceTarget = L"T:\\bench-restore\\cmdline-reference\\";
        const std::wstring programTarget = L"T:\\bench-restore\\cmdline-program\\";
        if (!WriteStorage({big}, level, folder, referenceTarget, &storage)) {
            printf("command-line restore: the storage cannot be written\n");
            return;
        }
        const std::wstring program = L"W:\\bench-restore\\cmdline-program\\";
        CreateFolders(program + L"x");
        CopyFileW(programSource.c_str(), (program + L"Tessarom.exe").c_str(), FALSE);
        std::string location = Narrow(storage.folder);
        location.pop_back();
        WriteAll(program + L"Tessarom.ini",
                 "[General]\r\nBackupLocation=" + location + "\r\nMaxVersions=5\r\nCompression=" +
                     std::to_string(level) +
                     "\r\n[BackupExtensions]\r\nNumberOfExtensions=1\r\nExtension1=W:\\*\r\n"
                     "[ExcludeExtensions]\r\nNumberOfExtensions=0\r\n"
                     "[AlwaysExcludeFiles]\r\nNumberOfExtensions=0\r\n");
        const std::wstring list = L"W:\\bench-restore\\cmdline-list.txt";
        WriteAll(list, Narrow(storage.reference[0].stored) + "\t" + Narrow(storage.reference[0].target) + "\n");
        const std::wstring programCommand =
            L"\"" + program + L"Tessarom.exe\" /Restore /RestoreTo=" + programTarget.substr(0, programTarget.size() - 1);
        const std::wstring referenceCommand =
            L"\"B:\\bench\\bench_restore_reference.exe\" " + list + L" " + std::to_wstring(level);
        std::wstring programFile;
        std::vector<double> programFirst, programTotal, referenceFirst, referenceTotal, ratios, gaps;
        bool failed = false;
        for (int round = 0; round <= kCommandLineRounds && !failed; ++round) {
            double pf = 0, pt = 0, rf = 0, rt = 0;
            auto runProgram = [&] {
                RemoveTree(programTarget);
                failed = !TimeProcess(programCommand, programFile, &pf, &pt) || failed;
                if (programFile.empty())
                    programFile = OnlyFileBelow(programTarget);
                failed = failed || programFile.empty();
            };
            auto runReference = [&] {
                RemoveTree(referenceTarget);
                failed = !TimeProcess(referenceCommand, storage.reference[0].target, &rf, &rt) || failed;
            };
            // The warm-up also finds where the program puts the file.
            if (round % 2 == 0) {
                runProgram();
                runReference();
            } else {
                runReference();
                runProgram();
            }
            if (round == 0 || failed)
                continue;
            programFirst.push_back(pf);
            programTotal.push_back(pt);
            referenceFirst.push_back(rf);
            referenceTotal.push_back(rt);
            ratios.push_back(rt / pt);
            gaps.push_back(pf - rf);
        }
        RemoveTree(programTarget);
        RemoveTree(referenceTarget);
        RemoveTree(folder);
        if (failed || ratios.empty()) {
            printf("  level %d: a run failed%s\n", level, programFile.empty() ? " (the program restored nothing)" : "");
            continue;
        }
        const double gap = Median(gaps), ratio = Median(ratios);
        printf("  level %d, %.1f MB: program first byte %.3f s, end %.3f s; reference first byte %.3f s, end %.3f s\n",
               level, static_cast<double>(storage.originalBytes) / 1048576.0, Median(programFirst),
               Median(programTotal), Median(referenceFirst), Median(referenceTotal));
        printf("    start-up beyond the reference's %.3f s (target <= 0.050 s): %s; ratio reference/program %.2f "
               "(target >= 0.80): %s\n",
               gap, MetText(gap <= 0.05), ratio, MetText(ratio >= 0.8));
        fflush(stdout);
    }
    WindowSystemStart();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> smallFolders;
    std::wstring big = L"B:\\bench-data\\mixed.bin";
    bool commandLineOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::wstring(argv[i]) == L"-big" && i + 1 < argc)
            big = argv[++i];
        else if (std::wstring(argv[i]) == L"-cmdline")
            commandLineOnly = true;
        else
            smallFolders.push_back(std::wstring(argv[i]) + (argv[i][wcslen(argv[i]) - 1] == L'\\' ? L"" : L"\\"));
    }
    if (smallFolders.empty())
        smallFolders = {L"B:\\bench-usr\\lib\\python3.11\\", L"B:\\bench-usr\\lib\\python3\\"};
    std::vector<std::wstring> small;
    for (const std::wstring& folder : smallFolders)
        CollectFiles(folder, &small, kSmallFiles);
    if (small.size() < kSmallFiles)
        fprintf(stderr, "only %zu small files found\n", small.size());

    // The engine's tracker watches an empty folder: the restores are not reported back to it.
    CreateDirectoryW(L"S:\\bench-restore", nullptr);
    CreateDirectoryW(L"S:\\bench-restore\\quiet", nullptr);
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", L"S:\\bench-restore\\quiet");

    CommandLineRestore(big);
    if (commandLineOnly)
        return 0;

    struct Set {
        const char* name;
        std::vector<std::wstring> files;
    };
    const Set sets[] = {{"small files", small}, {"one big file", {big}}};
    for (const Set& set : sets) {
        if (set.files.empty() || GetFileAttributesW(set.files[0].c_str()) == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "%s: no data\n", set.name);
            continue;
        }
        for (int level : {6, 0}) {
            Storage storage;
            const std::wstring folder = L"S:\\bench-restore\\store" + std::to_wstring(level) + L"\\";
            const std::wstring referenceTarget = L"T:\\bench-restore\\reference\\";
            const std::wstring engineTarget = L"T:\\bench-restore\\engine\\";
            if (!WriteStorage(set.files, level, folder, referenceTarget, &storage)) {
                fprintf(stderr, "%s: the storage cannot be written\n", set.name);
                return 1;
            }
            Figures figures;
            if (!Measure(storage, level, engineTarget, referenceTarget, &figures))
                return 1;
            Print(set.name, level, set.files.size(), storage, figures);
            RemoveTree(folder);
        }
    }
    return 0;
}
