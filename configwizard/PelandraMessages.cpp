#include "PelandraMessages.h"

#include "ProgramMessages.h"

UINT WM_CONFIG_CHANGED = 0;
UINT WM_WIZARD_INSTANCE = 0;

namespace {

bool g_instanceFound = false;

}  // namespace

bool RegisterPelandraMessages()
{
    WM_CONFIG_CHANGED = RegisterWindowMessageA(CONFIG_CHANGED_MESSAGE_NAME);
    WM_WIZARD_INSTANCE = RegisterWindowMessageA(PELANDRA_INSTANCE_MESSAGE);
    return WM_CONFIG_CHANGED != 0 && WM_WIZARD_INSTANCE != 0;
}

BOOL CALLBACK ProbeInstanceProc(HWND window, LPARAM)
{
    DWORD_PTR reply = 0;
    if (SendMessageTimeoutA(window, WM_WIZARD_INSTANCE, 0, 0, SMTO_NORMAL, 2000, &reply) &&
        reply == WM_WIZARD_INSTANCE) {
        g_instanceFound = true;
        return FALSE;
    }
    return TRUE;
}

bool AnotherWizardIsOpen()
{
    g_instanceFound = false;
    if (WM_WIZARD_INSTANCE != 0)
        EnumWindows(ProbeInstanceProc, 0);
    return g_instanceFound;
}

void BroadcastConfigChanged()
{
    DWORD recipients = BSM_APPLICATIONS;
    BroadcastSystemMessageA(BSF_NOHANG | BSF_IGNORECURRENTTASK, &recipients, WM_CONFIG_CHANGED, 0, 0);
}
