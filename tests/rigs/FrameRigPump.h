// The test thread's message loop for the frame and the dialogs: what the program's loop does
// with each message (modeless dialogs take their keys before dispatch).
#pragma once

#include <windows.h>

#include <functional>

namespace framerig {

// Handles this thread's messages until the condition holds; false on time-out.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000);
// Handles every message waiting for this thread (those that arrive meanwhile too).
void PumpPending();

}  // namespace framerig
