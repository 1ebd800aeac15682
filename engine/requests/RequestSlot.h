// RequestSlot: the one-slot queue between the user interface and the worker. One request waits
// and one runs at most; a request made while one waits is dropped (or, for a state request,
// takes the waiting one's place).
//
// Guards, under its mutex: the waiting request and the running request's code. The engine keeps
// beside it, under the same mutex, the storage-set flag and the values it stages with a request
// (the settings of a parameter change, the location of a state switch).
// Threads: any thread submits (the user-interface thread as a rule); only the worker takes,
// runs and finishes a request. The mutex is held only while a request moves, never while an
// operation runs or a message is sent.
#pragma once

#include <windows.h>

#include "BackupRecord.h"
#include "ownership/GrowingBuffer.h"
#include "ownership/OwnedHandle.h"
#include "requests/EngineRequest.h"

// A request as it waits in the slot or runs: its arguments, and its record and text copied into
// buffers that grow and are kept.
struct EngineRequest {
    RequestArgs args;  // empty: slot free / nothing running
    GrowingBuffer record;
    bool hasRecord = false;
    GrowingBuffer text;
    bool hasText = false;

    int Code() const { return RequestCode(args); }
    const BackupRecord* Record() const { return hasRecord ? record.As<BackupRecord>() : nullptr; }
    BackupRecord* Record() { return hasRecord ? record.As<BackupRecord>() : nullptr; }
    const WCHAR* Text() const { return hasText ? text.As<WCHAR>() : nullptr; }
    // Copies the record and the text (each may be none) into the buffers. False when out of
    // memory.
    [[nodiscard]] bool CopyIn(const BackupRecord* from, const WCHAR* withText);
};

class RequestSlot {
public:
    RequestSlot();
    RequestSlot(const RequestSlot&) = delete;
    RequestSlot& operator=(const RequestSlot&) = delete;

    // The mutex and the event were made.
    bool Ready() const { return mutex_.Valid() && event_.Valid(); }
    // The mutex: the engine takes it (CBackupEngine::LockRequest) around every call below that
    // ends in "Locked". Re-entrant for the thread that holds it.
    HANDLE Mutex() const { return refused_ ? nullptr : mutex_.Get(); }
    // Manual reset: set while a request waits for the worker.
    HANDLE Event() const { return event_.Get(); }

    // Puts a request into the slot. Queued: the slot owns args (moved from). Dropped or
    // Failed: args stay with the caller unchanged. A waiting request is dropped, unless
    // replaceWaiting: then it moves into *displaced, for the caller to settle once the mutex is
    // released. Failed when memory ran out copying the record or text (the slot stays free; the
    // caller reports it).
    [[nodiscard]] SubmitResult SubmitLocked(RequestArgs& args, const BackupRecord* record,
                                            const WCHAR* text, bool replaceWaiting,
                                            RequestArgs* displaced);
    // Empties the waiting slot into *discarded.
    void DiscardWaitingLocked(RequestArgs* discarded);

    // Worker: moves the waiting request into the running one when the database is open or it is
    // a state request, and tells whether one now runs. A request whose record or text could not
    // be copied (out of memory) goes into *dropped instead, for the caller to report and free
    // once the mutex is released.
    [[nodiscard]] bool TakeLocked(bool databaseOpen, RequestArgs* dropped);
    // Worker: the running request, valid between TakeLocked and FinishLocked.
    EngineRequest& Running() { return running_; }
    // Worker: nothing runs any more.
    void FinishLocked() { running_.args = std::monostate{}; }

    // Read by the engine under the mutex, and by tests.
    int WaitingCode() const { return waiting_.Code(); }
    int RunningCode() const { return running_.Code(); }
    const EngineRequest& Waiting() const { return waiting_; }
    const EngineRequest& RunningRequest() const { return running_; }
    // Tests only: while refused, the mutex cannot be taken, so every request fails.
    void SetRefusedForTest(bool refused) { refused_ = refused; }
    // Tests only: pretends that an operation runs (empty args: none runs).
    void SetRunningForTest(RequestArgs args) { running_.args = std::move(args); }

    // Gives back the buffers' memory (at shutdown).
    void FreeBuffers();

private:
    OwnedHandle mutex_;
    OwnedHandle event_;
    bool refused_ = false;
    EngineRequest waiting_;
    EngineRequest running_;
};
