#include "InstanceProbe.h"

#include <windows.h>

#include "ProgramMessages.h"

namespace {

// The probe's state, for the length of one search.
UINT g_instanceCheckMessage = 0;
bool g_tessaromFound = false;

constexpr UINT kProbeTimeoutMs = 2000;

BOOL CALLBACK ProbeMainProgramProc(HWND window, LPARAM)
{
    DWORD_PTR reply = 0;
    if (::SendMessageTimeoutA(window, g_instanceCheckMessage, 0, INSTALLER_PROBE_MARKER, SMTO_NORMAL,
                              kProbeTimeoutMs, &reply) &&
        static_cast<LRESULT>(reply) == INSTANCE_CHECK_REPLY) {
        g_tessaromFound = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool FindRunningTessarom()
{
    g_instanceCheckMessage = ::RegisterWindowMessageA(INSTANCE_CHECK_MESSAGE_NAME);
    g_tessaromFound = false;
    if (g_instanceCheckMessage == 0)
        return false;
    ::EnumWindows(ProbeMainProgramProc, 0);
    return g_tessaromFound;
}
