// The engine object's life (construction, Start, Shutdown), its state switch and the small
// operations the other parts of the engine share.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "FileWrappers.h"
#include "SentMessageWait.h"

namespace {

HANDLE NewManualEvent()
{
    return CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

// An MB setting in KB, kept inside the 32-bit range the engine counts in.
int32_t MegabytesToKB(int32_t megabytes)
{
    int64_t kb = static_cast<int64_t>(megabytes) * 1024;
    if (kb > INT32_MAX)
        return INT32_MAX;
    if (kb < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(kb);
}

// Appends "\" to a configured location in place; the record keeps room for one more character.
void EnsureTrailingBackslash(char* location)
{
    size_t length = strlen(location);
    if (length == 0 || location[length - 1] != '\\') {
        location[length] = '\\';
        location[length + 1] = 0;
    }
}

}  // namespace

CBackupEngine::CBackupEngine()
{
    NewReportsEvent.Reset(NewManualEvent());
    BackupNowEvent.Reset(NewManualEvent());
    StopEvent.Reset(NewManualEvent());
    ClearSimilarEvent.Reset(NewManualEvent());
    ClearBrowseEvent.Reset(NewManualEvent());
    ClearTreeEvent.Reset(NewManualEvent());
    InitializeCriticalSection(&DatabaseLock);
    DatabaseLockReady = true;
    BrowseMutex.Reset(CreateMutexA(nullptr, FALSE, nullptr));
}

CBackupEngine::~CBackupEngine()
{
    Shutdown();
    DeleteCriticalSection(&DatabaseLock);
}

void CBackupEngine::CopySettings(const CBackupSettings* settings, EngineSettings* target,
                                 bool storageFormToo)
{
    if (storageFormToo) {
        target->MaxVersions = settings->MaxVersions;
        target->Compression = settings->Compression;
        target->Encryption = settings->Encryption;
    }
    target->BackupFrequency = settings->BackupFrequency;
    target->MaxFileSize = settings->MaxFileSize;
    target->TimeWindow = settings->TimeWindow;
    target->FreeSpaceLimitKB = MegabytesToKB(settings->FreeSpaceLimit);
    target->MaxTotalSizeKB = MegabytesToKB(settings->MaxTotalSize);
}

int CBackupEngine::Start(CBackupSettings* settings, HWND window)
{
    if (!NewReportsEvent || !BackupNowEvent || !StopEvent || !Requests.Ready() ||
        !ClearSimilarEvent || !ClearBrowseEvent || !ClearTreeEvent || !DatabaseLockReady ||
        !BrowseMutex || !settings || Started || ShutDown)
        return 1;

    Config = settings;
    NotifyWindow = window;
    CopySettings(settings, &Settings, true);

    if (CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE) || CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE)) {
        PostOutOfMemory();
        return 1;
    }

    if (Driver.Open(FALSE) != DRIVER_OK)
        return 1;
    if (Compressor.SetLevel(Settings.Compression, ENGINE_COPY_BUFFER_SIZE))
        return 1;
    if (Cipher.Init(Settings.Encryption, ENGINE_COPY_BUFFER_SIZE, settings->ProgramFolder, 0) ||
        Cipher.CheckKey())
        return 1;

    if (!settings->BackupLocation)
        return 1;
    EnsureTrailingBackslash(settings->BackupLocation);
    if (SetStorageLocation(settings->BackupLocation))
        return 1;

    // All three start suspended: the driver-report thread waits for the first database read.
    OwnedHandle* handles[3] = {&DriverThread, &WorkerThread, &TimerThread};
    DWORD* ids[3] = {&DriverThreadId, &WorkerThreadId, &TimerThreadId};
    LPTHREAD_START_ROUTINE procedures[3] = {DriverThreadProc, WorkerThreadProc, TimerThreadProc};
    for (int i = 0; i < 3; ++i) {
        handles[i]->Reset(CreateThread(nullptr, 0, procedures[i], this, CREATE_SUSPENDED, ids[i]));
        if (!handles[i]->Valid()) {
            ++StopCounter;
            for (int j = i - 1; j >= 0; --j) {
                ResumeThread(*handles[j]);
                WaitForSingleObject(*handles[j], INFINITE);
                handles[j]->Reset();
            }
            return 1;
        }
    }

    SystemLibrary = LoadLibraryA("kernel32.dll");
    if (SystemLibrary)
        GetDiskFreeSpaceExAFn = reinterpret_cast<decltype(GetDiskFreeSpaceExAFn)>(
            reinterpret_cast<void*>(GetProcAddress(SystemLibrary, "GetDiskFreeSpaceExA")));

    Started = 1;
    ResumeThread(TimerThread);
    ResumeThread(WorkerThread);
    return 0;
}

int CBackupEngine::ResumeDriverThread()
{
    if (!DriverThread)
        return 1;
    return ResumeThread(DriverThread) == static_cast<DWORD>(-1) ? 1 : 0;
}

void CBackupEngine::EndThreads()
{
    ++StopCounter;
    // A report read that waits for the driver ends now, also when the client-exit call did not
    // reach the driver.
    AcquireSRWLockExclusive(&ReportDeviceLock);
    ReportDevice.CancelReportRead();
    ReleaseSRWLockExclusive(&ReportDeviceLock);
    if (DriverThread)
        ResumeThread(DriverThread);
    if (TimerThread)
        ResumeThread(TimerThread);

    RequestArgs discarded;
    if (LockRequest()) {
        Requests.DiscardWaitingLocked(&discarded);
        ++AbortCounter;
        UnlockRequest();
    }
    FinishDiscardedRequest(discarded);

    SetEvent(Requests.Event());
    SetEvent(StopEvent);
    for (OwnedHandle* thread : {&WorkerThread, &DriverThread, &TimerThread}) {
        if (thread->Valid()) {
            // An engine thread may be waiting in a message sent to a window of this thread.
            WaitDispatchingSentMessages(*thread, INFINITE);
            thread->Reset();
        }
    }
}

void CBackupEngine::Shutdown()
{
    if (ShutDown)
        return;
    ShutDown = 1;
    EndThreads();

    if (Started) {
        const LONG state = State;
        if (state == ENGINE_SUSPENDED || state == ENGINE_ACTIVE) {
            // The reports of the last moments reach the database.
            DatabaseFile = OpenDatabase();
            if (DatabaseOpen()) {
                MergePending();
                CloseDatabase();
            }
        }
        // Read again: the opening above switches to Logging when it finds the storage changed,
        // and the pending list it has just made must then be kept for the next start.
        if (State == ENGINE_LOGGING)
            SavePendingList();
    }
    FreeEverything();
}

void CBackupEngine::FreeEverything()
{
    for (int list = 0; list < LIST_COUNT; ++list)
        ClearList(list, 0);
    DropIndex();
    CloseDatabase();

    for (OwnedHandle* handle : {&NewReportsEvent, &BackupNowEvent, &StopEvent, &ClearSimilarEvent,
                                &ClearBrowseEvent, &ClearTreeEvent, &BrowseMutex})
        handle->Reset();

    // Every growable buffer of the engine stays until now.
    GrowingBuffer* untyped[] = {&StagedLocation, &StateLocation};
    for (GrowingBuffer* buffer : untyped)
        buffer->Free();
    for (GrowingBufferOf<BYTE>* buffer : {&CopyBufferIn, &CopyBufferOut, &RecordBuffer, &MergeBuffer,
                                          &ReadAheadBuffer, &CompareBuffer, &WriteBuffer})
        buffer->Free();
    for (GrowingBufferOf<WCHAR>* buffer :
         {&PathIdBuffer, &ReportTestBuffer, &SimilarPathBuffer, &BackupTmpPath, &StorageFolderLong, &VersionPath[0],
          &VersionPath[1], &LongPath[0], &LongPath[1], &FolderScratch})
        buffer->Free();
    for (GrowingBufferOf<BackupRecord>* buffer :
         {&BrowseFolder, &BrowseParent, &BrowseFolderCopy, &BrowseParentCopy, &SimilarRecord, &TreeListedFolder})
        buffer->Free();
    TreeAncestors.Free();
    SimilarMemoNodes.Free();
    SimilarMemoPath.Free();
    SimilarMemoValid = false;
    TreeAncestorCount = 0;
    SelectedCursor = nullptr;
    for (GrowingBufferOf<char>* buffer :
         {&StorageFolder, &StorageRoot, &DatabasePath, &NewDatabasePath, &SpinningPath})
        buffer->Free();
    Requests.FreeBuffers();
    StorageFolderResolved = false;
    StorageSet = 0;

    if (SystemLibrary)
        FreeLibrary(SystemLibrary);
    SystemLibrary = nullptr;
    GetDiskFreeSpaceExAFn = nullptr;
    free(Cipher.keyText);
    Cipher.keyText = nullptr;
    Compressor.Release();
    Driver.Close();
    ReportDevice.Close();
}

void CBackupEngine::StageStateLocation()
{
    // The configuration record belongs to the user-interface thread, which replaces its
    // location on every re-read; the worker's switch works on this copy.
    const char* location = Config && Config->BackupLocation ? Config->BackupLocation : "";
    size_t length = strlen(location);
    bool addBackslash = length == 0 || location[length - 1] != '\\';
    DWORD needed = static_cast<DWORD>(length + (addBackslash ? 2 : 1));
    if (StateLocation.Ensure(needed)) {
        if (StateLocation.data)
            StateLocation.As<char>()[0] = 0;  // the switch keeps the current storage folder then
        PostOutOfMemory();
        return;
    }
    char* staged = StateLocation.As<char>();
    memcpy(staged, location, length);
    if (addBackslash)
        staged[length++] = '\\';
    staged[length] = 0;
}

int CBackupEngine::SwitchState(int newState)
{
    LONG oldState = State.exchange(newState);
    Notify(NotifyWindow, WM_ENGINE_STATE, static_cast<WPARAM>(newState), STATE_REAL_CHANGE);
    CloseDatabase();

    if (oldState == ENGINE_LOGGING)
        WithdrawLoggedEntries();

    if (newState == ENGINE_LOGGING || newState == ENGINE_STOPPED) {
        RequestArgs discarded;
        if (LockRequest()) {
            // The new state was announced above, so a state request may already have come in
            // answer to it; that one is the user's latest word and stays.
            if (Requests.WaitingCode() != OP_SET_STATE)
                Requests.DiscardWaitingLocked(&discarded);
            UnlockRequest();
        }
        FinishDiscardedRequest(discarded);
    }

    switch (newState) {
    case ENGINE_SUSPENDED:
        SetEvent(BackupNowEvent);
        break;
    case ENGINE_ACTIVE: {
        if (oldState == ENGINE_SUSPENDED) {
            SetEvent(BackupNowEvent);
            break;
        }
        if (Config)
            CopySettings(Config, &Settings, false);
        if (Settings.Encryption &&
            (Cipher.Init(Settings.Encryption, ENGINE_COPY_BUFFER_SIZE,
                         Config ? Config->ProgramFolder : "", 0) ||
             Cipher.CheckKey()))
            return 1;
        Compressor.SetLevel(Settings.Compression, ENGINE_COPY_BUFFER_SIZE);
        std::string location;
        if (LockRequest()) {
            if (StateLocation.data && StateLocation.As<char>()[0])
                location = StateLocation.As<char>();
            else if (StorageFolder)
                location = StorageFolder;
            UnlockRequest();
        }
        if (location.empty() || SetStorageLocation(location.c_str()))
            return 1;
        DatabaseFile = OpenDatabase();
        if (DatabaseOpen()) {
            LoadIndex(1);
            MergePending();
            CloseDatabase();
        }
        break;
    }
    case ENGINE_LOGGING:
    case ENGINE_STOPPED:
        if (newState == ENGINE_LOGGING) {
            ResetPendingForLog(1);
            ClearList(LIST_SIMILAR, 1);
            ClearList(LIST_BACKED_UP, 1);
            ClearList(LIST_EXCEPTIONS, 1);
        } else {
            for (int list = LIST_ACTIVITY; list <= LIST_SIMILAR; ++list)
                ClearList(list, 1);
        }
        DropIndex();
        StorageUsedKB.exchange(0);
        DatabaseSizeKB.exchange(0);
        FilesStored.exchange(0);
        break;
    default:
        break;
    }
    return 0;
}

void CBackupEngine::SwitchForCorruption()
{
    CorruptionFlag.exchange(0);
    SwitchState(State == ENGINE_ACTIVE ? ENGINE_LOGGING : ENGINE_STOPPED);
}

void CBackupEngine::CloseDatabase()
{
    if (!DatabaseOpen())
        return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(DatabaseFile, &size)) {
        const LONGLONG bytes = size.QuadPart;
        DatabaseSizeBytes = static_cast<DWORD>(bytes);
        DatabaseSizeKB.exchange(static_cast<LONG>((bytes + 512) / 1024));
    }
    OwnedFile(std::exchange(DatabaseFile, INVALID_HANDLE_VALUE)).Reset();
}

void CBackupEngine::SavePendingList()
{
    HKEY service = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &service,
                        nullptr) != ERROR_SUCCESS)
        return;  // the pending list is lost, and the driver is not told
    constexpr DWORD FILES_PER_GROUP = 64;
    DWORD groups = 0;
    DWORD inGroup = 0;
    HKEY group = nullptr;
    auto closeGroup = [&]() {
        if (group) {
            RegSetValueExA(group, "LastFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&inGroup),
                           sizeof(inGroup));
            RegCloseKey(group);
        }
        group = nullptr;
        inGroup = 0;
    };
    char name[32];
    if (LockDatabase()) {
        for (ListNode* node = ListHead[LIST_ACTIVITY]; node; node = node->next) {
            if (inGroup == 0) {
                wsprintfA(name, "Group%lu", static_cast<unsigned long>(groups++));
                if (RegCreateKeyExA(service, name, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &group,
                                    nullptr) != ERROR_SUCCESS)
                    group = nullptr;
            }
            if (group) {
                wsprintfA(name, "File%lu", static_cast<unsigned long>(inGroup));
                RegSetValueExA(group, name, 0, REG_BINARY,
                               reinterpret_cast<const BYTE*>(node->record.path),
                               2u * node->record.length + 2);
            }
            if (++inGroup == FILES_PER_GROUP)
                closeGroup();
        }
        closeGroup();
        UnlockDatabase();
    }
    RegSetValueExA(service, "LastGroup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&groups),
                   sizeof(groups));
    RegCloseKey(service);
    Driver.NotifyListSaved();
}

DWORD CBackupEngine::GetFreeSpaceKB(int force)
{
    DWORD freeKB = 0;
    return QueryFreeSpaceKB(force, &freeKB) ? freeKB : 0;
}

bool CBackupEngine::QueryFreeSpaceKB(int force, DWORD* freeKB)
{
    *freeKB = 0;
    // The root is copied under the request mutex: the worker replaces the storage paths.
    std::string root;
    bool set = false;
    if (LockRequest()) {
        set = StorageSet != 0;
        if ((set || force) && StorageRoot)
            root = StorageRoot;
        UnlockRequest();
    }
    if ((!force && !set) || root.empty())
        return false;
    uint64_t bytes = 0;
    if (GetDiskFreeSpaceExAFn) {
        ULARGE_INTEGER available, total, totalFree;
        if (!GetDiskFreeSpaceExAFn(root.c_str(), &available, &total, &totalFree))
            return false;
        bytes = available.QuadPart;
    } else {
        DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
        if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                               &clusters))
            return false;
        bytes = static_cast<uint64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
    }
    uint64_t kb = (bytes + 512) / 1024;
    // Beyond 4 TB the 32-bit value would wrap to a small one and look like a full drive.
    *freeKB = kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(kb);
    return true;
}

void CBackupEngine::CountPending()
{
    if (!LockDatabase())
        return;
    LONG count = 0;
    for (ListNode* node = ListHead[LIST_ACTIVITY]; node; node = node->next)
        ++count;
    FilesPending.exchange(count);
    UnlockDatabase();
}

EngineCounters CBackupEngine::Counters() const
{
    EngineCounters counters;
    counters.storageUsedKB = StorageUsedKB;
    counters.databaseSizeKB = DatabaseSizeKB;
    counters.filesStored = FilesStored;
    counters.filesPending = FilesPending;
    return counters;
}

LONG AddToCounter(std::atomic<LONG>* counter, LONG amount)
{
    return counter->fetch_add(amount);
}

int EnsureCapacity(void** buffer, DWORD* capacity, DWORD needed)
{
    if (*buffer && *capacity >= needed)
        return 0;
    void* grown = realloc(*buffer, needed ? needed : 1);
    if (!grown)
        return 1;
    *buffer = grown;
    *capacity = needed;
    return 0;
}

int SetFileTimesX(const WCHAR* path, const FILETIME& time)
{
    OwnedFile file(CreateFileX(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return 0;
    BOOL set = SetFileTime(file, &time, &time, &time);
    return set ? 1 : 0;
}
