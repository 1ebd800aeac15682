// The program's window framework: application object and message loop, windows with one
// message switch per class, command routing with update handlers, frame and MDI windows,
// documents and views with a list view, toolbar and status bar, dialogs with data exchange,
// common dialogs, message boxes, string-table texts and the help engine.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "CmdUI.h"
#include "CommonDialogs.h"
#include "ControlBars.h"
#include "DeviceContext.h"
#include "Dialog.h"
#include "DocTemplate.h"
#include "DocView.h"
#include "FrameWnd.h"
#include "FrameworkIds.h"
#include "HelpEngine.h"
#include "ListView.h"
#include "MdiWnd.h"
#include "MessageBoxes.h"
#include "PrintJob.h"
#include "ModalState.h"
#include "Strings.h"
#include "WinApp.h"
#include "Wnd.h"
