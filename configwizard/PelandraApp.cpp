// Pelandra, the setup wizard. This first form does only what the main program relies on at every
// start: it finds out whether another Pelandra is open (which then owns the configuration) and
// ends with exit code 0, so that the main program's "/CheckNewExtensions" start and its repair
// starts succeed. The wizard pages and the writing of the configuration come later.
#include <windows.h>

#include "ProgramMessages.h"

namespace {

UINT g_wizardInstanceMessage = 0;
bool g_instanceFound = false;

// One step of the probe: asks a top-level window whether it is an open Pelandra, which answers
// with the message's own identifier.
BOOL CALLBACK ProbeInstanceProc(HWND window, LPARAM)
{
    DWORD_PTR reply = 0;
    if (SendMessageTimeoutA(window, g_wizardInstanceMessage, 0, 0, SMTO_NORMAL, 2000, &reply) &&
        reply == g_wizardInstanceMessage) {
        g_instanceFound = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RegisterWindowMessageA(CONFIG_CHANGED_MESSAGE_NAME);
    g_wizardInstanceMessage = RegisterWindowMessageA(PELANDRA_INSTANCE_MESSAGE);
    if (g_wizardInstanceMessage != 0)
        EnumWindows(ProbeInstanceProc, 0);
    // Whether another wizard is open or not, this one has nothing more to do yet; any code but 0
    // would count as a failed repair in the main program.
    return 0;
}
