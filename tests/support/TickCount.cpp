#include "TickCount.h"

#include <chrono>

namespace testsupport {

bool WaitForTickCountPast(DWORD since, DWORD ms, DWORD boundMs)
{
    // The bound runs on the performance counter, which does not wait for the server.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        if (GetTickCount() - since > ms)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        Sleep(10);
    }
}

}  // namespace testsupport
