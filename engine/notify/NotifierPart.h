// The engine's notifier: where its messages go and the progress throttle. The operations that
// post and send (CBackupEngine::Notify, NotifySync, PostNotification) are the engine's own.
//
// Threads: NotifyWindow is set by Start (user-interface thread) before the engine threads run and
// read by every thread after. Only the worker posts start and progress messages, so the throttle
// needs no lock. The corruption flag is set by whichever thread sends ERR_DATABASE_CORRUPTED and
// turned into a state change by the worker.
#pragma once

#include <windows.h>

#include <atomic>

struct EngineNotifierPart {
    HWND NotifyWindow = nullptr;
    std::atomic<LONG> CorruptionFlag = 0;
    // For tests that look at the notifier: whether a corruption report waits for its state change.
    bool CorruptionPending() const { return CorruptionFlag != 0; }
    // The progress throttle (worker only).
    DWORD ProgressStep = 0;   // last half-percent step posted
    DWORD ProgressTotal = 1;  // never 0
    DWORD ProgressTick = 0;   // GetTickCount of the last start or progress message posted
};
