// FolderWatcher: reports every file that is created, written, renamed or deleted below a set of
// root folders.
//
// Each folder gets a watch of its own (ReadDirectoryChangesW without subtree), new folders as
// they appear: under Wine a subtree watch misses folders that existed before it started, and with
// one watch per folder a lost batch of notifications concerns one folder only. Every folder keeps a
// snapshot of its entries (size, last-write time, attributes); when a watch overflows (the system
// hands back no data, or ERROR_NOTIFY_ENUM_DIR) the folder is listed again and every difference
// from its snapshot is reported, so no change is lost.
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

struct FolderWatcherOptions {
    // Notification buffer of each watch. Small values make overflows frequent (tests use that).
    DWORD bufferBytes = 16384;
    // Folders beyond this many are not watched (a guard against whole-drive trees without end).
    size_t maxFolders = 200000;
};

class FolderWatcher {
public:
    using Sink = std::function<void(const std::wstring& path)>;

    // onlyIfDateChange is read at each notification: when true, a notification that a file
    // changed whose last-write time is unchanged (attributes, security) is not reported.
    FolderWatcher(Sink sink, const std::atomic<bool>& onlyIfDateChange, FolderWatcherOptions options);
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
    size_t WatchedFolders() const { return m_watchedFolders.load(); }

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
        Watch* watch = nullptr;
        std::pair<DWORD, ULONGLONG> id{0, 0};                 // volume serial, file index
    };
    struct Watch {
        OVERLAPPED overlapped{};
        HANDLE handle = INVALID_HANDLE_VALUE;
        std::vector<DWORD> buffer;  // DWORD-aligned, as the notification records need
        Folder* folder = nullptr;   // null once its folder was let go; freed at its completion
        bool pending = false;
    };

    void Run(std::vector<std::wstring> roots);
    void ApplyRoots(const std::vector<std::wstring>& roots);
    void AddTree(const std::wstring& root, bool report);
    Folder* OpenFolder(const std::wstring& path);
    bool OpenWatch(Folder* folder);
    bool Reissue(Watch* watch);
    void CloseWatch(Folder* folder);
    void OnCompletion(Watch* watch, BOOL ok, DWORD error, DWORD bytes);
    void OnNotification(Folder* folder, DWORD action, const std::wstring& name);
    void Rescan(Folder* folder);
    void WatchBroken(Folder* folder);
    void DropTree(const std::wstring& path, bool report);
    std::vector<std::wstring> List(Folder* folder, std::unordered_map<std::wstring, FileState>* out);
    bool MayReportUnchangedTime(const Folder* folder, const FileState& before, const FileState& now) const;
    void Report(const std::wstring& path);
    void ReleaseAll();

    Sink m_sink;
    const std::atomic<bool>& m_onlyIfDateChange;
    FolderWatcherOptions m_options;

    std::thread m_thread;
    HANDLE m_port = nullptr;
    HANDLE m_ready = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<unsigned long> m_overflows{0};
    std::atomic<size_t> m_watchedFolders{0};

    std::mutex m_commandMutex;
    std::vector<std::wstring> m_newRoots;
    bool m_rootsChanged = false;

    // Watcher thread only.
    std::vector<std::wstring> m_roots;
    std::map<std::wstring, std::unique_ptr<Folder>> m_folders;  // by case-folded path
    std::set<std::pair<DWORD, ULONGLONG>> m_folderIds;          // against link loops
    std::unordered_set<Watch*> m_watches;                       // every live watch record
};

}  // namespace tracker
