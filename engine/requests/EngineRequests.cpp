// The request slot: the request operations of the user interface, the state request, Abort,
// and the worker's side of taking, running and finishing a request.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>
#include <type_traits>
#include <variant>

#include "FileNameList.h"

namespace {

// How long the Restore Wizard's contents scan waits for the slot before it counts as refused.
constexpr DWORD SLOT_WAIT_LIMIT_MS = 10000;
constexpr DWORD SLOT_WAIT_STEP_MS = 100;

// The result the request operations give: a dropped request counts as taken (0), as the user
// interface has always seen it.
int RequestResult(SubmitResult result)
{
    return result == SubmitResult::Failed ? REQUEST_FAILED : REQUEST_QUEUED;
}

}  // namespace

void CBackupEngine::FinishDiscardedRequest(RequestArgs& discarded)
{
    if (std::holds_alternative<ReadDatabaseRequest>(discarded)) {
        // A user interface waiting for the first database read goes on. Posted past the
        // throttle: the read never started, so another operation's progress is not its business.
        PostNotification(NotifyWindow, WM_ENGINE_OP_STARTED, OP_READ_DATABASE, DISCARDED_READ_TOTAL);
        PostNotification(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_READ_DATABASE, DISCARDED_READ_TOTAL);
    }
    // A file backup's lists were the engine's from the moment it was queued: they go with it.
    discarded = std::monostate{};
}

SubmitResult CBackupEngine::SubmitRequest(RequestArgs& args, const BackupRecord* record,
                                          const WCHAR* text, bool replaceWaiting)
{
    if (!LockRequest())
        return SubmitResult::Failed;
    RequestArgs displaced;
    SubmitResult result = Requests.SubmitLocked(args, record, text, replaceWaiting, &displaced);
    UnlockRequest();
    FinishDiscardedRequest(displaced);
    if (result == SubmitResult::Failed)
        PostOutOfMemory();
    return result;
}

SubmitResult CBackupEngine::SubmitRequest(RequestArgs&& args, const BackupRecord* record,
                                          const WCHAR* text)
{
    RequestArgs held = std::move(args);
    return SubmitRequest(held, record, text, false);
}

int CBackupEngine::RequestReadDatabase(INT_PTR mode)
{
    return RequestResult(SubmitRequest(ReadDatabaseRequest{mode}));
}

int CBackupEngine::RequestValidate()
{
    return RequestResult(SubmitRequest(ValidateRequest{}));
}

int CBackupEngine::RequestMove(const BackupRecord* record, const WCHAR* newPath)
{
    if (!record || (record->flags & RF_CORRUPTED))
        return REQUEST_FAILED;
    return RequestResult(SubmitRequest(MoveRequest{}, record, newPath));
}

int CBackupEngine::RequestDelete(const BackupRecord* record, INT_PTR orphans)
{
    return RequestResult(SubmitRequest(DeleteRequest{orphans}, record));
}

int CBackupEngine::RequestRestore(const BackupRecord* record, INT_PTR version,
                                  INT_PTR prefixLength, const WCHAR* destination)
{
    return RequestResult(SubmitRequest(RestoreRequest{version, prefixLength}, record, destination));
}

int CBackupEngine::RequestReadFolder(const BackupRecord* folder, INT_PTR allDepths)
{
    return RequestResult(SubmitRequest(ReadFolderRequest{allDepths}, folder));
}

int CBackupEngine::RequestCompact()
{
    return RequestResult(SubmitRequest(CompactRequest{}));
}

int CBackupEngine::RequestDeleteOldVersions(const BackupRecord* record)
{
    return RequestResult(SubmitRequest(DeleteOldVersionsRequest{}, record));
}

int CBackupEngine::RequestFindSimilar(const BackupRecord* record)
{
    if (!record)
        return REQUEST_FAILED;
    return RequestResult(SubmitRequest(FindSimilarRequest{}, record));
}

int CBackupEngine::RequestChangeParameters(int encryptionChanged, int compressionChanged,
                                           int moveStorage)
{
    if (!Config || !Config->BackupLocation ||
        !LockRequest())
        return REQUEST_FAILED;
    // The staged values belong to the request: while another request waits this one is dropped,
    // and the values staged for the waiting one stay as they are.
    if (Requests.WaitingCode() != OP_NONE) {
        UnlockRequest();
        return RequestResult(SubmitResult::Dropped);
    }
    char* location = Config->BackupLocation;
    size_t length = strlen(location);
    if (length == 0 || location[length - 1] != '\\') {
        location[length++] = '\\';  // the record keeps room for it
        location[length] = 0;
    }
    if (StagedLocation.Ensure(static_cast<DWORD>(length + 1))) {
        UnlockRequest();
        PostOutOfMemory();
        return REQUEST_FAILED;
    }
    memcpy(StagedLocation.data, location, length + 1);
    CopySettings(Config, &StagedSettings, true);
    SubmitResult result = SubmitRequest(ChangeParametersRequest{encryptionChanged != 0,
                                                                compressionChanged != 0,
                                                                moveStorage != 0});
    UnlockRequest();
    return RequestResult(result);
}

int CBackupEngine::RequestBackupAll()
{
    return RequestResult(SubmitRequest(BackupAllRequest{}));
}

int CBackupEngine::RequestCompare(const BackupRecord* record, INT_PTR compareContents)
{
    return RequestResult(SubmitRequest(CompareRequest{compareContents}, record));
}

int CBackupEngine::RequestClearActivity(const BackupRecord* record, INT_PTR all)
{
    return RequestResult(SubmitRequest(ClearActivityRequest{all}, record));
}

int CBackupEngine::RequestRestoreSelected(const WCHAR* destination)
{
    return RequestResult(SubmitRequest(RestoreSelectedRequest{}, nullptr, destination));
}

int CBackupEngine::RequestRebuild()
{
    return RequestResult(SubmitRequest(RebuildRequest{}));
}

int CBackupEngine::RequestBackupFiles(CFileNameList** lists, INT_PTR count)
{
    if (!lists || count <= 0)
        return REQUEST_FAILED;
    RequestArgs args = BackupFilesRequest{FileListBatch(lists, count)};
    const SubmitResult result = SubmitRequest(args, nullptr, nullptr, false);
    if (result == SubmitResult::Queued)
        return REQUEST_QUEUED;
    // Not taken: the lists go back to the caller, who must hear of it.
    (void)std::get<BackupFilesRequest>(args).lists.Release();
    return result == SubmitResult::Dropped ? REQUEST_DROPPED : REQUEST_FAILED;
}

int CBackupEngine::RequestScanTree(HWND window)
{
    return RequestResult(SubmitRequest(ScanTreeRequest{window}));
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
        bool waiting = Requests.WaitingCode() != OP_NONE;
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
        if (Requests.RunningCode() == OP_SCAN_TREE_CONTENTS)
            ++AbortCounter;
        UnlockRequest();
    }
    return RequestResult(SubmitRequest(ScanTreeContentsRequest{window}, record));
}

int CBackupEngine::RequestToggleItem(HWND window, const BackupRecord* record)
{
    if (!record)
        return REQUEST_FAILED;
    return RequestResult(SubmitRequest(ToggleItemRequest{window}, record));
}

bool CBackupEngine::RequestWaiting()
{
    if (!LockRequest())
        return false;
    const bool waiting = Requests.WaitingCode() != OP_NONE;
    UnlockRequest();
    return waiting;
}

void CBackupEngine::RequestState(int state)
{
    if (state < ENGINE_SUSPENDED || state > ENGINE_STOPPED)
        return;
    if (state == State || state == ENGINE_WRITING) {
        Notify(NotifyWindow, WM_ENGINE_STATE, static_cast<WPARAM>(state), STATE_REAL_CHANGE);
        return;
    }
    ++AbortCounter;
    // A state request is never dropped: it takes the place of a waiting request, which could
    // otherwise wait for ever while the storage is closed and keep every state change out.
    if (!LockRequest())
        return;
    StageStateLocation();
    RequestArgs args = SetStateRequest{state};
    (void)SubmitRequest(args, nullptr, nullptr, true);  // out of memory is reported there
    UnlockRequest();
}

void CBackupEngine::Abort()
{
    if (!LockRequest())
        return;
    if (Requests.RunningCode() != OP_NONE || BatchRunning)
        ++AbortCounter;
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
    RequestArgs dropped;
    *taken = Requests.TakeLocked(databaseOpen, &dropped);
    UnlockRequest();
    if (!std::holds_alternative<std::monostate>(dropped)) {
        // Its copy ran out of memory: the request is dropped (a file backup's lists with it).
        PostOutOfMemory();
        dropped = std::monostate{};
    }
    return 0;
}

int CBackupEngine::FinishRunningRequest()
{
    if (!LockRequest())
        return 1;
    // Reset in the same hold that ends the operation: an Abort meant for this operation must
    // not survive into the next one.
    AbortCounter = 0;
    Requests.FinishLocked();
    UnlockRequest();
    return 0;
}

int CBackupEngine::FinishUnavailableOperation(int code, HWND window)
{
    Notify(window, WM_ENGINE_OP_STARTED, static_cast<WPARAM>(code), 0);
    Notify(window, WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(code), 0);
    return 1;
}

int CBackupEngine::RunRunningRequest()
{
    EngineRequest& running = Requests.Running();
    BackupRecord* record = running.Record();
    const WCHAR* text = running.Text();
    return std::visit(
        [&](auto& request) -> int {
            using T = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<T, ReadDatabaseRequest>) {
                const int result = LoadIndex(request.mode);
                // The first read of a run brings a store of another form to the configured one.
                if (result == 0 && request.mode == 1)
                    (void)ApplyStoredFormAtStart();
                return result;
            }
            else if constexpr (std::is_same_v<T, CompactRequest>)
                return CompactDatabase();
            else if constexpr (std::is_same_v<T, RebuildRequest>)
                return RebuildDatabase(0);
            else if constexpr (std::is_same_v<T, ValidateRequest>)
                return ValidateDatabase();
            else if constexpr (std::is_same_v<T, DeleteRequest>)
                return DeleteItems(record, request.orphans);
            else if constexpr (std::is_same_v<T, RestoreRequest>)
                return RestoreItems(record, request.version, request.prefixLength, text);
            else if constexpr (std::is_same_v<T, DeleteOldVersionsRequest>)
                return DeleteOldVersions(record);
            else if constexpr (std::is_same_v<T, BackupAllRequest>)
                return BackupPending(1);
            else if constexpr (std::is_same_v<T, CompareRequest>)
                return CompareItems(record, request.compareContents);
            else if constexpr (std::is_same_v<T, SetStateRequest>)
                return SwitchState(request.state);
            else if constexpr (std::is_same_v<T, ClearActivityRequest>)
                return ClearActivity(record, request.all);
            else if constexpr (std::is_same_v<T, ReadFolderRequest>)
                return ReadFolderContents(record, request.allDepths);
            else if constexpr (std::is_same_v<T, ChangeParametersRequest>)
                return ChangeParameters(request.encryptionChanged, request.compressionChanged, request.moveStorage);
            else if constexpr (std::is_same_v<T, MoveRequest>)
                return MoveItems(record, text);
            else if constexpr (std::is_same_v<T, FindSimilarRequest>)
                return record ? FindSimilarFiles(record) : 1;
            else if constexpr (std::is_same_v<T, BackupFilesRequest>) {
                const INT_PTR count = request.lists.Count();
                return BackupFileLists(request.lists.Release(), count);
            }
            // The Restore Wizard's tree operations report to the request's window.
            else if constexpr (std::is_same_v<T, ScanTreeRequest>)
                return ScanTree(request.window);
            else if constexpr (std::is_same_v<T, ScanTreeContentsRequest>)
                return ScanTreeContents(request.window, record);
            else if constexpr (std::is_same_v<T, ToggleItemRequest>)
                return record ? ToggleItem(request.window, record) : 1;
            else if constexpr (std::is_same_v<T, RestoreSelectedRequest>)
                return RestoreSelected(text);
            else if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else
                return FinishUnavailableOperation(T::code, NotifyWindow);
        },
        running.args);
}
