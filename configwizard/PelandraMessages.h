// The identifiers of Pelandra's two registered window messages, set at start-up.
#pragma once

#include <windows.h>

// "Tessarom parameters": broadcast at the end of a run that changed the configuration.
extern UINT WM_CONFIG_CHANGED;
// "TessaromPelandraInstance Loaded": the probe of a starting Pelandra, answered by the open one.
extern UINT WM_WIZARD_INSTANCE;

// Registers both; false when either could not be had.
bool RegisterPelandraMessages();

// One step of the instance probe; FALSE (stop) when the window is an open Pelandra.
BOOL CALLBACK ProbeInstanceProc(HWND window, LPARAM);
// Whether another Pelandra answered the probe (which asks every top-level window).
bool AnotherWizardIsOpen();
// "Tessarom parameters" to every application, without waiting for a hung one.
void BroadcastConfigChanged();
