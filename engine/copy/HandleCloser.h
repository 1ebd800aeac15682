// HandleCloser: closes file handles on a thread of its own, so that the worker does not wait for
// each file of a batch to be closed (under Wine every close is a round trip to its server).
// Only handles of files that are complete and in place are given to it; Drain waits until every
// handle given so far is closed, and must come before anything touches those files by path
// again. The thread starts with the first handle; when it cannot, handles are closed at once.
//
// One thread gives handles (the worker); Drain and the destructor are called on that thread.
#pragma once

#include <windows.h>

#include <cstddef>

class HandleCloser {
public:
    HandleCloser();
    ~HandleCloser();  // drains, and ends the thread
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

    // The handle is closed soon (at once when the thread cannot run or the queue is full).
    void Close(HANDLE handle);
    // Returns once every handle given so far is closed.
    void Drain();
    // How many handles given are not yet closed.
    size_t Pending();

private:
    static DWORD WINAPI Run(void* self);
    void CloseQueued();
    bool Started();

    static constexpr size_t kQueueLength = 64;
    SRWLOCK lock_;
    CONDITION_VARIABLE changed_;
    HANDLE queue_[kQueueLength] = {};
    size_t queued_ = 0;  // in queue_
    size_t open_ = 0;    // given and not yet closed (queued or being closed)
    bool stopping_ = false;
    bool failed_ = false;  // the thread could not be started
    HANDLE thread_ = nullptr;
};
