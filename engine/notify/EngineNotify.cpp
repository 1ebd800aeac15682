// How the engine's messages leave it: posted with the progress throttle, or sent and answered;
// and the locks whose holders must not wait on the user interface.
#include "BackupEngine.h"

#include <cstdint>

namespace {

// How many of the request and browse mutexes this thread holds. While it holds one, a failed
// post is not retried: the user interface may be waiting for that mutex.
thread_local int t_heldExclusiveMutexes = 0;

// Pause between two tries of a post that the window's queue refused.
constexpr DWORD POST_RETRY_PAUSE_MS = 20;
// A progress message comes at most this often (and once per half-percent step).
constexpr DWORD PROGRESS_INTERVAL_MS = 300;

bool TakeMutex(HANDLE mutex)
{
    DWORD wait = WaitForSingleObject(mutex, INFINITE);
    return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

// The request and browse mutexes count towards the rule above.
bool TakeCountedMutex(HANDLE mutex)
{
    if (!mutex || !TakeMutex(mutex))
        return false;
    ++t_heldExclusiveMutexes;
    return true;
}

void ReleaseCountedMutex(HANDLE mutex)
{
    --t_heldExclusiveMutexes;
    ReleaseMutex(mutex);
}

}  // namespace

bool CBackupEngine::LockRequest() { return TakeCountedMutex(Requests.Mutex()); }
void CBackupEngine::UnlockRequest() { ReleaseCountedMutex(Requests.Mutex()); }
bool CBackupEngine::LockBrowse() { return TakeCountedMutex(BrowseMutex); }
void CBackupEngine::UnlockBrowse() { ReleaseCountedMutex(BrowseMutex); }

bool CBackupEngine::LockDatabase()
{
    if (!DatabaseLockReady)
        return false;
    EnterCriticalSection(&DatabaseLock);
    return true;
}

void CBackupEngine::UnlockDatabase()
{
    LeaveCriticalSection(&DatabaseLock);
}

bool CBackupEngine::OnEngineThread() const
{
    DWORD self = GetCurrentThreadId();
    return self == WorkerThreadId || self == DriverThreadId || self == TimerThreadId;
}

BOOL CBackupEngine::PostNotification(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    BOOL posted = PostMessageA(window, message, wParam, lParam);
    // A full queue refuses posts; an engine thread waits for room rather than lose a row or an
    // operation's end. The user-interface thread cannot wait for its own queue, and an engine
    // thread holding a lock the user interface may want must not wait either. At shutdown
    // nobody reads the queue any more.
    if (!posted && OnEngineThread() && t_heldExclusiveMutexes == 0) {
        while (!posted && StopCounter == 0 && IsWindow(window)) {
            Sleep(POST_RETRY_PAUSE_MS);
            posted = PostMessageA(window, message, wParam, lParam);
        }
    }
    return posted;
}

LRESULT CBackupEngine::Notify(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENGINE_OP_STARTED) {
        DWORD total = static_cast<DWORD>(lParam);
        ProgressTotal = total ? total : 1;
        ProgressStep = 0;
        ProgressTick = GetTickCount();
    } else if (message == WM_ENGINE_OP_PROGRESS) {
        uint64_t step = static_cast<uint64_t>(static_cast<int64_t>(lParam) * 200) / ProgressTotal;
        if (step <= 0xFFFFFFFFu && step <= ProgressStep)
            return 0;
        DWORD now = GetTickCount();
        if (now - ProgressTick <= PROGRESS_INTERVAL_MS)  // unsigned: the tick count wraps
            return 0;
        ProgressStep = static_cast<DWORD>(step);
        ProgressTick = now;
    }
    return PostNotification(window, message, wParam, lParam);
}

LRESULT CBackupEngine::NotifySync(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENGINE_ERROR && wParam == ERR_DATABASE_CORRUPTED)
        CorruptionFlag.exchange(1);
    // A send to a window that is gone answers 0, which for these questions would mean "go
    // ahead": overwrite a newer file, restore a missing one, convert the database. Nobody
    // answered, so it counts as No. The storage question has its own rule (its asker tests the
    // window after the reply).
    const bool askYesNo = message == WM_ENGINE_QUESTION && wParam != Q_STORAGE_UNAVAILABLE;
    if (askYesNo && !IsWindow(window))
        return 1;
    LRESULT reply = SendMessageA(window, message, wParam, lParam);
    if (askYesNo && !IsWindow(window))
        return 1;
    return reply;
}

void CBackupEngine::PostOutOfMemory()
{
    PostNotification(NotifyWindow, WM_ENGINE_ERROR, ERR_OUT_OF_MEMORY, 0);
}
