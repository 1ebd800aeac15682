// The one wait of the user-interface thread: it keeps handling the messages other threads send
// to this thread's windows (an engine question, an item removal, a window text set by a scan
// thread), so a thread waiting in such a send never deadlocks against it. Posted messages stay
// queued for the thread's own loop.
#pragma once

#include <windows.h>

#include <functional>

// Waits until done() holds, testing it at once and then at least every stepMs, for at most
// timeoutMs (INFINITE: no limit). True when done() held.
bool WaitHandlingSentMessages(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs = 100);
