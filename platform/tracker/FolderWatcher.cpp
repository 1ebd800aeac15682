#include "FolderWatcher.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <deque>

#include "TrackerRecord.h"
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

// True when a drive path is written as its long form: the drive letter in upper case and every
// name as the folder's listing stores it.
bool IsOwnLongForm(const std::wstring& path)
{
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\' || path[0] < L'A' || path[0] > L'Z')
        return false;
    size_t start = 3;
    while (start < path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring prefix = path.substr(0, end);
        if (end == start || prefix.find_first_of(L"*?") != std::wstring::npos)
            return false;
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW(prefix.c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return false;
        FindClose(find);
        if (path.compare(start, end - start, found.cFileName) != 0)
            return false;
        start = end + 1;
    }
    return true;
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

// Calls visit with each entry of a folder but "." and "..".
template <class Visit>
void ForEachEntry(const std::wstring& folder, Visit visit)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(JoinPath(folder, L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            visit(data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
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

// A folder's identity for telling a second way to it (a link) from a new folder: the file id
// query asks the file system alone, where the handle information also asks the volume for its
// serial (a trip that costs more than the folder's listing). Systems without that query (before
// Windows 8) answer through the handle information.
bool QueryFolderKey(HANDLE handle, std::pair<DWORD, ULONGLONG>* id)
{
    struct FileIdInfo {
        ULONGLONG volumeSerialNumber;
        BYTE fileId[16];
    } info{};
    constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
    if (!GetFileInformationByHandleEx(handle, kFileIdInfo, &info, sizeof info))
        return QueryFolderId(handle, id);
    ULONGLONG index = 0;
    std::memcpy(&index, info.fileId, sizeof index);
    *id = {static_cast<DWORD>(info.volumeSerialNumber), index};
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
    m_keepsOldNames = RunningUnderWine();
    for (const std::wstring& own : m_options.ownFiles)
        m_ownFiles.insert(FoldCase(own));
    m_ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_keepsOldNames)
        m_letGoDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

FolderWatcher::~FolderWatcher()
{
    Stop();
    if (m_ready)
        CloseHandle(m_ready);
    if (m_letGoDone)
        CloseHandle(m_letGoDone);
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
    m_treeComplete = !m_stopping;
    if (m_treeComplete) {
        const ULONGLONG began = GetTickCount64();
        CompareWithRecord();
        m_compareMs = static_cast<unsigned long>(GetTickCount64() - began);
    }
    SetEvent(m_ready);
    while (!m_stopping) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(m_port, &bytes, &key, &overlapped, RecordWait());
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!overlapped) {
            if (!ok && error == WAIT_TIMEOUT) {
                WriteRecord();
                continue;
            }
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
                m_treeComplete = !m_stopping;
            }
            continue;
        }
        OnCompletion(reinterpret_cast<Watch*>(key), ok, error, bytes);
    }
    // Watching ends: the record takes the last state (a tree listed only in part is not written).
    if (m_recordDirty)
        WriteRecord();
    ReleaseAll();
}

// How long the port may wait before the record is due; INFINITE while nothing is to be written.
DWORD FolderWatcher::RecordWait() const
{
    if (m_options.recordPath.empty() || !m_recordDirty || !m_treeComplete)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG due = m_recordWrittenTick + m_recordInterval;
    return due > now ? static_cast<DWORD>(due - now) : 0;
}

void FolderWatcher::WriteRecord()
{
    if (m_options.recordPath.empty() || !m_treeComplete)
        return;
    if (m_beforeRecordWrite)
        m_beforeRecordWrite();
    const ULONGLONG began = GetTickCount64();
    RecordWriter writer;
    size_t files = 0;
    for (const std::wstring& root : m_roots) {
        const std::wstring path = NormaliseFolder(root);
        const Folder* top = FindFolder(path);
        if (!top)
            continue;
        writer.BeginRoot(path, top->id.first);
        const std::wstring key = FoldCase(path);
        for (auto it = m_folders.lower_bound(key); it != m_folders.end(); ++it) {
            if (it->first.compare(0, key.size(), key) != 0)
                break;
            if (!IsSameOrBelow(it->first, key))
                continue;
            const Folder* folder = it->second.get();
            writer.BeginFolder(folder->path);
            for (const auto& [name, state] : folder->entries) {
                if (IsOwnFile(JoinPath(folder->path, state.name)))
                    continue;
                writer.Entry(state.name, state.size, state.lastWrite, state.attributes);
                files += state.isFolder ? 0 : 1;
            }
        }
    }
    const std::vector<BYTE>& bytes = writer.Finish();
    const bool written = WriteRecordFile(m_options.recordPath, bytes);
    // A record that could not be written is tried again at the next interval.
    m_recordDirty = !written;
    m_recordWrittenTick = GetTickCount64();
    // Refreshing takes at most a two-hundredth of the time, however large the tree.
    m_recordInterval = std::max<ULONGLONG>(m_options.refreshMs, 200 * (m_recordWrittenTick - began));
    if (written) {
        ++m_recordWrites;
        m_recordedFiles = files;
        m_recordWriteMs = static_cast<unsigned long>(m_recordWrittenTick - began);
        m_recordBytes = bytes.size();
    }
}

// The roots as they were listed now, against the record of the last run: what differs was
// changed while no one watched.
void FolderWatcher::CompareWithRecord()
{
    if (m_options.recordPath.empty())
        return;
    // Written soon in any case: a record of other roots, or a damaged one, is replaced.
    MarkRecordDirty();
    std::vector<RecordedRoot> record;
    if (!ReadRecordFile(m_options.recordPath, &record))
        return;  // none yet, or damaged: nothing extra is reported
    for (const std::wstring& root : m_roots) {
        const std::wstring path = NormaliseFolder(root);
        const Folder* top = FindFolder(path);
        if (!top)
            continue;
        for (const RecordedRoot& recorded : record) {
            // Another volume behind the same letter is not the one recorded.
            if (FoldCase(NormaliseFolder(recorded.root)) == FoldCase(path) &&
                recorded.volumeSerial == top->id.first) {
                CompareRoot(path, recorded);
                break;
            }
        }
    }
}

void FolderWatcher::CompareRoot(const std::wstring& root, const RecordedRoot& recorded)
{
    size_t differences = 0;
    auto report = [&](const std::wstring& path) {
        ++differences;
        Report(path);
    };
    const std::wstring key = FoldCase(root);
    for (auto it = m_folders.lower_bound(key); it != m_folders.end() && !m_stopping; ++it) {
        if (it->first.compare(0, key.size(), key) != 0)
            break;
        if (!IsSameOrBelow(it->first, key))
            continue;
        const Folder* folder = it->second.get();
        const auto was = recorded.folders.find(it->first);
        for (const auto& [name, now] : folder->entries) {
            if (now.isFolder)
                continue;
            if (was == recorded.folders.end()) {
                report(JoinPath(folder->path, now.name));  // the whole folder is new
                continue;
            }
            const auto before = was->second.entries.find(name);
            if (before == was->second.entries.end() || before->second.IsFolder() ||
                Differs(before->second.size, before->second.lastWrite, before->second.attributes, now))
                report(JoinPath(folder->path, now.name));
        }
        if (was == recorded.folders.end())
            continue;
        for (const auto& [name, before] : was->second.entries) {
            if (before.IsFolder())
                continue;
            const auto now = folder->entries.find(name);
            if (now == folder->entries.end() || now->second.isFolder)
                report(JoinPath(folder->path, before.name));  // deleted, or a folder now
        }
    }
    // Folders that are gone: their files were deleted. (One that exists but was not taken in,
    // beyond the folder limit, is not.)
    for (const auto& [path, folder] : recorded.folders) {
        if (m_stopping)
            break;
        if (!IsSameOrBelow(path, key) || m_folders.count(path) || FolderExists(folder.path))
            continue;
        for (const auto& [name, before] : folder.entries)
            if (!before.IsFolder())
                report(JoinPath(folder.path, before.name));
    }
    m_startDifferences += differences;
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
    m_longRoots.clear();
    for (const std::wstring& root : roots) {
        const std::wstring path = NormaliseFolder(root);
        if (IsOwnLongForm(path))
            m_longRoots.push_back(path);
    }
    MarkRecordDirty();
    for (const std::wstring& root : roots) {
        if (m_stopping)
            return;
        const std::wstring path = NormaliseFolder(root);
        if (FindFolder(path))
            continue;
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
        // Parents before their subfolders: opening a folder enters it into the watched tree of
        // a system that needs that (Wine) only when its parent is there already. Taking its id
        // lets go of what that tree held of it; the listing's open enters it again, before any
        // entry is read, so a change in between is seen by the listing, the watch or both.
        Folder* folder = AddFolder(path, topIsRoot && path == first);
        if (!folder)
            continue;
        for (const std::wstring& sub : List(folder, &folder->entries))
            queue.push_back(sub);
        if (report) {
            for (const auto& [key, state] : folder->entries)
                if (!state.isFolder)
                    Report(JoinPath(path, state.name));
        }
    }
}

FolderWatcher::Folder* FolderWatcher::AddFolder(const std::wstring& path, bool isRoot)
{
    if (m_folders.size() >= m_options.maxFolders)
        return nullptr;
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    folder->isRoot = isRoot;
    if (isRoot) {
        if (m_keepsOldNames)
            LetGoOfOldEntry(path, nullptr);
        folder->watch = OpenWatch(path, folder.get());
        if (!folder->watch)
            return nullptr;  // a root that cannot be watched is not taken in
    }
    // A root's id carries the volume serial its record is kept under; below it the id only
    // tells folders apart.
    bool known = false;
    if (folder->watch) {
        known = QueryFolderId(folder->watch->handle, &folder->id);
    } else if (m_keepsOldNames) {
        known = LetGoOfOldEntry(path, &folder->id);
    } else {
        const HANDLE probe = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            known = QueryFolderKey(probe, &folder->id);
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

FolderWatcher::Watch* FolderWatcher::OpenWatch(const std::wstring& path, Folder* folder)
{
    const HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto watch = std::make_unique<Watch>();
    watch->handle = handle;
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
                                           TRUE, kWatchFilter, nullptr, &watch->overlapped,
                                           nullptr) != 0;
    return watch->pending;
}

// Lets a root's watch go, its handle at once. A read in flight is cancelled and waited for; its
// completion still comes through the port, which frees the record then.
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
        RescanTree(folder->path);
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
    const std::wstring path = folder->path;
    for (const auto& [action, name] : changes)
        OnRootNotification(path, action, name);
    if (!armed) {
        if (Folder* still = FindFolder(path))
            WatchBroken(still);
    }
}

// A root's watch names the changed entry relative to the root ("sub\file.txt").
void FolderWatcher::OnRootNotification(const std::wstring& rootPath, DWORD action,
                                       const std::wstring& relative)
{
    if (relative.empty())
        return;
    const std::wstring path = JoinPath(rootPath, relative);
    if (IsOwnFile(path))
        return;  // the tracker's record and journal change with every report
    MarkRecordDirty();
    const std::wstring parentPath = ParentOf(path);
    if (parentPath.empty() || NameOf(path).empty())
        return;
    Folder* parent = FindFolder(parentPath);
    if (!parent) {
        // A change in a folder whose arrival was not seen (yet): take that folder in whole.
        if (IsSameOrBelow(parentPath, rootPath) && FolderExists(parentPath))
            TakeInArrived(parentPath);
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
        return;
    }

    FileState now;
    now.name = name;
    TakeState(data, &now.size, &now.lastWrite, &now.attributes, &now.isFolder);

    if (now.isFolder) {
        if (found != folder->entries.end() && !found->second.isFolder)
            Report(path);  // the file of that name is gone
        folder->entries[key] = now;
        if (!FindFolder(path)) {
            TakeInArrived(path);  // new here (created or moved in): its files are news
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
    if (report)
        Report(path);
}

// Lists the folder again and reports what differs from its snapshot.
void FolderWatcher::Rescan(Folder* folder)
{
    std::unordered_map<std::wstring, FileState> listed;
    List(folder, &listed);
    MarkRecordDirty();
    for (const auto& [key, now] : listed) {
        const std::wstring path = JoinPath(folder->path, now.name);
        auto before = folder->entries.find(key);
        const bool known = before != folder->entries.end();
        if (now.isFolder) {
            if (known && !before->second.isFolder)
                Report(path);
            if (!FindFolder(path))
                TakeInArrived(path);
            continue;
        }
        if (known && before->second.isFolder) {
            DropTree(path, true);
            Report(path);
        } else if (!known) {
            Report(path);
        } else {
            const FileState& was = before->second;
            if (Differs(was.size, was.lastWrite, was.attributes, now))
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

// A root's watch failed (its folder was removed, or the system gave up on the handle): watch it
// again and list it, or let it go when it is gone.
void FolderWatcher::WatchBroken(Folder* folder)
{
    const std::wstring path = folder->path;
    CloseWatch(folder);
    if (FolderExists(path)) {
        folder->watch = OpenWatch(path, folder);
        if (folder->watch) {
            RescanTree(path);
            return;
        }
    }
    DropTree(path, true);
    ForgetEntry(path);
}

// A folder that has appeared below a root (made, moved in, renamed, or found by a listing) is
// taken in with everything it holds, each file reported.
void FolderWatcher::TakeInArrived(const std::wstring& path)
{
    AddTree(path, true);
}

// Under Wine the watched tree keeps an entry for every folder it has taken in, by file id and
// name, until the last watch on that folder ends: a folder renamed or moved in it keeps its old
// name there, and after a root's watch has ended (while the service stays up for other watches)
// its folders below the first level stay behind, cut off from any root, also once removed (the
// file system hands their ids out again). A folder the tree holds so is not entered again by
// being opened, and its changes go unreported. A watch begun on the folder and cancelled lets go
// of that entry when its handle closes, and its children's entries are cut off in turn, to be
// let go as each is taken in (parents first). The folder then enters the tree under its name of
// now when it is next opened, by its listing. The handle also gives the folder's id: when that
// is a folder already taken in (a second way to it), nothing is let go. False when the folder
// cannot be opened or gives no id.
bool FolderWatcher::LetGoOfOldEntry(const std::wstring& path, std::pair<DWORD, ULONGLONG>* id)
{
    const HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = id && QueryFolderKey(handle, id);
    const bool secondWay = known && id->second != 0 && m_folderIds.count(*id) != 0;
    if (!secondWay && m_letGoDone) {
        DWORD buffer[16];
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_letGoDone;
        ResetEvent(m_letGoDone);
        if (ReadDirectoryChangesW(handle, buffer, sizeof buffer, FALSE, kWatchFilter, nullptr, &overlapped,
                                  nullptr)) {
            DWORD ignored = 0;
            CancelIoEx(handle, &overlapped);
            GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
        }
    }
    CloseHandle(handle);
    return known;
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
    CountFolders();
}

// Removes a folder's own entry from its parent's snapshot.
void FolderWatcher::ForgetEntry(const std::wstring& path)
{
    if (Folder* parent = FindFolder(ParentOf(path)))
        parent->entries.erase(FoldCase(NameOf(path)));
}

// Reads a folder's entries; returns its subfolders' paths (links to folders are not followed).
std::vector<std::wstring> FolderWatcher::List(Folder* folder,
                                              std::unordered_map<std::wstring, FileState>* out)
{
    std::vector<std::wstring> subfolders;
    out->clear();
    folder->listedAt = Now();
    ForEachEntry(folder->path, [&](const WIN32_FIND_DATAW& data) {
        const std::wstring name = data.cFileName;
        FileState state;
        state.name = name;
        TakeState(data, &state.size, &state.lastWrite, &state.attributes, &state.isFolder);
        state.fromListing = true;
        if (state.isFolder && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            subfolders.push_back(JoinPath(folder->path, name));
        (*out)[FoldCase(name)] = std::move(state);
    });
    return subfolders;
}

void FolderWatcher::Report(const std::wstring& path)
{
    if (IsOwnFile(path))
        return;
    MarkRecordDirty();
    if (m_sink)
        m_sink(path, BelowLongRoot(path));
}

bool FolderWatcher::BelowLongRoot(const std::wstring& path) const
{
    // A '~' may stand for a short name that came in through a notification: such a path is
    // looked up as any other.
    if (path.find(L'~') != std::wstring::npos)
        return false;
    for (const std::wstring& root : m_longRoots) {
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
            (root.back() == L'\\' || path[root.size()] == L'\\'))
            return true;
    }
    return false;
}

bool FolderWatcher::IsOwnFile(const std::wstring& path) const
{
    return !m_ownFiles.empty() && m_ownFiles.count(FoldCase(path)) != 0;
}

// A new last-write time always counts; size and attributes only without BackupOnlyIfDateChange.
bool FolderWatcher::Differs(ULONGLONG size, ULONGLONG lastWrite, DWORD attributes, const FileState& now) const
{
    if (now.lastWrite != lastWrite)
        return true;
    return !m_onlyIfDateChange.load() && (now.size != size || now.attributes != attributes);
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
    m_roots.clear();
    CountFolders();
    for (Watch* watch : m_watches)
        delete watch;
    m_watches.clear();
    m_folderHandles = 0;
}

}  // namespace tracker
