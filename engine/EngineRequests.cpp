// The request slot: the request operations of the user interface, the state request, Abort,
// and the worker's side of taking, running and finishing a request.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>

#include "FileNameList.h"

namespace {

// How long the Restore Wizard's contents scan waits for the slot before it counts as refused.
constexpr DWORD SLOT_WAIT_LIMIT_MS = 10000;
constexpr DWORD SLOT_WAIT_STEP_MS = 100;

bool CopyRequestRecord(EngineRequest* slot, const BackupRecord* record)
{
    slot->noRecord = record ? 0 : 1;
    if (!record)
        return true;
    DWORD size = RecordSize(record);
    if (EnsureCapacity(&slot->record, &slot->recordCapacity, size))
        return false;
    memcpy(slot->record, record, size);
    return true;
}

bool CopyRequestText(EngineRequest* slot, const WCHAR* text)
{
    slot->noText = text ? 0 : 1;
    if (!text)
        return true;
    DWORD size = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
    if (EnsureCapacity(&slot->text, &slot->textCapacity, size))
        return false;
    memcpy(slot->text, text, size);
    return true;
}

// The operations whose workers this engine does not carry yet. A running engine refuses a
// request for one, so that its starter shows its "Unable to start the process" box instead of
// the user waiting for work that never happens; an engine that was never started runs nothing
// and only keeps its one request waiting.
bool OperationAvailable(int code)
{
    switch (code) {
    case OP_MOVE:
    case OP_READ_FOLDER:
    case OP_COMPACT:
    case OP_FIND_SIMILAR:
    case OP_CHANGE_PARAMETERS:
    case OP_RESTORE_SELECTED:
    case OP_REBUILD:
    case OP_SCAN_TREE:
    case OP_SCAN_TREE_CONTENTS:
    case OP_TOGGLE_ITEM:
        return false;
    default:
        return true;
    }
}

}  // namespace

void CBackupEngine::DiscardWaitingLocked(DiscardedRequest* discarded)
{
    discarded->code = Waiting.code;
    discarded->first = Waiting.first;
    discarded->second = Waiting.second;
    Waiting.code = OP_NONE;
    ResetEvent(RequestEvent);
}

void CBackupEngine::FinishDiscardedRequest(const DiscardedRequest& discarded)
{
    switch (discarded.code) {
    case OP_READ_DATABASE:
        // A user interface waiting for the first database read goes on. Posted past the
        // throttle: the read never started, so another operation's progress is not its business.
        PostNotification(NotifyWindow, WM_ENGINE_OP_STARTED, OP_READ_DATABASE, DISCARDED_READ_TOTAL);
        PostNotification(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_READ_DATABASE, DISCARDED_READ_TOTAL);
        break;
    case OP_BACKUP_FILES:
        // The engine owned the lists from the moment the request was queued.
        FreeFileLists(reinterpret_cast<CFileNameList**>(discarded.first), discarded.second);
        break;
    default:
        break;
    }
}

int CBackupEngine::SubmitRequestSlot(int code, const BackupRecord* record, INT_PTR first,
                                     INT_PTR second, INT_PTR third, const WCHAR* text,
                                     bool replaceWaiting)
{
    if ((Started && !OperationAvailable(code)) || !LockRequest())
        return REQUEST_FAILED;
    DiscardedRequest discarded;
    if (Waiting.code != OP_NONE) {
        if (!replaceWaiting) {
            UnlockRequest();
            return REQUEST_DROPPED;
        }
        DiscardWaitingLocked(&discarded);
    }
    Waiting.first = first;
    Waiting.second = second;
    Waiting.third = third;
    bool copied = CopyRequestRecord(&Waiting, record) && CopyRequestText(&Waiting, text);
    if (copied) {
        Waiting.code = code;
        SetEvent(RequestEvent);
    }
    UnlockRequest();
    FinishDiscardedRequest(discarded);
    if (!copied) {
        PostOutOfMemory();
        return REQUEST_FAILED;
    }
    return REQUEST_QUEUED;
}

int CBackupEngine::SubmitRequest(int code, const BackupRecord* record, INT_PTR first,
                                 INT_PTR second, INT_PTR third, const WCHAR* text)
{
    int result = SubmitRequestSlot(code, record, first, second, third, text, false);
    return result == REQUEST_DROPPED ? REQUEST_QUEUED : result;
}

int CBackupEngine::RequestReadDatabase(INT_PTR mode)
{
    return SubmitRequest(OP_READ_DATABASE, nullptr, mode, 0, 0, nullptr);
}

int CBackupEngine::RequestValidate()
{
    return SubmitRequest(OP_VALIDATE, nullptr, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestMove(const BackupRecord* record, const WCHAR* newPath)
{
    if (!record || (record->flags & RF_CORRUPTED))
        return REQUEST_FAILED;
    return SubmitRequest(OP_MOVE, record, 0, 0, 0, newPath);
}

int CBackupEngine::RequestDelete(const BackupRecord* record, INT_PTR orphans)
{
    return SubmitRequest(OP_DELETE, record, orphans, 0, 0, nullptr);
}

int CBackupEngine::RequestRestore(const BackupRecord* record, INT_PTR version,
                                  INT_PTR prefixLength, const WCHAR* destination)
{
    return SubmitRequest(OP_RESTORE, record, version, prefixLength, 0, destination);
}

int CBackupEngine::RequestReadFolder(const BackupRecord* folder, INT_PTR allDepths)
{
    return SubmitRequest(OP_READ_FOLDER, folder, allDepths, 0, 0, nullptr);
}

int CBackupEngine::RequestCompact()
{
    return SubmitRequest(OP_COMPACT, nullptr, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestDeleteOldVersions(const BackupRecord* record)
{
    return SubmitRequest(OP_DELETE_OLD_VERSIONS, record, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestFindSimilar(const BackupRecord* record)
{
    if (!record)
        return REQUEST_FAILED;
    return SubmitRequest(OP_FIND_SIMILAR, record, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestChangeParameters(int encryptionChanged, int compressionChanged,
                                           int moveStorage)
{
    if ((Started && !OperationAvailable(OP_CHANGE_PARAMETERS)) || !Config || !Config->BackupLocation ||
        !LockRequest())
        return REQUEST_FAILED;
    // The staged values belong to the request: while another request waits this one is dropped,
    // and the values staged for the waiting one stay as they are.
    if (Waiting.code != OP_NONE) {
        UnlockRequest();
        return REQUEST_QUEUED;
    }
    char* location = Config->BackupLocation;
    size_t length = strlen(location);
    if (length == 0 || location[length - 1] != '\\') {
        location[length++] = '\\';  // the record keeps room for it
        location[length] = 0;
    }
    if (EnsureCapacity(&StagedLocation, &StagedLocationCapacity, static_cast<DWORD>(length + 1))) {
        UnlockRequest();
        PostOutOfMemory();
        return REQUEST_FAILED;
    }
    memcpy(StagedLocation, location, length + 1);
    CopySettings(Config, &StagedSettings, true);
    int result = SubmitRequest(OP_CHANGE_PARAMETERS, nullptr, encryptionChanged,
                               compressionChanged, moveStorage, nullptr);
    UnlockRequest();
    return result;
}

int CBackupEngine::RequestBackupAll()
{
    return SubmitRequest(OP_BACKUP_ALL, nullptr, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestCompare(const BackupRecord* record, INT_PTR compareContents)
{
    return SubmitRequest(OP_COMPARE, record, compareContents, 0, 0, nullptr);
}

int CBackupEngine::RequestClearActivity(const BackupRecord* record, INT_PTR all)
{
    return SubmitRequest(OP_CLEAR_ACTIVITY, record, all, 0, 0, nullptr);
}

int CBackupEngine::RequestRestoreSelected(const WCHAR* destination)
{
    return SubmitRequest(OP_RESTORE_SELECTED, nullptr, 0, 0, 0, destination);
}

int CBackupEngine::RequestRebuild()
{
    return SubmitRequest(OP_REBUILD, nullptr, 0, 0, 0, nullptr);
}

int CBackupEngine::RequestBackupFiles(CFileNameList** lists, INT_PTR count)
{
    if (!lists || count <= 0)
        return REQUEST_FAILED;
    // A dropped request leaves the lists with the caller, who must hear of it.
    return SubmitRequestSlot(OP_BACKUP_FILES, nullptr, reinterpret_cast<INT_PTR>(lists), count, 0,
                             nullptr, false);
}

int CBackupEngine::RequestScanTree(HWND window)
{
    return SubmitRequest(OP_SCAN_TREE, nullptr, reinterpret_cast<INT_PTR>(window), 0, 0, nullptr);
}

int CBackupEngine::RequestScanTreeContents(HWND window, const BackupRecord* record)
{
    // Wait for the slot to come free, letting messages sent to this thread through (the worker
    // may be waiting in one), and give up while the slot cannot move: the storage is closed, or
    // the wait takes too long.
    const DWORD started = GetTickCount();
    for (;;) {
        if (!LockRequest())
            break;
        bool waiting = Waiting.code != OP_NONE;
        UnlockRequest();
        if (!waiting)
            break;
        LONG state = State;
        if (state == ENGINE_LOGGING || state == ENGINE_STOPPED ||
            GetTickCount() - started >= SLOT_WAIT_LIMIT_MS)
            return REQUEST_FAILED;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, SLOT_WAIT_STEP_MS, QS_SENDMESSAGE);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    // Stop a contents scan that still runs; tested and raised under the mutex, so an abort never
    // reaches the scan queued next.
    if (LockRequest()) {
        if (Running.code == OP_SCAN_TREE_CONTENTS)
            InterlockedIncrement(&AbortCounter);
        UnlockRequest();
    }
    return SubmitRequest(OP_SCAN_TREE_CONTENTS, record, reinterpret_cast<INT_PTR>(window), 0, 0,
                         nullptr);
}

int CBackupEngine::RequestToggleItem(HWND window, const BackupRecord* record)
{
    if (!record)
        return REQUEST_FAILED;
    return SubmitRequest(OP_TOGGLE_ITEM, record, reinterpret_cast<INT_PTR>(window), 0, 0, nullptr);
}

void CBackupEngine::RequestState(int state)
{
    if (state < ENGINE_SUSPENDED || state > ENGINE_STOPPED)
        return;
    if (state == State || state == ENGINE_WRITING) {
        Notify(NotifyWindow, WM_ENGINE_STATE, static_cast<WPARAM>(state), STATE_REAL_CHANGE);
        return;
    }
    InterlockedIncrement(&AbortCounter);
    // A state request is never dropped: it takes the place of a waiting request, which could
    // otherwise wait for ever while the storage is closed and keep every state change out.
    if (!LockRequest())
        return;
    StageStateLocation();
    SubmitRequestSlot(OP_SET_STATE, nullptr, state, 0, 0, nullptr, true);
    UnlockRequest();
}

void CBackupEngine::Abort()
{
    if (!LockRequest())
        return;
    if (Running.code != OP_NONE || BatchRunning)
        InterlockedIncrement(&AbortCounter);
    UnlockRequest();
}

void CBackupEngine::ClearBrowseList()
{
    SetEvent(ClearBrowseEvent);
}

void CBackupEngine::ClearSimilarList()
{
    SetEvent(ClearSimilarEvent);
}

void CBackupEngine::ClearTreeLists()
{
    SetEvent(ClearTreeEvent);
}

int CBackupEngine::TakeWaitingRequest(bool databaseOpen, bool* taken)
{
    *taken = false;
    if (!LockRequest())
        return 1;
    if (Waiting.code == OP_NONE) {
        UnlockRequest();
        return 0;
    }
    if (!databaseOpen && Waiting.code != OP_SET_STATE) {
        // The request waits for the storage. The event goes down so the worker does not spin;
        // it looks at the slot again at its next wake-up (a timer tick, a report, a state
        // request taking the slot).
        ResetEvent(RequestEvent);
        UnlockRequest();
        return 0;
    }
    Running.code = Waiting.code;
    Running.first = Waiting.first;
    Running.second = Waiting.second;
    Running.third = Waiting.third;
    Waiting.code = OP_NONE;
    ResetEvent(RequestEvent);
    bool copied = CopyRequestRecord(&Running, Waiting.noRecord ? nullptr : Waiting.record) &&
                  CopyRequestText(&Running, Waiting.noText ? nullptr : Waiting.text);
    DiscardedRequest dropped;
    if (!copied) {
        dropped.code = Running.code;
        dropped.first = Running.first;
        dropped.second = Running.second;
        Running.code = OP_NONE;
    }
    UnlockRequest();
    if (!copied) {
        PostOutOfMemory();
        if (dropped.code == OP_BACKUP_FILES)
            FinishDiscardedRequest(dropped);
        return 0;
    }
    *taken = true;
    return 0;
}

int CBackupEngine::FinishRunningRequest()
{
    if (!LockRequest())
        return 1;
    // Reset in the same hold that ends the operation: an Abort meant for this operation must
    // not survive into the next one.
    InterlockedExchange(&AbortCounter, 0);
    Running.code = OP_NONE;
    UnlockRequest();
    return 0;
}

int CBackupEngine::FinishUnavailableOperation(int code, HWND window, INT_PTR /*first*/,
                                              INT_PTR /*second*/)
{
    if (code == OP_TOGGLE_ITEM)
        return 1;  // it announces no start or end
    // The tree scan reports under the kind of a folder read.
    const int kind = code == OP_SCAN_TREE ? OP_READ_FOLDER : code;
    Notify(window, WM_ENGINE_OP_STARTED, static_cast<WPARAM>(kind), 0);
    Notify(window, WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(kind), 0);
    return 1;
}

void CBackupEngine::RunRunningRequest()
{
    const int code = Running.code;
    const INT_PTR first = Running.first;
    const INT_PTR second = Running.second;
    BackupRecord* record = Running.noRecord ? nullptr : Running.record;
    HWND requestWindow = reinterpret_cast<HWND>(first);
    switch (code) {
    case OP_READ_DATABASE:
        LoadIndex(first);
        break;
    case OP_VALIDATE:
        ValidateDatabase();
        break;
    case OP_DELETE:
        DeleteItems(record, first);
        break;
    case OP_RESTORE:
        RestoreItems(record, first, second, Running.noText ? nullptr : Running.text);
        break;
    case OP_DELETE_OLD_VERSIONS:
        DeleteOldVersions(record);
        break;
    case OP_BACKUP_ALL:
        BackupPending(1);
        break;
    case OP_COMPARE:
        CompareItems(record, first);
        break;
    case OP_SET_STATE:
        SwitchState(static_cast<int>(first));
        break;
    case OP_CLEAR_ACTIVITY:
        ClearActivity(record, first);
        break;
    case OP_BACKUP_FILES:
        BackupFileLists(reinterpret_cast<CFileNameList**>(first), second);
        break;
    // Operations whose workers this engine does not carry yet:
    case OP_MOVE:                 // MoveItems (record, text)
    case OP_READ_FOLDER:          // ReadFolderContents (record, all depths)
    case OP_COMPACT:              // CompactDatabase
    case OP_FIND_SIMILAR:         // FindSimilarFiles (record)
    case OP_CHANGE_PARAMETERS:    // ChangeParameters (the three flags)
    case OP_RESTORE_SELECTED:     // RestoreSelected (text)
    case OP_REBUILD:              // RebuildDatabase (no conversion)
        FinishUnavailableOperation(code, NotifyWindow, first, second);
        break;
    case OP_SCAN_TREE:            // ScanTree (window)
    case OP_SCAN_TREE_CONTENTS:   // ScanTreeContents (window, record)
    case OP_TOGGLE_ITEM:          // ToggleItem (window, record)
        FinishUnavailableOperation(code, requestWindow, first, second);
        break;
    default:
        break;  // a code the worker does not know does nothing
    }
}
