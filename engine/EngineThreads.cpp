// The engine's three threads: the worker (one pass per wake-up: list-clearing signals, the
// database opened for the pass, the waiting request, the automatic batch and the merge), the
// driver-report thread (reported paths filtered into the activity list) and the timer thread.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "DriverReports.h"
#include "FileLookup.h"
#include "FileWrappers.h"

namespace {

// A drive's type does not change within this time (a drive letter given to another device
// takes longer than that).
constexpr DWORD DRIVE_TYPE_MEMO_MS = 1000;

bool IsSet(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

int EngineThreadPriority(const CBackupSettings* settings)
{
    return settings && settings->PriorityLevel != 0 ? THREAD_PRIORITY_BELOW_NORMAL
                                                     : THREAD_PRIORITY_LOWEST;
}

// Where the root of a reported path ends (the index of its last "\"), or -1 for a path that is
// neither a drive path ("X:\...") nor a network path ("\\server\share\...").
ptrdiff_t ReportRootEnd(const WCHAR* path, size_t length)
{
    if (length >= 4 && path[1] == L':' && path[2] == L'\\')
        return 2;
    if (length >= 7 && path[0] == L'\\' && path[1] == L'\\') {
        const WCHAR* server = wmemchr(path + 2, L'\\', length - 2);
        if (!server)
            return -1;
        size_t afterServer = static_cast<size_t>(server - path) + 1;
        const WCHAR* share = wmemchr(path + afterServer, L'\\', length - afterServer);
        return share ? share - path : -1;
    }
    return -1;
}

// The final name of a path: what follows its last "\".
const WCHAR* FinalName(const WCHAR* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (path[i - 1] == L'\\')
            return path + i;
    return path;
}

}  // namespace

DWORD TimerIntervalMs(int32_t backupFrequency)
{
    // Minutes taken as unsigned, at least 5 seconds, computed in 64 bits and kept below the
    // infinite wait: 32-bit milliseconds would wrap into a short interval.
    uint64_t ms = static_cast<uint64_t>(static_cast<uint32_t>(backupFrequency)) * 60000;
    if (ms < 5000)
        ms = 5000;
    if (ms > INFINITE - 1)
        ms = INFINITE - 1;
    return static_cast<DWORD>(ms);
}

DWORD WINAPI CBackupEngine::WorkerThreadProc(void* engine)
{
    static_cast<CBackupEngine*>(engine)->WorkerLoop();
    return 0;
}

DWORD WINAPI CBackupEngine::DriverThreadProc(void* engine)
{
    static_cast<CBackupEngine*>(engine)->DriverLoop();
    return 0;
}

DWORD WINAPI CBackupEngine::TimerThreadProc(void* engine)
{
    static_cast<CBackupEngine*>(engine)->TimerLoop();
    return 0;
}

void CBackupEngine::ApplyClearSignals()
{
    // The windows that set them are gone: their lists go without removals.
    if (IsSet(ClearSimilarEvent)) {
        ResetEvent(ClearSimilarEvent);
        ClearList(LIST_SIMILAR, 0);
        SimilarActive = 0;
    }
    if (IsSet(ClearBrowseEvent)) {
        ResetEvent(ClearBrowseEvent);
        ClearList(LIST_BACKED_UP, 0);
        BrowseActive.exchange(0);
    }
    if (IsSet(ClearTreeEvent)) {
        ResetEvent(ClearTreeEvent);
        ClearList(LIST_TREE_FOLDERS, 0);
        ClearList(LIST_TREE_FILES, 0);
        SelectedCursor = nullptr;
        TreeListed = TreeListing::Nothing;
    }
}

void CBackupEngine::WorkerLoop()
{
    SetThreadPriority(GetCurrentThread(), EngineThreadPriority(Config));
    if (StopCounter)
        return;
    HANDLE events[] = {Requests.Event(),      BackupNowEvent,   NewReportsEvent,
                       ClearSimilarEvent, ClearBrowseEvent, ClearTreeEvent};
    const DWORD eventCount = sizeof(events) / sizeof(events[0]);
    for (;;) {
        DWORD wait = WaitForMultipleObjects(eventCount, events, FALSE, INFINITE);
        if (wait >= WAIT_OBJECT_0 + eventCount)
            return;
        // Shutdown wakes the worker only to end it; it merges the last reports itself.
        if (StopCounter)
            return;

        ApplyClearSignals();

        DatabaseFile = OpenDatabase();

        bool taken = false;
        if (TakeWaitingRequest(DatabaseOpen(), &taken))
            return;
        // A state switch, and a database read other than the first, are not followed by the
        // pass's batch and merge.
        bool batchAfter = true;
        if (taken) {
            const RequestArgs& ran = Requests.Running().args;
            const auto* read = std::get_if<ReadDatabaseRequest>(&ran);
            batchAfter = !std::holds_alternative<SetStateRequest>(ran) && !(read && read->mode != 1);
            RunRunningRequest();
            if (FinishRunningRequest())
                return;
            // A store of another form than the configured one is converted before anything is
            // stored in it.
            if (FormChangeQueued)
                batchAfter = false;
            FormChangeQueued = false;
        }

        if (CorruptionFlag) {
            SwitchForCorruption();
        } else if (batchAfter) {
            if (IsSet(BackupNowEvent)) {
                ResetEvent(BackupNowEvent);
                if (DatabaseOpen())
                    BackupPending(0);
            }
            if (CorruptionFlag) {
                SwitchForCorruption();
            } else if (IsSet(NewReportsEvent)) {
                ResetEvent(NewReportsEvent);
                MergePending();
                if (CorruptionFlag)
                    SwitchForCorruption();
            }
        }

        CloseDatabase();
        if (StopCounter)
            return;
    }
}

void CBackupEngine::TimerLoop()
{
    while (StopCounter == 0) {
        DWORD wait = WaitForSingleObject(StopEvent, TimerIntervalMs(Settings.BackupFrequency));
        if (wait == WAIT_TIMEOUT)
            SetEvent(BackupNowEvent);
        else if (wait != WAIT_OBJECT_0)
            return;
    }
}

void CBackupEngine::DriverLoop()
{
    SetThreadPriority(GetCurrentThread(), EngineThreadPriority(Config));
    // Never released (the program ended before the first database read finished): end now.
    if (StopCounter)
        return;
    AcquireSRWLockExclusive(&ReportDeviceLock);
    const bool opened = ReportDevice.Open(TRUE) == DRIVER_OK;
    ReleaseSRWLockExclusive(&ReportDeviceLock);
    if (opened) {
        while (StopCounter == 0) {
            const BYTE* data = nullptr;
            DWORD bytes = 0;
            if (ReportDevice.ReadReports(&data, &bytes) != DRIVER_OK)
                break;
            const unsigned long long sequence = ReportDevice.LastReportSequence();
            LONG state = State;
            if (state == ENGINE_SUSPENDED || state == ENGINE_STOPPED) {
                ReportDevice.NotifyReportsTaken(sequence, sequence);
                continue;  // read and dropped
            }
            const int added = WalkReports(data, bytes, ReportDevice.LastReportsInLongForm());
            InterlockedExchange64(&ReportsWalked, static_cast<LONG64>(sequence));
            if (added > 0)
                SetEvent(NewReportsEvent);
            else
                ReportDevice.NotifyReportsTaken(sequence, sequence);  // nothing of it to merge
        }
    }
    AcquireSRWLockExclusive(&ReportDeviceLock);
    ReportDevice.Close();
    ReleaseSRWLockExclusive(&ReportDeviceLock);
    ReportTestBuffer.Free();
}

int CBackupEngine::WalkReports(const BYTE* data, DWORD bytes, bool longForm)
{
    // What holds for the whole buffer is learned once: the drives' types, the folders' long
    // forms (a run of reports mostly shares its folders) and the storage folder.
    RememberDriveTypes(EngineThread::DriverReport, true);
    RememberLongFolders(EngineThread::DriverReport, true);
    ReportWalk.longForm = longForm;
    TakeStorageFolderForWalk();
    ReportWalk.walking = true;
    int added = 0;
    size_t remaining = bytes;
    while (remaining >= 4) {
        const wchar_t* path = nullptr;
        size_t length = 0;
        size_t size = ReadDriverReportEntry(data, remaining, &path, &length);
        if (size == 0)
            break;  // a malformed entry ends the walk of this buffer
        if (ReportPassesFilter(path, length) &&
            NewPendingEntry(reinterpret_cast<const WORD*>(data), EngineThread::DriverReport))
            ++added;
        data += size;
        remaining -= size;
    }
    ReportWalk.walking = false;
    RememberLongFolders(EngineThread::DriverReport, false);
    RememberDriveTypes(EngineThread::DriverReport, false);
    return added;
}

void CBackupEngine::TakeStorageFolderForWalk()
{
    ReportWalk.storageKnown = false;
    if (!LockRequest())
        return;
    if (StorageSet && StorageFolderLong) {
        const size_t chars = wcslen(StorageFolderLong) + 1;
        if (!ReportWalk.storageFolder.Ensure(static_cast<DWORD>(chars * sizeof(WCHAR)))) {
            wmemcpy(ReportWalk.storageFolder, StorageFolderLong, chars);
            ReportWalk.storageKnown = true;
        }
    }
    UnlockRequest();
}

bool CBackupEngine::ReportPassesFilter(const WCHAR* path, size_t length)
{
    ptrdiff_t rootEnd = ReportRootEnd(path, length);
    if (rootEnd < 0 || static_cast<size_t>(rootEnd) + 1 >= length)
        return false;  // no drive or network root, or nothing after it
    if (!*FinalName(path, length))
        return false;
    // The patterns name long folder and file names; a report may come in the short form.
    const WCHAR* longPath = WalkingLongForms(EngineThread::DriverReport) ? path : LongPathName(path, nullptr, EngineThread::DriverReport);
    if (!longPath)
        return false;
    size_t longLength = wcslen(longPath);
    const WCHAR* name = FinalName(longPath, longLength);
    if (!*name)
        return false;
    const WCHAR* tested = longPath;
    if (!wcschr(name, L'.')) {
        // "*.*" is to cover names without an extension too.
        DWORD needed = static_cast<DWORD>((longLength + 2) * sizeof(WCHAR));
        if (ReportTestBuffer.Ensure(needed)) {
            PostOutOfMemory();
            return false;
        }
        wmemcpy(ReportTestBuffer, longPath, longLength);
        ReportTestBuffer[longLength] = L'.';
        ReportTestBuffer[longLength + 1] = 0;
        tested = ReportTestBuffer;
    }
    return Config && Config->IsFileIncluded(tested, 0) == 1;
}

namespace {

// True when the path lies in the folder (compared without regard to case).
bool StartsWithFolder(const WCHAR* path, size_t length, const WCHAR* folder)
{
    const size_t chars = wcslen(folder);
    if (chars == 0 || chars > length)
        return false;
    for (size_t i = 0; i < chars; ++i)
        if (towupper(path[i]) != towupper(folder[i]))
            return false;
    return true;
}

}  // namespace

bool CBackupEngine::InStorageFolder(const WCHAR* path, size_t length, EngineThread caller)
{
    // Reported paths come in their long form: the storage's long form is compared, so that a
    // storage configured by a short name or in other letter case is known too.
    if (caller == EngineThread::DriverReport && ReportWalk.walking)
        return ReportWalk.storageKnown && StartsWithFolder(path, length, ReportWalk.storageFolder);
    // The worker itself replaces the storage paths; other threads read them under the request
    // mutex.
    const bool locked = caller != EngineThread::Worker;
    bool inside = false;
    if (locked && !LockRequest())
        return false;
    if (StorageSet && StorageFolderLong)
        inside = StartsWithFolder(path, length, StorageFolderLong);
    if (locked)
        UnlockRequest();
    return inside;
}

void CBackupEngine::RememberDriveTypes(EngineThread caller, bool on)
{
    DriveTypeMemo& memo = DriveTypes[ThreadSlot(caller)];
    memo.running = on;
    memo.known = 0;
}

UINT CBackupEngine::DriveTypeOf(WCHAR letter, EngineThread caller)
{
    const char root[4] = {static_cast<char>(letter), ':', '\\', 0};
    DriveTypeMemo& memo = DriveTypes[ThreadSlot(caller)];
    const WCHAR upper = letter >= L'a' && letter <= L'z' ? static_cast<WCHAR>(letter - L'a' + L'A') : letter;
    if (!memo.running || upper < L'A' || upper > L'Z')
        return GetDriveTypeA(root);
    const DWORD now = GetTickCount();
    if (memo.known && now - memo.tick >= DRIVE_TYPE_MEMO_MS)
        memo.known = 0;
    const unsigned drive = upper - L'A';
    if (!(memo.known & (1u << drive))) {
        if (!memo.known)
            memo.tick = now;
        memo.types[drive] = GetDriveTypeA(root);
        memo.known |= 1u << drive;
    }
    return memo.types[drive];
}

void CBackupEngine::LookUpReported(const WCHAR* path, size_t length, EngineThread caller, ReportedFile* file)
{
    // The worker's names mostly come folder by folder, as the user interface read them from the
    // folders' listings: a name its folder's listing holds exactly is its own long name, and the
    // attribute query (a fraction of a directory search) tells the rest. Any other name is
    // searched for, for its stored case or its long form.
    // A path the change tracker vouched for is its own long form: the attribute query tells
    // the rest, and a file it does not find is gone (no search finds it by another name).
    if (WalkingLongForms(caller)) {
        file->exists = LookUpFile(path, &file->data);
        const DWORD error = file->exists ? ERROR_SUCCESS : GetLastError();
        if (file->exists || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            file->longName = file->exists ? FinalName(path, length) : nullptr;
            return;
        }
    }
    bool searched = true;
    if (caller == EngineThread::Worker && FolderNames.HoldsExactly(path, length)) {
        file->exists = LookUpFile(path, &file->data);
        searched = !file->exists;  // gone since the listing: looked for as any other name
        if (file->exists)
            file->longName = FinalName(path, length);
    }
    if (!searched)
        return;
    OwnedFind search(FindFirstFileX(path, &file->found));
    file->exists = search.Valid();
    if (file->exists) {
        file->data.dwFileAttributes = file->found.dwFileAttributes;
        file->data.ftLastWriteTime = file->found.ftLastWriteTime;
        file->data.nFileSizeHigh = file->found.nFileSizeHigh;
        file->data.nFileSizeLow = file->found.nFileSizeLow;
        file->longName = file->found.cFileName;
    }
}

ListNode* CBackupEngine::AppendReport(const WCHAR* longPath, size_t length, const FILETIME& time)
{
    ListNode* node = AllocateListNode(static_cast<uint32_t>(length));
    if (!node) {
        PostOutOfMemory();
        return nullptr;
    }
    BackupRecord& record = node->record;
    memset(&record, 0, RECORD_FIXED_SIZE);
    record.lastBackup = time;
    record.versionStart = time;
    record.flags = RF_FREE;
    record.format = RECORD_FORMAT;
    record.length = static_cast<uint16_t>(length);
    wmemcpy(record.path, longPath, length + 1);
    if (AppendNode(LIST_ACTIVITY, node)) {
        FreeListNode(node);
        return nullptr;
    }
    return node;
}

ListNode* CBackupEngine::NewPendingEntry(const WORD* entry, EngineThread caller, bool* existed)
{
    if (existed)
        *existed = false;
    const size_t reportedLength = entry[0];
    const WCHAR* path = reinterpret_cast<const WCHAR*>(entry + 1);
    // A wildcard would make the lookups below find some other file.
    if (wcspbrk(path, L"?*"))
        return nullptr;

    if (reportedLength >= 2 && path[1] == L':' && path[0] != L'\\' && path[0] < 0x80) {
        const UINT type = DriveTypeOf(path[0], caller);
        if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM)
            return nullptr;
    }

    ReportedFile file;
    LookUpReported(path, reportedLength, caller, &file);
    FILETIME time;
    if (existed)
        *existed = file.exists;
    if (file.exists) {
        if (file.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return nullptr;
        uint64_t kb = (FileSizeOf(file.data) + 512) / 1024;
        if (Settings.MaxFileSize != 0 && kb > static_cast<uint32_t>(Settings.MaxFileSize))
            return nullptr;
        time = file.data.ftLastWriteTime;
    } else {
        GetSystemTimeAsFileTime(&time);  // gone already: timed with now
    }

    const WCHAR* longPath = WalkingLongForms(caller) ? path : LongPathName(path, file.longName, caller);
    if (!longPath)
        return nullptr;
    size_t length = wcslen(longPath);
    if (length > 0xFFFF || !IsValidRecordPath(longPath, static_cast<uint32_t>(length)))
        return nullptr;
    // What the engine writes into its own storage is never backed up into it again.
    if (InStorageFolder(longPath, length, caller))
        return nullptr;
    return AppendReport(longPath, length, time);
}
