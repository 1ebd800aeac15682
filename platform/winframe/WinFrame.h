// The program's window framework: application object and message loop, windows with one
// message switch per class, command routing with update handlers, frame and MDI windows,
// documents and views with a list view, toolbar and status bar, dialogs with data exchange,
// property sheets in wizard mode, tree views, image lists, progress bars, the folder browser,
// common dialogs, message boxes, string-table texts, the help engine and the user-interface
// thread's wait.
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
#include "FolderBrowser.h"
#include "FrameworkIds.h"
#include "HelpEngine.h"
#include "ImageList.h"
#include "ListView.h"
#include "MdiWnd.h"
#include "MessageBoxes.h"
#include "PrintJob.h"
#include "ModalState.h"
#include "ProgressCtrl.h"
#include "PropertySheet.h"
#include "Strings.h"
#include "TreeCtrl.h"
#include "UiWait.h"
#include "WinApp.h"
#include "Wnd.h"
