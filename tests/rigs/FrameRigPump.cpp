#include "FrameRigPump.h"

#include "winframe/WinFrame.h"

namespace framerig {

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD started = GetTickCount();
    for (;;) {
        PumpPending();
        if (condition())
            return true;
        if (GetTickCount() - started > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void PumpPending()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (AfxGetApp() && AfxGetApp()->PreTranslateMessage(&message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace framerig
