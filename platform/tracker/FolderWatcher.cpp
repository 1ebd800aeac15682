#include "FolderWatcher.h"

#include <cstddef>
#include <deque>

#include "TrackerRoots.h"

namespace tracker {

namespace {

constexpr ULONG_PTR kStopKey = 1;
constexpr ULONG_PTR kRootsKey = 2;

constexpr DWORD kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION |
                               FILE_NOTIFY_CHANGE_SECURITY;

// File systems may stamp a write a little before the clock reading that precedes a listing.
constexpr ULONGLONG kClockSlack = 2 * 10000000ull;

ULONGLONG ToUlong(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG Now()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ToUlong(now);
}

}  // namespace

FolderWatcher::FolderWatcher(Sink sink, const std::atomic<bool>& onlyIfDateChange,
                             FolderWatcherOptions options)
    : m_sink(std::move(sink)), m_onlyIfDateChange(onlyIfDateChange), m_options(options)
{
    if (m_options.bufferBytes < 64)
        m_options.bufferBytes = 64;
    m_options.bufferBytes &= ~3u;
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

FolderWatcher::~FolderWatcher()
{
    Stop();
    if (m_ready)
        CloseHandle(m_ready);
}

bool FolderWatcher::Start(const std::vector<std::wstring>& roots)
{
    if (m_thread.joinable() || !m_ready)
        return false;
    m_port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!m_port)
        return false;
    ResetEvent(m_ready);
    m_stopping = false;
    m_overflows = 0;
    try {
        m_thread = std::thread(&FolderWatcher::Run, this, roots);
    } catch (...) {
        CloseHandle(m_port);
        m_port = nullptr;
        return false;
    }
    return true;
}

void FolderWatcher::SetRoots(const std::vector<std::wstring>& roots)
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_commandMutex);
        m_newRoots = roots;
        m_rootsChanged = true;
    }
    PostQueuedCompletionStatus(m_port, 0, kRootsKey, nullptr);
}

void FolderWatcher::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    PostQueuedCompletionStatus(m_port, 0, kStopKey, nullptr);
    m_thread.join();
    CloseHandle(m_port);
    m_port = nullptr;
}

bool FolderWatcher::WaitReady(DWORD timeoutMs) const
{
    return m_thread.joinable() && WaitForSingleObject(m_ready, timeoutMs) == WAIT_OBJECT_0;
}

void FolderWatcher::Run(std::vector<std::wstring> roots)
{
    ApplyRoots(roots);
    SetEvent(m_ready);
    while (!m_stopping) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, INFINITE);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!overlapped) {
            if (!ok || key == kStopKey)
                break;
            if (key == kRootsKey) {
                std::vector<std::wstring> next;
                {
                    std::lock_guard<std::mutex> lock(m_commandMutex);
                    if (!m_rootsChanged)
                        continue;
                    next.swap(m_newRoots);
                    m_rootsChanged = false;
                }
                ApplyRoots(next);
            }
            continue;
        }
        OnCompletion(reinterpret_cast<Watch*>(key), ok, error, bytes);
    }
    ReleaseAll();
}

void FolderWatcher::ApplyRoots(const std::vector<std::wstring>& roots)
{
    // Roots that no new root covers are let go first; then the new ones are watched (folders
    // already watched are kept as they are).
    for (const std::wstring& old : m_roots) {
        bool kept = false;
        for (const std::wstring& root : roots)
            kept = kept || IsSameOrBelow(old, root);
        if (!kept)
            DropTree(old, false);
    }
    m_roots = roots;
    for (const std::wstring& root : roots) {
        if (m_stopping)
            return;
        AddTree(root, false);
    }
}

// Watches a folder and everything below it. report: the files found are new (a folder that
// appeared after the watch began), so each is reported.
void FolderWatcher::AddTree(const std::wstring& root, bool report)
{
    std::deque<std::wstring> queue{NormaliseFolder(root)};
    while (!queue.empty() && !m_stopping) {
        const std::wstring path = queue.front();
        queue.pop_front();
        if (m_folders.count(FoldCase(path)) || m_folders.size() >= m_options.maxFolders)
            continue;
        Folder* folder = OpenFolder(path);
        if (!folder)
            continue;
        // The watch is armed before the listing, so a change in between is seen by one or both.
        for (const std::wstring& sub : List(folder, &folder->entries))
            queue.push_back(sub);
        if (report) {
            for (const auto& [key, state] : folder->entries)
                if (!state.isFolder)
                    Report(JoinPath(path, state.name));
        }
    }
}

FolderWatcher::Folder* FolderWatcher::OpenFolder(const std::wstring& path)
{
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    if (!OpenWatch(folder.get()))
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(folder->watch->handle, &info)) {
        folder->id = {info.dwVolumeSerialNumber,
                      (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        // A folder reached a second time through a link is watched once.
        if (folder->id.second != 0 && !m_folderIds.insert(folder->id).second) {
            CloseWatch(folder.get());
            return nullptr;
        }
    }
    Folder* raw = folder.get();
    m_folders.emplace(FoldCase(path), std::move(folder));
    m_watchedFolders = m_folders.size();
    return raw;
}

bool FolderWatcher::OpenWatch(Folder* folder)
{
    const HANDLE handle = CreateFileW(folder->path.c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    auto watch = std::make_unique<Watch>();
    watch->handle = handle;
    watch->buffer.resize(m_options.bufferBytes / sizeof(DWORD));
    watch->folder = folder;
    if (!CreateIoCompletionPort(handle, m_port, reinterpret_cast<ULONG_PTR>(watch.get()), 0) ||
        !Reissue(watch.get())) {
        CloseHandle(handle);
        return false;
    }
    folder->watch = watch.get();
    m_watches.insert(watch.release());
    return true;
}

bool FolderWatcher::Reissue(Watch* watch)
{
    ZeroMemory(&watch->overlapped, sizeof watch->overlapped);
    watch->pending = ReadDirectoryChangesW(watch->handle, watch->buffer.data(),
                                           static_cast<DWORD>(watch->buffer.size() * sizeof(DWORD)),
                                           FALSE, kWatchFilter, nullptr, &watch->overlapped, nullptr) != 0;
    return watch->pending;
}

// Lets a folder's watch go. A watch with a read in flight is cancelled and freed when the
// cancelled read completes; the port must not hand back a record that is gone.
void FolderWatcher::CloseWatch(Folder* folder)
{
    Watch* watch = folder->watch;
    folder->watch = nullptr;
    if (!watch)
        return;
    watch->folder = nullptr;
    if (watch->pending) {
        CancelIoEx(watch->handle, &watch->overlapped);
        return;
    }
    CloseHandle(watch->handle);
    m_watches.erase(watch);
    delete watch;
}

void FolderWatcher::OnCompletion(Watch* watch, BOOL ok, DWORD error, DWORD bytes)
{
    watch->pending = false;
    Folder* folder = watch->folder;
    if (!folder) {
        CloseHandle(watch->handle);
        m_watches.erase(watch);
        delete watch;
        return;
    }
    if (!ok && error != ERROR_NOTIFY_ENUM_DIR) {
        WatchBroken(folder);
        return;
    }
    if (!ok || bytes == 0) {
        // The notifications did not fit: whatever happened here is found by listing again.
        ++m_overflows;
        if (!Reissue(watch)) {
            WatchBroken(folder);
            return;
        }
        Rescan(folder);
        return;
    }

    // Take the records out first so the watch can be armed again at once.
    std::vector<std::pair<DWORD, std::wstring>> changes;
    const BYTE* base = reinterpret_cast<const BYTE*>(watch->buffer.data());
    const DWORD size = static_cast<DWORD>(watch->buffer.size() * sizeof(DWORD));
    const DWORD filled = bytes < size ? bytes : size;
    for (DWORD offset = 0; offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) <= filled;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
        const DWORD nameBytes = record->FileNameLength;
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) + nameBytes > filled)
            break;
        changes.emplace_back(record->Action, std::wstring(record->FileName, nameBytes / sizeof(wchar_t)));
        if (record->NextEntryOffset == 0)
            break;
        offset += record->NextEntryOffset;
    }
    const bool armed = Reissue(watch);
    for (const auto& [action, name] : changes)
        OnNotification(folder, action, name);
    if (!armed)
        WatchBroken(folder);
}

// True when a "changed" notification must be reported although the last-write time read now
// equals the snapshot's: the snapshot came from a listing that may already have seen the write.
bool FolderWatcher::MayReportUnchangedTime(const Folder* folder, const FileState& before,
                                           const FileState& now) const
{
    return before.fromListing && now.lastWrite + kClockSlack >= folder->listedAt;
}

void FolderWatcher::OnNotification(Folder* folder, DWORD action, const std::wstring& reportedName)
{
    std::wstring name = reportedName;
    if (name.empty() || name.find(L'\\') != std::wstring::npos)
        return;  // a folder watch without subtree names its own entries only
    std::wstring path = JoinPath(folder->path, name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    if (exists && name.find(L'~') != std::wstring::npos) {
        // A short name in a notification: the long form is the file's real name.
        wchar_t longPath[MAX_PATH * 4];
        const DWORD length = GetLongPathNameW(path.c_str(), longPath, MAX_PATH * 4);
        if (length > 0 && length < MAX_PATH * 4) {
            const std::wstring full(longPath, length);
            name = full.substr(full.rfind(L'\\') + 1);
            path = JoinPath(folder->path, name);
        }
    }
    const std::wstring key = FoldCase(name);
    auto found = folder->entries.find(key);

    if (!exists) {
        if (found == folder->entries.end())
            return;  // came and went before it could be seen
        if (found->second.isFolder)
            DropTree(path, true);
        else
            Report(path);
        folder->entries.erase(found);
        return;
    }

    FileState now;
    now.name = name;
    now.attributes = data.dwFileAttributes;
    now.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    now.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    now.lastWrite = ToUlong(data.ftLastWriteTime);

    if (now.isFolder) {
        if (found != folder->entries.end() && !found->second.isFolder)
            Report(path);  // the file of that name is gone
        const bool watched = m_folders.count(FoldCase(path)) != 0;
        const bool arrived = action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME;
        if (watched && arrived)
            DropTree(path, true);  // a folder that was replaced: the old watch is stale
        if (!watched || arrived)
            AddTree(path, true);
        folder->entries[key] = now;
        return;
    }

    bool report = true;
    if (found != folder->entries.end()) {
        const FileState& before = found->second;
        if (before.isFolder)
            DropTree(path, true);
        else if (action == FILE_ACTION_MODIFIED && m_onlyIfDateChange.load() &&
                 now.lastWrite == before.lastWrite && !MayReportUnchangedTime(folder, before, now))
            report = false;
    }
    folder->entries[key] = now;
    if (report)
        Report(path);
}

// Lists the folder again and reports what differs from its snapshot.
void FolderWatcher::Rescan(Folder* folder)
{
    std::unordered_map<std::wstring, FileState> listed;
    List(folder, &listed);
    const bool onlyIfDateChange = m_onlyIfDateChange.load();
    for (const auto& [key, now] : listed) {
        const std::wstring path = JoinPath(folder->path, now.name);
        auto before = folder->entries.find(key);
        const bool known = before != folder->entries.end();
        if (now.isFolder) {
            if (known && !before->second.isFolder)
                Report(path);
            if (!known || !before->second.isFolder || !m_folders.count(FoldCase(path)))
                AddTree(path, true);
            continue;
        }
        if (known && before->second.isFolder) {
            DropTree(path, true);
            Report(path);
        } else if (!known) {
            Report(path);
        } else {
            const FileState& was = before->second;
            const bool timeChanged = now.lastWrite != was.lastWrite;
            const bool otherChanged = now.size != was.size || now.attributes != was.attributes;
            if (timeChanged || (!onlyIfDateChange && otherChanged))
                Report(path);
        }
    }
    for (const auto& [key, was] : folder->entries) {
        if (listed.count(key))
            continue;
        const std::wstring path = JoinPath(folder->path, was.name);
        if (was.isFolder)
            DropTree(path, true);
        else
            Report(path);
    }
    folder->entries.swap(listed);
}

// The folder's watch failed (the folder was removed, or the system gave up on the handle).
void FolderWatcher::WatchBroken(Folder* folder)
{
    CloseWatch(folder);
    const std::wstring path = folder->path;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        OpenWatch(folder)) {
        Rescan(folder);
        return;
    }
    DropTree(path, true);
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) {
        auto parent = m_folders.find(FoldCase(NormaliseFolder(path.substr(0, slash + 1))));
        if (parent != m_folders.end())
            parent->second->entries.erase(FoldCase(path.substr(slash + 1)));
    }
}

// Lets go of a folder and everything below it; report: its files are gone, say so.
void FolderWatcher::DropTree(const std::wstring& path, bool report)
{
    const std::wstring top = FoldCase(NormaliseFolder(path));
    for (auto it = m_folders.lower_bound(top); it != m_folders.end();) {
        if (it->first.compare(0, top.size(), top) != 0)
            break;
        if (!IsSameOrBelow(it->first, top)) {
            ++it;
            continue;
        }
        Folder* folder = it->second.get();
        if (report) {
            for (const auto& [key, state] : folder->entries)
                if (!state.isFolder)
                    Report(JoinPath(folder->path, state.name));
        }
        CloseWatch(folder);
        m_folderIds.erase(folder->id);
        it = m_folders.erase(it);
    }
    m_watchedFolders = m_folders.size();
}

// Reads a folder's entries; returns its subfolders' paths (links to folders are not followed).
std::vector<std::wstring> FolderWatcher::List(Folder* folder,
                                              std::unordered_map<std::wstring, FileState>* out)
{
    std::vector<std::wstring> subfolders;
    out->clear();
    folder->listedAt = Now();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(JoinPath(folder->path, L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return subfolders;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        FileState state;
        state.name = name;
        state.attributes = data.dwFileAttributes;
        state.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        state.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        state.lastWrite = ToUlong(data.ftLastWriteTime);
        state.fromListing = true;
        if (state.isFolder && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            subfolders.push_back(JoinPath(folder->path, name));
        (*out)[FoldCase(name)] = std::move(state);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return subfolders;
}

void FolderWatcher::Report(const std::wstring& path)
{
    if (m_sink)
        m_sink(path);
}

// On the watcher thread at its end: cancels every read in flight, waits for the cancellations
// (the records must outlive them), then frees everything.
void FolderWatcher::ReleaseAll()
{
    for (auto& [key, folder] : m_folders)
        CloseWatch(folder.get());
    m_folders.clear();
    m_folderIds.clear();
    m_roots.clear();
    m_watchedFolders = 0;
    for (Watch* watch : m_watches)
        if (watch->pending)
            CancelIoEx(watch->handle, &watch->overlapped);
    for (;;) {
        bool inFlight = false;
        for (Watch* watch : m_watches)
            inFlight = inFlight || watch->pending;
        if (!inFlight)
            break;
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        if (!GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, 10000) && !overlapped) {
            if (GetLastError() == WAIT_TIMEOUT) {
                // A read that never completes keeps its record: freeing it could be written into.
                for (auto it = m_watches.begin(); it != m_watches.end();)
                    it = (*it)->pending ? m_watches.erase(it) : it;
                break;
            }
            continue;
        }
        if (overlapped)
            reinterpret_cast<Watch*>(key)->pending = false;
    }
    for (Watch* watch : m_watches) {
        CloseHandle(watch->handle);
        delete watch;
    }
    m_watches.clear();
}

}  // namespace tracker
