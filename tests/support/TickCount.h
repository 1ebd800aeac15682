// Waits on the system's tick count, which code under test reads to age what it remembers.
#pragma once

#include <windows.h>

namespace testsupport {

// Waits until GetTickCount() has moved on by more than `ms` since `since` (a reading taken
// earlier). Sleeping that long is not enough under Wine: its server moves the tick count on, and
// while the server is held up on a busy machine the count lags behind the time slept. False
// when it has not moved on within `boundMs` of real time.
bool WaitForTickCountPast(DWORD since, DWORD ms, DWORD boundMs = 60000);

}  // namespace testsupport
