#include "FolderWatcher.h"

#include <algorithm>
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

// How soon an empty folder with a watch of its own lets go of it: soon after it was emptied (a
// deletion usually follows), later for folders found empty, backing off while it stays empty.
constexpr DWORD kReleaseAfterEmptiedMs = 250;
constexpr DWORD kReleaseFoundEmptyMs = 2000;
constexpr DWORD kReleaseLongestMs = 10000;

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

// Fills a snapshot entry from either a listing's or an attribute query's record (same fields).
template <class Data>
void TakeState(const Data& data, ULONGLONG* size, ULONGLONG* lastWrite, DWORD* attributes, bool* isFolder)
{
    *attributes = data.dwFileAttributes;
    *isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *lastWrite = ToUlong(data.ftLastWriteTime);
}

bool FolderExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring ParentOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? L"" : NormaliseFolder(path.substr(0, slash + 1));
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool QueryFolderId(HANDLE handle, std::pair<DWORD, ULONGLONG>* id)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info))
        return false;
    *id = {info.dwVolumeSerialNumber,
           (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

}  // namespace

bool FolderWatcher::RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

FolderWatcher::FolderWatcher(Sink sink, const std::atomic<bool>& onlyIfDateChange,
                             FolderWatcherOptions options)
    : m_sink(std::move(sink)), m_onlyIfDateChange(onlyIfDateChange), m_options(options)
{
    if (m_options.bufferBytes < 64)
        m_options.bufferBytes = 64;
    m_options.bufferBytes &= ~3u;
    m_perFolder = m_options.perFolderWatches < 0 ? RunningUnderWine() : m_options.perFolderWatches != 0;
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
        const DWORD timeout = ReleaseEmptyFolders();
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, timeout);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!overlapped) {
            if (!ok && error == WAIT_TIMEOUT)
                continue;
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
    // Roots that are not in the new set are let go (their folders with them); new ones watched.
    for (const std::wstring& old : m_roots) {
        const bool kept = std::any_of(roots.begin(), roots.end(), [&](const std::wstring& root) {
            return FoldCase(NormaliseFolder(root)) == FoldCase(NormaliseFolder(old));
        });
        if (!kept)
            DropTree(old, false);
    }
    m_roots = roots;
    for (const std::wstring& root : roots) {
        if (m_stopping)
            return;
        const std::wstring path = NormaliseFolder(root);
        if (!FindFolder(path))
            AddTree(path, false);
    }
}

// Takes in a folder and everything below it. report: the files found are new (a folder that
// appeared after the watch began), so each is reported.
void FolderWatcher::AddTree(const std::wstring& top, bool report)
{
    const std::wstring first = NormaliseFolder(top);
    const bool topIsRoot = std::any_of(m_roots.begin(), m_roots.end(), [&](const std::wstring& root) {
        return FoldCase(NormaliseFolder(root)) == FoldCase(first);
    });
    std::deque<std::wstring> queue{first};
    while (!queue.empty() && !m_stopping) {
        const std::wstring path = queue.front();
        queue.pop_front();
        if (FindFolder(path))
            continue;
        Folder* folder = AddFolder(path, topIsRoot && path == first);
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
        NoteEmptiness(folder, false);
    }
}

FolderWatcher::Folder* FolderWatcher::AddFolder(const std::wstring& path, bool isRoot)
{
    if (m_folders.size() >= m_options.maxFolders)
        return nullptr;
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    folder->isRoot = isRoot;
    if (isRoot || m_perFolder) {
        folder->watch = OpenWatch(path, isRoot && !m_perFolder, folder.get());
        if (!folder->watch)
            return nullptr;  // a folder that cannot be watched is not taken in
    }
    bool known = false;
    if (folder->watch) {
        known = QueryFolderId(folder->watch->handle, &folder->id);
    } else {
        const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            known = QueryFolderId(probe, &folder->id);
            CloseHandle(probe);
        }
    }
    // A folder reached a second time through a link is taken once.
    if (known && folder->id.second != 0 && !m_folderIds.insert(folder->id).second) {
        CloseWatch(folder.get());
        return nullptr;
    }
    if (!known)
        folder->id = {0, 0};
    Folder* raw = folder.get();
    m_folders.emplace(FoldCase(path), std::move(folder));
    CountFolders();
    return raw;
}

FolderWatcher::Folder* FolderWatcher::FindFolder(const std::wstring& path)
{
    auto found = m_folders.find(FoldCase(NormaliseFolder(path)));
    return found == m_folders.end() ? nullptr : found->second.get();
}

FolderWatcher::Watch* FolderWatcher::OpenWatch(const std::wstring& path, bool subtree, Folder* folder)
{
    const HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto watch = std::make_unique<Watch>();
    watch->handle = handle;
    watch->subtree = subtree;
    watch->buffer.resize(m_options.bufferBytes / sizeof(DWORD));
    watch->folder = folder;
    if (!CreateIoCompletionPort(handle, m_port, reinterpret_cast<ULONG_PTR>(watch.get()), 0) ||
        !Reissue(watch.get())) {
        CloseHandle(handle);
        return nullptr;
    }
    ++m_folderHandles;
    m_watches.insert(watch.get());
    return watch.release();
}

bool FolderWatcher::Reissue(Watch* watch)
{
    ZeroMemory(&watch->overlapped, sizeof watch->overlapped);
    watch->pending = ReadDirectoryChangesW(watch->handle, watch->buffer.data(),
                                           static_cast<DWORD>(watch->buffer.size() * sizeof(DWORD)),
                                           watch->subtree, kWatchFilter, nullptr, &watch->overlapped,
                                           nullptr) != 0;
    return watch->pending;
}

// Lets a folder's watch go, its handle at once (Wine keeps a deleted folder, and names a renamed
// one by its old name, while a handle on it is open). A read in flight is cancelled and waited
// for; its completion still comes through the port, which frees the record then.
void FolderWatcher::CloseWatch(Folder* folder)
{
    Watch* watch = folder->watch;
    folder->watch = nullptr;
    if (!watch)
        return;
    --m_folderHandles;
    watch->folder = nullptr;
    if (watch->pending) {
        DWORD ignored = 0;
        CancelIoEx(watch->handle, &watch->overlapped);
        GetOverlappedResult(watch->handle, &watch->overlapped, &ignored, TRUE);
    }
    CloseHandle(watch->handle);
    watch->handle = INVALID_HANDLE_VALUE;
    if (!watch->pending) {
        m_watches.erase(watch);
        delete watch;
    }
}

void FolderWatcher::OnCompletion(Watch* watch, BOOL ok, DWORD error, DWORD bytes)
{
    watch->pending = false;
    Folder* folder = watch->folder;
    if (!folder) {
        m_watches.erase(watch);  // let go earlier; its handle is closed
        delete watch;
        return;
    }
    if (!ok && error != ERROR_NOTIFY_ENUM_DIR) {
        WatchBroken(folder);
        return;
    }
    if (!ok || bytes == 0) {
        // The notifications did not fit: whatever happened there is found by listing again.
        ++m_overflows;
        if (!Reissue(watch)) {
            WatchBroken(folder);
            return;
        }
        if (watch->subtree)
            RescanTree(folder->path);
        else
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
    const bool subtree = watch->subtree;
    const std::wstring path = folder->path;
    for (const auto& [action, name] : changes) {
        if (subtree)
            OnRootNotification(path, action, name);
        else
            OnFolderNotification(path, action, name);
    }
    if (!armed) {
        if (Folder* still = FindFolder(path))
            WatchBroken(still);
    }
}

// A folder's own watch names the changed entry within the folder.
void FolderWatcher::OnFolderNotification(const std::wstring& folderPath, DWORD action,
                                         const std::wstring& name)
{
    Folder* folder = FindFolder(folderPath);
    if (folder && !name.empty() && name.find(L'\\') == std::wstring::npos)
        OnNotification(folder, action, name);
}

// A root's watch names the changed entry relative to the root ("sub\file.txt").
void FolderWatcher::OnRootNotification(const std::wstring& rootPath, DWORD action,
                                       const std::wstring& relative)
{
    if (relative.empty())
        return;
    const std::wstring path = JoinPath(rootPath, relative);
    const std::wstring parentPath = ParentOf(path);
    if (parentPath.empty() || NameOf(path).empty())
        return;
    Folder* parent = FindFolder(parentPath);
    if (!parent) {
        // A change in a folder whose arrival was not seen (yet): take that folder in whole.
        if (IsSameOrBelow(parentPath, rootPath) && FolderExists(parentPath))
            AddTree(parentPath, true);
        return;
    }
    OnNotification(parent, action, NameOf(path));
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
    std::wstring path = JoinPath(folder->path, name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool exists = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
    if (exists && name.find(L'~') != std::wstring::npos) {
        // A short name in a notification: the long form is the file's real name.
        wchar_t longPath[MAX_PATH * 4];
        const DWORD length = GetLongPathNameW(path.c_str(), longPath, MAX_PATH * 4);
        if (length > 0 && length < MAX_PATH * 4) {
            name = NameOf(std::wstring(longPath, length));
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
        NoteEmptiness(folder, true);
        return;
    }

    FileState now;
    now.name = name;
    TakeState(data, &now.size, &now.lastWrite, &now.attributes, &now.isFolder);

    if (now.isFolder) {
        if (found != folder->entries.end() && !found->second.isFolder)
            Report(path);  // the file of that name is gone
        folder->entries[key] = now;
        NoteEmptiness(folder, false);
        if (!FindFolder(path)) {
            AddTree(path, true);  // new here (created or moved in): its files are news
        } else if (action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME) {
            RescanTree(path);  // known and arrived again: look at what it holds now
        }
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
    NoteEmptiness(folder, false);
    if (report)
        Report(path);
}

// Lists the folder again and reports what differs from its snapshot.
void FolderWatcher::Rescan(Folder* folder)
{
    std::unordered_map<std::wstring, FileState> listed;
    List(folder, &listed);
    const bool onlyIfDateChange = m_onlyIfDateChange.load();
    const bool wasEmpty = folder->entries.empty();
    for (const auto& [key, now] : listed) {
        const std::wstring path = JoinPath(folder->path, now.name);
        auto before = folder->entries.find(key);
        const bool known = before != folder->entries.end();
        if (now.isFolder) {
            if (known && !before->second.isFolder)
                Report(path);
            if (!FindFolder(path))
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
    NoteEmptiness(folder, !wasEmpty && folder->entries.empty());
}

void FolderWatcher::RescanTree(const std::wstring& path)
{
    const std::wstring top = FoldCase(NormaliseFolder(path));
    std::vector<std::wstring> keys;
    for (auto it = m_folders.lower_bound(top); it != m_folders.end(); ++it) {
        if (it->first.compare(0, top.size(), top) != 0)
            break;
        if (IsSameOrBelow(it->first, top))
            keys.push_back(it->first);
    }
    for (const std::wstring& key : keys) {
        auto found = m_folders.find(key);  // a rescan above may have let it go
        if (found != m_folders.end())
            Rescan(found->second.get());
    }
}

// A watch failed (its folder was removed, or the system gave up on the handle): watch it again
// and list it, or let it go when it is gone.
void FolderWatcher::WatchBroken(Folder* folder)
{
    const std::wstring path = folder->path;
    const bool subtree = folder->isRoot && !m_perFolder;
    CloseWatch(folder);
    if (FolderExists(path)) {
        folder->watch = OpenWatch(path, subtree, folder);
        if (folder->watch) {
            if (subtree)
                RescanTree(path);
            else
                Rescan(folder);
            return;
        }
    }
    DropTree(path, true);
    ForgetEntry(path);
}

// An empty folder let go of its watch so that a pending deletion could complete: gone now, or
// taken again (and listed, for whatever arrived meanwhile).
void FolderWatcher::Retake(const std::wstring& path)
{
    Folder* folder = FindFolder(path);
    if (!folder || folder->watch)
        return;
    if (!FolderExists(path)) {
        DropTree(path, true);
        ForgetEntry(path);
        return;
    }
    folder->watch = OpenWatch(path, false, folder);
    const DWORD delay = folder->releaseDelayMs;
    Rescan(folder);
    if (folder->entries.empty() && folder->watch) {
        folder->releaseDelayMs = std::min<DWORD>(delay * 2, kReleaseLongestMs);
        folder->releaseDue = Now() + folder->releaseDelayMs * 10000ull;
        m_releasing.insert(FoldCase(path));
    }
}

// Keeps the list of empty folders with a watch of their own that are to let go of it now and then.
void FolderWatcher::NoteEmptiness(Folder* folder, bool justEmptied)
{
    const std::wstring key = FoldCase(folder->path);
    if (!folder->watch || folder->watch->subtree || folder->isRoot || !folder->entries.empty()) {
        folder->releaseDue = 0;
        m_releasing.erase(key);
        return;
    }
    if (justEmptied || folder->releaseDue == 0) {
        folder->releaseDelayMs = justEmptied ? kReleaseAfterEmptiedMs : kReleaseFoundEmptyMs;
        folder->releaseDue = Now() + folder->releaseDelayMs * 10000ull;
        m_releasing.insert(key);
    }
}

// Lets go of the watches of empty folders that are due; gives the milliseconds until the next.
DWORD FolderWatcher::ReleaseEmptyFolders()
{
    const ULONGLONG now = Now();
    std::vector<std::wstring> due;
    ULONGLONG next = 0;
    for (auto it = m_releasing.begin(); it != m_releasing.end();) {
        auto found = m_folders.find(*it);
        Folder* folder = found == m_folders.end() ? nullptr : found->second.get();
        if (!folder || !folder->watch || folder->isRoot || !folder->entries.empty() ||
            folder->releaseDue == 0) {
            it = m_releasing.erase(it);
            continue;
        }
        if (folder->releaseDue <= now) {
            due.push_back(folder->path);
            it = m_releasing.erase(it);
            continue;
        }
        next = next == 0 ? folder->releaseDue : std::min(next, folder->releaseDue);
        ++it;
    }
    for (const std::wstring& path : due) {
        if (Folder* folder = FindFolder(path)) {
            folder->releaseDue = 0;
            CloseWatch(folder);
            Retake(path);
        }
    }
    if (!due.empty())
        return 0;  // retakes may have scheduled more
    if (next == 0)
        return INFINITE;
    return static_cast<DWORD>((next - now + 9999) / 10000);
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
        m_releasing.erase(it->first);
        it = m_folders.erase(it);
    }
    CountFolders();
}

// Removes a folder's own entry from its parent's snapshot.
void FolderWatcher::ForgetEntry(const std::wstring& path)
{
    if (Folder* parent = FindFolder(ParentOf(path))) {
        parent->entries.erase(FoldCase(NameOf(path)));
        NoteEmptiness(parent, parent->entries.empty());
    }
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
        TakeState(data, &state.size, &state.lastWrite, &state.attributes, &state.isFolder);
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

void FolderWatcher::CountFolders()
{
    m_watchedFolders = m_folders.size();
}

// On the watcher thread at its end. Every read was cancelled and waited for as its watch was let
// go, so the records can go although their completions may still sit in the port (which is
// closed without being read again).
void FolderWatcher::ReleaseAll()
{
    for (auto& [key, folder] : m_folders)
        CloseWatch(folder.get());
    m_folders.clear();
    m_folderIds.clear();
    m_releasing.clear();
    m_roots.clear();
    CountFolders();
    for (Watch* watch : m_watches)
        delete watch;
    m_watches.clear();
    m_folderHandles = 0;
}

}  // namespace tracker
