// A wait on the user-interface thread that keeps that thread's windows answering: messages sent
// to them (the engine's reports and questions, another program's probe) are handled while it
// waits; posted messages stay queued for the thread's own loop.
#pragma once

#include <windows.h>

// Waits until the handle is signalled (none: only for the time) or timeoutMs have passed
// (INFINITE: no limit). WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitDispatchingSentMessages(HANDLE handle, DWORD timeoutMs);
