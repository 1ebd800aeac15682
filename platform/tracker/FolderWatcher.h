// FolderWatcher: reports every file that is created, written, renamed or deleted below a set of
// root folders.
//
// Each root gets one subtree watch (ReadDirectoryChangesW); the folders below hold no handle of
// ours, so they can be renamed and deleted freely. Under Wine a subtree watch reports only the
// folders its server has taken into the watched tree: those made after the watch began, and any
// existing folder once a handle to it has been opened (parents first). The listing that takes each
// folder in opens it, so every depth is reported. That tree keeps old entries, though: a folder
// renamed or moved within it keeps its old name there, and entries of folders below a root whose
// watch has ended stay, by file id (and the file system hands the ids of removed folders out
// again). So each folder's old entry is let go (a watch begun on it and cancelled) just before
// its listing enters it again, under the name it has now.
//
// Every folder keeps a snapshot of its entries (size, last-write time, attributes). When a watch
// overflows (the system hands back no data, or ERROR_NOTIFY_ENUM_DIR) the folders it covers are
// listed again and every difference from their snapshots is reported, so no change is lost.
//
// The snapshots are also kept between runs in a record file (TrackerRecord.h): when watching begins
// and the roots are listed, every difference from the record of the same root on the same volume
// is reported (files created, changed or deleted meanwhile; a renamed file is its old name deleted
// and its new one created). The record is written soon after, again while changes come in (at
// most every refreshMs, and never taking more than a two-hundredth of the time), and when watching
// ends, but only while the whole tree is known: a record cut short would report every file it
// lacks as new. The tracker's own files are neither reported nor recorded.
//
// All watches complete on one I/O completion port served by one watcher thread; the snapshots
// belong to that thread alone. The sink is called on the watcher thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tracker {

struct RecordedRoot;

struct FolderWatcherOptions {
    // Notification buffer of each root's watch. Small values make overflows frequent (tests).
    DWORD bufferBytes = 65536;
    // Folders beyond this many are not watched (a guard against whole-drive trees without end).
    size_t maxFolders = 200000;
    // The record of the snapshots between runs; empty: none.
    std::wstring recordPath;
    // Files never reported nor recorded (full paths).
    std::vector<std::wstring> ownFiles;
    // Shortest time from one write of the record to the next. Between two writes the journal of
    // the tracker keeps what was reported; a record older than the files only makes their next
    // start report them once more.
    DWORD refreshMs = 20000;
};

class FolderWatcher {
public:
    // longForm: the path is in its long form with every name as stored, drive letter in upper
    // case (below a root given that way; every other name comes from a listing or the system's
    // own notification), so a client need not look its names up again.
    using Sink = std::function<void(const std::wstring& path, bool longForm)>;

    // onlyIfDateChange is read at each notification: when true, a notification that a file
    // changed whose last-write time is unchanged (attributes, security) is not reported.
    FolderWatcher(Sink sink, const std::atomic<bool>& onlyIfDateChange, FolderWatcherOptions options);
    // Called on the watcher thread before each write of the record, so that what is reported
    // but not yet handed out is kept first.
    void SetBeforeRecordWrite(std::function<void()> hook) { m_beforeRecordWrite = std::move(hook); }
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts the watcher thread, which first watches and lists the roots (files found then are
    // not reported). False when the thread or its completion port cannot be made.
    bool Start(const std::vector<std::wstring>& roots);
    // Replaces the roots: folders no longer below a root are let go, new roots watched.
    void SetRoots(const std::vector<std::wstring>& roots);
    // Ends the thread, cancels every watch and frees the snapshots. Safe to call twice.
    void Stop();

    bool IsRunning() const { return m_thread.joinable(); }
    // Waits until the roots given to Start are watched; false on time-out or when not running.
    bool WaitReady(DWORD timeoutMs) const;
    unsigned long Overflows() const { return m_overflows.load(); }
    // Folders below the roots that are known (listed), and how many of them hold a watch handle
    // (the roots).
    size_t WatchedFolders() const { return m_watchedFolders.load(); }
    size_t FolderHandles() const { return m_folderHandles.load(); }
    // Writes of the record so far, and the files (folders not counted) and bytes of the last one.
    unsigned long RecordWrites() const { return m_recordWrites.load(); }
    size_t RecordedFiles() const { return m_recordedFiles.load(); }
    size_t RecordBytes() const { return m_recordBytes.load(); }
    // How long the last write of the record took (listing the snapshots and writing the file).
    unsigned long RecordWriteMs() const { return m_recordWriteMs.load(); }
    // Differences from the record reported when watching began, and how long reading the
    // record and comparing took.
    size_t DifferencesAtStart() const { return m_startDifferences.load(); }
    unsigned long CompareMs() const { return m_compareMs.load(); }

    // True when this process runs under Wine.
    static bool RunningUnderWine();

private:
    struct FileState {
        std::wstring name;
        ULONGLONG size = 0;
        ULONGLONG lastWrite = 0;
        DWORD attributes = 0;
        bool isFolder = false;
        // Taken from a listing (not from a notification): a notification about it may stand for
        // a write that happened just before the listing read it.
        bool fromListing = false;
    };
    struct Watch;
    struct Folder {
        std::wstring path;
        std::unordered_map<std::wstring, FileState> entries;  // by case-folded name
        ULONGLONG listedAt = 0;                               // system time the last listing began
        bool isRoot = false;
        Watch* watch = nullptr;  // a root's subtree watch
        std::pair<DWORD, ULONGLONG> id{0, 0};  // volume serial, file index
    };
    struct Watch {
        OVERLAPPED overlapped{};
        HANDLE handle = INVALID_HANDLE_VALUE;
        std::vector<DWORD> buffer;  // DWORD-aligned, as the notification records need
        Folder* folder = nullptr;   // null once let go; the record is freed at its completion
        bool pending = false;       // a read is in flight, or its completion is still to come
    };

    void Run(std::vector<std::wstring> roots);
    void ApplyRoots(const std::vector<std::wstring>& roots);
    void AddTree(const std::wstring& top, bool report);
    Folder* AddFolder(const std::wstring& path, bool isRoot);
    Folder* FindFolder(const std::wstring& path);
    Watch* OpenWatch(const std::wstring& path, Folder* folder);
    bool Reissue(Watch* watch);
    void CloseWatch(Folder* folder);
    void OnCompletion(Watch* watch, BOOL ok, DWORD error, DWORD bytes);
    void OnRootNotification(const std::wstring& rootPath, DWORD action, const std::wstring& relative);
    void OnNotification(Folder* folder, DWORD action, const std::wstring& name);
    void Rescan(Folder* folder);
    void RescanTree(const std::wstring& path);
    void WatchBroken(Folder* folder);
    void TakeInArrived(const std::wstring& path);
    bool LetGoOfOldEntry(const std::wstring& path, std::pair<DWORD, ULONGLONG>* id);
    void DropTree(const std::wstring& path, bool report);
    void ForgetEntry(const std::wstring& path);
    std::vector<std::wstring> List(Folder* folder, std::unordered_map<std::wstring, FileState>* out);
    bool MayReportUnchangedTime(const Folder* folder, const FileState& before, const FileState& now) const;
    void Report(const std::wstring& path);
    bool BelowLongRoot(const std::wstring& path) const;
    bool IsOwnFile(const std::wstring& path) const;
    // Whether a file's state differs from an earlier one enough to be reported.
    bool Differs(ULONGLONG size, ULONGLONG lastWrite, DWORD attributes, const FileState& now) const;
    void CompareWithRecord();
    void CompareRoot(const std::wstring& root, const RecordedRoot& recorded);
    void MarkRecordDirty() { m_recordDirty = true; }
    DWORD RecordWait() const;
    void WriteRecord();
    void CountFolders();
    void ReleaseAll();

    Sink m_sink;
    const std::atomic<bool>& m_onlyIfDateChange;
    FolderWatcherOptions m_options;
    // The watched tree keeps the old names of folders renamed in it, and entries of folders
    // watched before (Wine).
    bool m_keepsOldNames = false;

    std::thread m_thread;
    HANDLE m_port = nullptr;
    HANDLE m_ready = nullptr;
    HANDLE m_letGoDone = nullptr;  // the watcher thread's event for letting go of old entries
    std::atomic<bool> m_stopping{false};
    std::atomic<unsigned long> m_overflows{0};
    std::atomic<size_t> m_watchedFolders{0};
    std::atomic<size_t> m_folderHandles{0};
    std::atomic<unsigned long> m_recordWrites{0};
    std::atomic<size_t> m_recordedFiles{0};
    std::atomic<size_t> m_recordBytes{0};
    std::atomic<unsigned long> m_recordWriteMs{0};
    std::atomic<size_t> m_startDifferences{0};
    std::atomic<unsigned long> m_compareMs{0};
    std::function<void()> m_beforeRecordWrite;

    std::mutex m_commandMutex;
    std::vector<std::wstring> m_newRoots;
    bool m_rootsChanged = false;

    // Watcher thread only.
    std::vector<std::wstring> m_roots;
    std::vector<std::wstring> m_longRoots;  // the roots (normalised) that are their own long form
    std::map<std::wstring, std::unique_ptr<Folder>> m_folders;  // by case-folded path
    std::set<std::pair<DWORD, ULONGLONG>> m_folderIds;          // against link loops
    std::unordered_set<Watch*> m_watches;                       // every live watch record
    std::unordered_set<std::wstring> m_ownFiles;                // case-folded
    bool m_treeComplete = false;   // the roots were listed to the end
    bool m_recordDirty = false;    // the snapshots changed since the record was written
    ULONGLONG m_recordWrittenTick = 0;
    ULONGLONG m_recordInterval = 0;
};

}  // namespace tracker
