#include "SentMessageWait.h"

DWORD WaitDispatchingSentMessages(HANDLE handle, DWORD timeoutMs)
{
    const DWORD started = GetTickCount();
    const DWORD count = handle ? 1 : 0;
    for (;;) {
        DWORD left = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD spent = GetTickCount() - started;
            if (spent >= timeoutMs)
                return WAIT_TIMEOUT;
            left = timeoutMs - spent;
        }
        const DWORD wait = MsgWaitForMultipleObjects(count, handle ? &handle : nullptr, FALSE, left, QS_SENDMESSAGE);
        if (wait == WAIT_OBJECT_0 + count) {
            // Looking at the queue lets the messages sent to this thread through.
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        if (count && wait == WAIT_OBJECT_0)
            return WAIT_OBJECT_0;
        return wait == WAIT_TIMEOUT ? WAIT_TIMEOUT : WAIT_FAILED;
    }
}
