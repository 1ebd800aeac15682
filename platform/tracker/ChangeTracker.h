// ChangeTracker: the user-mode stand-in for the change-tracking driver.
//
// CDriverDevice talks to it when the driver's device cannot be opened. It answers every driver
// operation with the driver's buffers and meanings:
//  - reports: it watches the folders that the include patterns can reach (see TrackerRoots.h) with
//    a FolderWatcher, queues every changed, new or deleted file once until it is read, and hands
//    the queue out in the report-entry format (protocol/DriverReports.h). Watching begins with the
//    first report read and ends when the client says it exits.
//  - copy questions: BeginCopy refuses a file that another program has open for writing (with
//    PreventOpenFileBackup: open at all); CheckCopy and EndCopy answer non-zero when the file's size
//    or last-write time changed since BeginCopy, or it is gone.
//  - setup detection: newly started installer programs (SetupProgramWatch).
//  - settings: BackupOnlyIfDateChange (reports of a change that left the last-write time alone are
//    dropped), PreventOpenFileBackup.
//  - changes while the program is not running, and across a crash: beside the program it keeps
//    the record of file states of its roots ("TrackerState.dat", see FolderWatcher.h), which
//    finds at the next start what changed while no one watched, and the journal of reports not
//    yet merged by the engine ("TrackerJournal.dat", see ReportJournal.h). When watching begins,
//    what the journal holds and the pending list saved under the service key
//    (SavedReportList.h) are handed out again, less the files that no longer exist. A report
//    leaves the journal when the client says it is done with the buffer it went out in
//    (ReportsTaken) or that it saved its pending list (ListSaved).
//
// One tracker serves a whole process (Process()); every device opened in it is a session of it.
//
// Settings, read from the environment:
//   TESSAROM_TRACKER_ROOTS  ';'-separated folders to watch in place of what the include patterns of
//                           "Tessarom.ini" (in the running program's folder) reach; read each time
//                           watching begins and at each settings call.
//   TESSAROM_TRACKER=off    no stand-in: devices do not open, as without a driver.
//   TESSAROM_TRACKER_RECORD the folder of the record and the journal in place of the running
//                           program's folder, or "off" for neither; read each time watching begins.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "FolderWatcher.h"
#include "ReportJournal.h"
#include "SetupProgramWatch.h"

namespace tracker {

struct TrackerOptions {
    // Roots given: watch these. Otherwise the process's roots (ProcessWatchRoots) are used.
    bool rootsGiven = false;
    std::vector<std::wstring> roots;
    FolderWatcherOptions watcher;
    DWORD processPollMs = 1000;
    // Record folder given: keep the record and the journal there (empty: neither). Otherwise the
    // process's choice (TESSAROM_TRACKER_RECORD, else the program's folder).
    bool recordGiven = false;
    std::wstring recordFolder;
};

// File names of the record and the journal in their folder.
constexpr wchar_t TRACKER_RECORD_FILE[] = L"TrackerState.dat";
constexpr wchar_t TRACKER_JOURNAL_FILE[] = L"TrackerJournal.dat";

// One open device: its copy in progress and whether its report read was cancelled.
struct TrackerSession {
    bool copying = false;
    bool copyFileExisted = false;
    ULONGLONG copySize = 0;
    ULONGLONG copyLastWrite = 0;
    std::wstring copyPath;
    // Between the path's own checks the copy is watched through a handle of its own that
    // blocks no one (attributes only, every share).
    HANDLE copyWatch = INVALID_HANDLE_VALUE;
    unsigned copyChecks = 0;
    bool copyChanged = false;
    bool readCancelled = false;  // guarded by the tracker's report mutex
    unsigned long long lastSequence = 0;  // number of the buffer last handed to this session
    bool lastLongForm = false;  // every path of that buffer is in its long form as stored
};

class ChangeTracker {
public:
    // The process's tracker; null when switched off (TESSAROM_TRACKER=off, looked at every call).
    static ChangeTracker* Process();

    explicit ChangeTracker(TrackerOptions options);
    ~ChangeTracker();
    ChangeTracker(const ChangeTracker&) = delete;
    ChangeTracker& operator=(const ChangeTracker&) = delete;

    TrackerSession* OpenSession();
    void CloseSession(TrackerSession* session);

    // Blocks until reports are queued, then fills `buffer` with as many whole entries as fit and
    // gives their byte count. False (nothing) once the client has exited, after CancelRead on this
    // session, or when the tracker is being destroyed.
    bool ReadReports(TrackerSession* session, BYTE* buffer, DWORD capacity, DWORD* bytes);
    void CancelRead(TrackerSession* session);

    // Driver answers: 0 or non-zero.
    DWORD BeginCopy(TrackerSession* session, const wchar_t* path);
    DWORD CheckCopy(TrackerSession* session);
    DWORD EndCopy(TrackerSession* session);
    // Checks of a copy between two questions to the path (128 KB chunks: every 2 MB).
    static constexpr unsigned PATH_CHECK_INTERVAL = 16;

    // A client starts: report reads work again (after an earlier exit) and setup detection runs.
    void ClientStart();
    // The client exits: every waiting and later report read gives nothing; watching and setup
    // detection stop and the queue is dropped.
    void ClientExit();
    // The client saved its pending list: every report handed out leaves the journal.
    void ListSaved();
    // The client merged (or dropped) what buffers first to last carried: their reports leave the
    // journal. Buffers are numbered from 1 in the order they are handed out.
    void ReportsTaken(unsigned long long first, unsigned long long last);
    // The number of the buffer last handed to this session (0: none yet).
    static unsigned long long LastSequence(const TrackerSession* session) { return session->lastSequence; }
    // True when every path of the buffer last handed to this session is in its long form with
    // each name as stored and the drive letter in upper case (the watcher saw it so); reports
    // handed back from the journal or the saved list, and injected ones, never are.
    static bool LastLongForm(const TrackerSession* session) { return session->lastLongForm; }
    void SetBackupOnlyIfDateChange(DWORD setting);
    void SetPreventOpenFileBackup(DWORD setting);
    // started: a setup program started since the last question; path: its program file.
    void GetSetupProgram(DWORD* started, std::wstring* path);

    // Test entry points (also usable by diagnostics): queue a report as if the file had changed,
    // or a raw buffer that a later read hands out alone, byte for byte.
    void InjectReport(const std::wstring& path);
    void InjectReportBytes(const void* bytes, size_t size);
    // Begins watching now (the first report read does it otherwise) and waits until the roots are
    // watched; false on time-out or when the client has exited.
    bool StartWatching(DWORD timeoutMs);

    bool BackupOnlyIfDateChange() const { return m_onlyIfDateChange.load(); }
    bool PreventOpenFileBackup() const { return m_preventOpenFile.load(); }
    unsigned long ListSavedCount() const { return m_listSaved.load(); }
    bool ClientExited() const;
    bool IsWatching() const;
    unsigned long WatchOverflows() const;
    size_t WatchedFolders() const;
    size_t FolderHandles() const;
    size_t QueuedReports() const;
    size_t JournalEntries() const;
    unsigned long RecordWrites() const;
    size_t RecordedFiles() const;
    size_t RecordBytes() const;
    unsigned long RecordWriteMs() const;
    size_t DifferencesAtStart() const;
    unsigned long CompareMs() const;

private:
    DWORD CheckCopyStamp(TrackerSession* session, bool byPath);
    static void CloseCopyWatch(TrackerSession* session);
    static void EndCopyWatch(TrackerSession* session);
    struct Queued {
        std::wstring path;   // a report
        std::string raw;     // or a raw buffer (path empty)
        bool longForm = false;  // path as the watcher's Sink says
    };

    // A figure of the running watcher, or 0 while none runs.
    template <class T>
    T FromWatcher(T (FolderWatcher::*figure)() const) const
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        return m_watcher ? (m_watcher.get()->*figure)() : T{};
    }
    std::vector<std::wstring> CurrentRoots() const;
    std::wstring CurrentRecordFolder() const;
    FolderWatcherOptions WatcherOptions(const std::wstring& recordFolder) const;
    void HandBack(const std::wstring& recordFolder);
    void KeepQueuedReports();
    void EnsureWatching();
    void RefreshRoots();
    void Queue(const std::wstring& path, bool longForm = false);
    void QueueLocked(const std::wstring& path, bool longForm = false);  // under the report mutex
    void StopActivity();

    const TrackerOptions m_options;
    std::atomic<bool> m_onlyIfDateChange{true};
    std::atomic<bool> m_preventOpenFile{false};
    std::atomic<unsigned long> m_listSaved{0};

    mutable std::mutex m_reportMutex;
    std::condition_variable m_reportsArrived;
    std::deque<Queued> m_queue;
    std::unordered_set<std::wstring> m_queuedKeys;  // case-folded paths waiting in m_queue
    ReportJournal m_journal;
    unsigned long long m_sequence = 0;  // buffers handed out so far
    bool m_exited = false;
    bool m_destroying = false;
    int m_readers = 0;

    mutable std::mutex m_watchMutex;  // watcher start, stop and roots
    std::unique_ptr<FolderWatcher> m_watcher;
    std::vector<std::wstring> m_watchedRoots;

    SetupProgramWatch m_setupPrograms;
};

}  // namespace tracker
