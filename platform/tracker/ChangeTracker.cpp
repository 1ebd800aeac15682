#include "ChangeTracker.h"

#include <climits>
#include <cstring>

#include "DriverReports.h"
#include "SavedReportList.h"
#include "TrackerRoots.h"

namespace tracker {

namespace {

bool TrackerSwitchedOff()
{
    wchar_t value[16];
    const DWORD length = GetEnvironmentVariableW(L"TESSAROM_TRACKER", value, 16);
    return length > 0 && length < 16 && lstrcmpiW(value, L"off") == 0;
}

struct FileStamp {
    bool exists = false;
    ULONGLONG size = 0;
    ULONGLONG lastWrite = 0;
};

// Size and last write time only: the whole-file information would also ask the volume for
// its serial number, which costs more than the path query saved.
FileStamp StampOfHandle(HANDLE file)
{
    FileStamp stamp;
    LARGE_INTEGER size;
    FILETIME lastWrite;
    if (GetFileSizeEx(file, &size) && GetFileTime(file, nullptr, nullptr, &lastWrite)) {
        stamp.exists = true;
        stamp.size = static_cast<ULONGLONG>(size.QuadPart);
        stamp.lastWrite = (static_cast<ULONGLONG>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    }
    return stamp;
}

FileStamp StampOf(const wchar_t* path)
{
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        stamp.exists = true;
        stamp.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp.lastWrite = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    }
    return stamp;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ChangeTracker* ChangeTracker::Process()
{
    if (TrackerSwitchedOff())
        return nullptr;
    // Lives as long as the process: devices of any thread may still use it while the process ends.
    static ChangeTracker* const instance = new ChangeTracker(TrackerOptions{});
    return instance;
}

ChangeTracker::ChangeTracker(TrackerOptions options)
    : m_options(std::move(options)), m_setupPrograms(m_options.processPollMs)
{
}

ChangeTracker::~ChangeTracker()
{
    {
        std::unique_lock<std::mutex> lock(m_reportMutex);
        m_destroying = true;
        m_reportsArrived.notify_all();
        m_reportsArrived.wait(lock, [this] { return m_readers == 0; });
    }
    StopActivity();
}

TrackerSession* ChangeTracker::OpenSession()
{
    return new TrackerSession();
}

void ChangeTracker::CloseSession(TrackerSession* session)
{
    EndCopyWatch(session);
    delete session;
}

std::vector<std::wstring> ChangeTracker::CurrentRoots() const
{
    return m_options.rootsGiven ? m_options.roots : ProcessWatchRoots();
}

std::wstring ChangeTracker::CurrentRecordFolder() const
{
    std::wstring folder;
    if (m_options.recordGiven) {
        folder = m_options.recordFolder;
    } else {
        wchar_t text[MAX_PATH * 4];
        const DWORD length = GetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", text, MAX_PATH * 4);
        if (length > 0 && length < MAX_PATH * 4)
            folder = lstrcmpiW(text, L"off") == 0 ? L"" : std::wstring(text, length);
        else
            folder = ProgramFolder();
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

FolderWatcherOptions ChangeTracker::WatcherOptions(const std::wstring& recordFolder) const
{
    FolderWatcherOptions options = m_options.watcher;
    if (!recordFolder.empty()) {
        const std::wstring record = recordFolder + TRACKER_RECORD_FILE;
        const std::wstring journal = recordFolder + TRACKER_JOURNAL_FILE;
        options.recordPath = record;
        // Written beside themselves first (".new"), then moved over.
        options.ownFiles = {record, record + L".new", journal, journal + L".new"};
    }
    return options;
}

// What the journal kept from the last run and the pending list saved then are reported again,
// as the driver would after a restart; reports of files that no longer exist are dropped. The
// journal is written whole before the saved list is emptied, so a crash in between loses nothing.
void ChangeTracker::HandBack(const std::wstring& recordFolder)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (recordFolder.empty()) {
        m_journal.Open(L"");
        return;
    }
    std::vector<std::wstring> paths = m_journal.Open(recordFolder + TRACKER_JOURNAL_FILE);
    const std::vector<std::wstring> saved = ReadSavedReportList();
    paths.insert(paths.end(), saved.begin(), saved.end());
    for (const std::wstring& path : paths)
        if (IsExistingFile(path))
            QueueLocked(path);
    if (m_journal.Rewrite() && !saved.empty())
        ClearSavedReportList();
}

void ChangeTracker::KeepQueuedReports()
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (m_journal.IsOpen())
        m_journal.Flush();
}

void ChangeTracker::EnsureWatching()
{
    std::lock_guard<std::mutex> lock(m_watchMutex);
    if (ClientExited() || (m_watcher && m_watcher->IsRunning()))
        return;
    const std::wstring recordFolder = CurrentRecordFolder();
    HandBack(recordFolder);
    auto watcher = std::make_unique<FolderWatcher>([this](const std::wstring& path, bool longForm) { Queue(path, longForm); },
                                                   m_onlyIfDateChange, WatcherOptions(recordFolder));
    watcher->SetBeforeRecordWrite([this] { KeepQueuedReports(); });
    m_watchedRoots = CurrentRoots();
    if (watcher->Start(m_watchedRoots))
        m_watcher = std::move(watcher);
}

// The configuration may have changed (the client passes its settings after every change): the
// include patterns, and so the roots, may be others now.
void ChangeTracker::RefreshRoots()
{
    std::lock_guard<std::mutex> lock(m_watchMutex);
    if (!m_watcher || !m_watcher->IsRunning())
        return;
    std::vector<std::wstring> roots = CurrentRoots();
    if (roots != m_watchedRoots) {
        m_watchedRoots = roots;
        m_watcher->SetRoots(roots);
    }
}

void ChangeTracker::StopActivity()
{
    std::unique_ptr<FolderWatcher> watcher;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        watcher.swap(m_watcher);
        m_watchedRoots.clear();
    }
    if (watcher)
        watcher->Stop();  // outside the lock: its thread may be queueing a report
    m_setupPrograms.Stop();
}

bool ChangeTracker::StartWatching(DWORD timeoutMs)
{
    EnsureWatching();
    std::lock_guard<std::mutex> lock(m_watchMutex);
    return m_watcher && m_watcher->WaitReady(timeoutMs);
}

void ChangeTracker::Queue(const std::wstring& path, bool longForm)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    QueueLocked(path, longForm);
}

void ChangeTracker::QueueLocked(const std::wstring& path, bool longForm)
{
    if (m_exited || path.empty())
        return;
    // A path already waiting is not queued twice: one report makes the engine look at the file.
    if (!m_queuedKeys.insert(FoldCase(path)).second)
        return;
    m_queue.push_back(Queued{path, {}, longForm});
    if (m_journal.IsOpen())
        m_journal.Queued(path);
    m_reportsArrived.notify_all();
}

void ChangeTracker::InjectReport(const std::wstring& path)
{
    Queue(path);
}

void ChangeTracker::InjectReportBytes(const void* bytes, size_t size)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (m_exited || size == 0)
        return;
    m_queue.push_back(Queued{{}, std::string(static_cast<const char*>(bytes), size), false});
    m_reportsArrived.notify_all();
}

bool ChangeTracker::ReadReports(TrackerSession* session, BYTE* buffer, DWORD capacity, DWORD* bytes)
{
    *bytes = 0;
    EnsureWatching();
    std::unique_lock<std::mutex> lock(m_reportMutex);
    ++m_readers;
    size_t used = 0;
    bool longForm = true;
    while (used == 0) {
        m_reportsArrived.wait(lock, [&] {
            return m_exited || m_destroying || session->readCancelled || !m_queue.empty();
        });
        if (m_exited || m_destroying || session->readCancelled)
            break;
        if (m_queue.front().path.empty()) {
            // A raw buffer goes out alone, as it was given.
            const std::string raw = std::move(m_queue.front().raw);
            m_queue.pop_front();
            if (raw.size() <= capacity) {
                std::memcpy(buffer, raw.data(), raw.size());
                used = raw.size();
                longForm = false;
            }
            continue;
        }
        while (!m_queue.empty() && !m_queue.front().path.empty()) {
            const std::wstring& path = m_queue.front().path;
            if (path.size() <= DRIVER_REPORT_MAX_CHARS &&
                !AppendDriverReportEntry(buffer, capacity, &used, path.c_str(), path.size()))
                break;  // full: the rest goes with the next read
            // (a path too long for any entry is dropped)
            longForm = longForm && m_queue.front().longForm;
            if (m_journal.IsOpen())
                m_journal.HandedOut(path, m_sequence + 1);
            m_queuedKeys.erase(FoldCase(path));
            m_queue.pop_front();
        }
        if (used == 0 && !m_queue.empty() && !m_queue.front().path.empty())
            break;  // not even one entry fits the caller's buffer
    }
    if (used > 0) {
        // The journal holds the buffer's reports before the client sees them.
        session->lastSequence = ++m_sequence;
        session->lastLongForm = longForm;
        if (m_journal.IsOpen())
            m_journal.Flush();
    }
    --m_readers;
    if (m_destroying)
        m_reportsArrived.notify_all();
    *bytes = static_cast<DWORD>(used);
    return used > 0;
}

void ChangeTracker::CancelRead(TrackerSession* session)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    session->readCancelled = true;
    m_reportsArrived.notify_all();
}

DWORD ChangeTracker::BeginCopy(TrackerSession* session, const wchar_t* path)
{
    session->copying = false;
    if (!path || !*path)
        return 1;
    // Someone writing the file (or, with PreventOpenFileBackup, anyone having it open) makes this
    // open fail with a sharing violation: a writer's access is not among the shares we grant.
    const DWORD share = m_preventOpenFile.load() ? 0 : FILE_SHARE_READ;
    const HANDLE probe = CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    FileStamp stamp;
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            return 1;
        // Any other reason (gone, no access) is for the copy itself to find out.
        stamp = StampOf(path);
    } else {
        // While the probe is open the file at the path cannot be replaced or deleted (the probe
        // does not share deletion), so the path's stamp is the opened file's. Asked by path: the
        // first query through a new handle is dearer (under Wine a round trip to its server).
        stamp = StampOf(path);
        CloseHandle(probe);
    }
    EndCopyWatch(session);
    session->copying = true;
    session->copyPath = path;
    session->copyFileExisted = stamp.exists;
    session->copySize = stamp.size;
    session->copyLastWrite = stamp.lastWrite;
    return 0;
}

DWORD ChangeTracker::CheckCopy(TrackerSession* session)
{
    return CheckCopyStamp(session, false);
}

DWORD ChangeTracker::CheckCopyStamp(TrackerSession* session, bool byPath)
{
    if (!session->copying || !session->copyFileExisted || session->copyChanged)
        return 1;
    // The path is asked at the first check, at every PATH_CHECK_INTERVAL-th and at the end: it
    // alone sees the file replaced or deleted. Between them the watch handle sees a writer's
    // changes at a fraction of the cost; the end's check decides whether the copy counts.
    ++session->copyChecks;
    bool askPath = byPath || session->copyChecks % PATH_CHECK_INTERVAL == 1;
    if (!askPath && session->copyWatch == INVALID_HANDLE_VALUE)
        session->copyWatch = CreateFileW(session->copyPath.c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
    askPath = askPath || session->copyWatch == INVALID_HANDLE_VALUE;
    const FileStamp now = askPath ? StampOf(session->copyPath.c_str()) : StampOfHandle(session->copyWatch);
    const bool unchanged =
        now.exists && now.size == session->copySize && now.lastWrite == session->copyLastWrite;
    if (!unchanged)
        session->copyChanged = true;
    return unchanged ? 0 : 1;
}

void ChangeTracker::CloseCopyWatch(TrackerSession* session)
{
    if (session->copyWatch != INVALID_HANDLE_VALUE)
        CloseHandle(session->copyWatch);
    session->copyWatch = INVALID_HANDLE_VALUE;
}

void ChangeTracker::EndCopyWatch(TrackerSession* session)
{
    CloseCopyWatch(session);
    session->copyChecks = 0;
    session->copyChanged = false;
}

DWORD ChangeTracker::EndCopy(TrackerSession* session)
{
    // The watch goes first: a deletion waiting for the last handle to close then shows.
    CloseCopyWatch(session);
    const DWORD answer = CheckCopyStamp(session, true);
    EndCopyWatch(session);
    session->copying = false;
    session->copyPath.clear();
    return answer;
}

void ChangeTracker::ClientStart()
{
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_exited = false;
    }
    m_setupPrograms.Start();
}

void ChangeTracker::ClientExit()
{
    {
        std::lock_guard<std::mutex> lock(m_reportMutex);
        m_exited = true;
        // What was reported but not handed out stays in the journal for the next start.
        if (m_journal.IsOpen())
            m_journal.Flush();
        m_queue.clear();
        m_queuedKeys.clear();
        m_reportsArrived.notify_all();
    }
    StopActivity();
}

bool ChangeTracker::ClientExited() const
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    return m_exited;
}

void ChangeTracker::ListSaved()
{
    ++m_listSaved;
    // Every report handed out is in the saved list now, or was merged before.
    ReportsTaken(1, ULLONG_MAX);
}

void ChangeTracker::ReportsTaken(unsigned long long first, unsigned long long last)
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    if (m_journal.IsOpen() && first <= last)
        m_journal.Trim(first, last);
}

void ChangeTracker::SetBackupOnlyIfDateChange(DWORD setting)
{
    m_onlyIfDateChange = setting != 0;
    RefreshRoots();
}

void ChangeTracker::SetPreventOpenFileBackup(DWORD setting)
{
    m_preventOpenFile = setting != 0;
    RefreshRoots();
}

void ChangeTracker::GetSetupProgram(DWORD* started, std::wstring* path)
{
    path->clear();
    *started = m_setupPrograms.Take(path) ? 1 : 0;
}

bool ChangeTracker::IsWatching() const
{
    std::lock_guard<std::mutex> lock(m_watchMutex);
    return m_watcher && m_watcher->IsRunning();
}

unsigned long ChangeTracker::WatchOverflows() const
{
    return FromWatcher(&FolderWatcher::Overflows);
}

size_t ChangeTracker::WatchedFolders() const
{
    return FromWatcher(&FolderWatcher::WatchedFolders);
}

size_t ChangeTracker::FolderHandles() const
{
    return FromWatcher(&FolderWatcher::FolderHandles);
}

size_t ChangeTracker::QueuedReports() const
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    return m_queue.size();
}

size_t ChangeTracker::JournalEntries() const
{
    std::lock_guard<std::mutex> lock(m_reportMutex);
    return m_journal.Size();
}

unsigned long ChangeTracker::RecordWrites() const
{
    return FromWatcher(&FolderWatcher::RecordWrites);
}

size_t ChangeTracker::RecordedFiles() const
{
    return FromWatcher(&FolderWatcher::RecordedFiles);
}

size_t ChangeTracker::RecordBytes() const
{
    return FromWatcher(&FolderWatcher::RecordBytes);
}

unsigned long ChangeTracker::RecordWriteMs() const
{
    return FromWatcher(&FolderWatcher::RecordWriteMs);
}

unsigned long ChangeTracker::CompareMs() const
{
    return FromWatcher(&FolderWatcher::CompareMs);
}

size_t ChangeTracker::DifferencesAtStart() const
{
    return FromWatcher(&FolderWatcher::DifferencesAtStart);
}

}  // namespace tracker
