#include "copy/HandleCloser.h"

HandleCloser::HandleCloser()
{
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&changed_);
}

HandleCloser::~HandleCloser()
{
    if (!thread_)
        return;
    AcquireSRWLockExclusive(&lock_);
    stopping_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
    WaitForSingleObject(thread_, INFINITE);  // it closes what is still queued first
    CloseHandle(thread_);
}

bool HandleCloser::Started()
{
    if (!thread_ && !failed_) {
        thread_ = CreateThread(nullptr, 64 * 1024, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        failed_ = thread_ == nullptr;
    }
    return thread_ != nullptr;
}

void HandleCloser::Close(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return;
    bool queued = false;
    if (Started()) {
        AcquireSRWLockExclusive(&lock_);
        if (queued_ < kQueueLength) {
            queue_[queued_++] = handle;
            ++open_;
            queued = true;
        }
        ReleaseSRWLockExclusive(&lock_);
    }
    if (queued)
        WakeAllConditionVariable(&changed_);
    else
        CloseHandle(handle);
}

void HandleCloser::Drain()
{
    if (!thread_)
        return;
    AcquireSRWLockExclusive(&lock_);
    while (open_ > 0)
        SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    ReleaseSRWLockExclusive(&lock_);
}

size_t HandleCloser::Pending()
{
    AcquireSRWLockExclusive(&lock_);
    const size_t open = open_;
    ReleaseSRWLockExclusive(&lock_);
    return open;
}

DWORD WINAPI HandleCloser::Run(void* self)
{
    static_cast<HandleCloser*>(self)->CloseQueued();
    return 0;
}

void HandleCloser::CloseQueued()
{
    HANDLE taken[kQueueLength];
    AcquireSRWLockExclusive(&lock_);
    for (;;) {
        while (queued_ == 0 && !stopping_)
            SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (queued_ == 0)
            break;  // stopping, and nothing left
        const size_t count = queued_;
        for (size_t i = 0; i < count; ++i)
            taken[i] = queue_[i];
        queued_ = 0;
        ReleaseSRWLockExclusive(&lock_);
        for (size_t i = 0; i < count; ++i)
            CloseHandle(taken[i]);
        AcquireSRWLockExclusive(&lock_);
        open_ -= count;
        WakeAllConditionVariable(&changed_);
    }
    ReleaseSRWLockExclusive(&lock_);
}
