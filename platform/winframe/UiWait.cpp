#include "UiWait.h"

bool WaitHandlingSentMessages(const std::function<bool()>& done, DWORD timeoutMs, DWORD stepMs)
{
    const DWORD started = ::GetTickCount();
    for (;;) {
        if (done())
            return true;
        const DWORD elapsed = ::GetTickCount() - started;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs)
            return false;
        DWORD wait = stepMs;
        if (timeoutMs != INFINITE && timeoutMs - elapsed < wait)
            wait = timeoutMs - elapsed;
        // Wakes for a message sent to this thread; peeking with PM_QS_SENDMESSAGE handles it.
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_SENDMESSAGE);
        MSG message;
        ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
