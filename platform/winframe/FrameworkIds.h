// Numbers the window framework itself answers to: the commands it handles, the ids of the
// windows it makes, the codes of command routing and the styles of frames and control bars.
// The names are the framework's own, so they never meet the program's resource ids.
#pragma once

#include <windows.h>

// Codes of command routing (the `code` argument of OnCmdMsg).
constexpr int CN_COMMAND = 0;              // carry out the command
constexpr int CN_UPDATE_COMMAND_UI = -1;   // fill the CCmdUI: enabled, checked, text

// Commands with a handler in the framework.
constexpr UINT CMD_FILE_NEW = 57600;         // the application: a new document from the template
constexpr UINT CMD_FILE_SAVE_AS = 57604;     // a document: the save dialog, then OnSaveDocument
constexpr UINT CMD_FILE_PRINT_SETUP = 57606; // the application: the printer setup dialog
constexpr UINT CMD_FILE_PRINT = 57607;       // a view: the print dialog, then the job (RunPrintJob)
constexpr UINT CMD_APP_EXIT = 57665;         // the application: closes the main window
constexpr UINT CMD_HELP = 57670;             // the application: the help file's contents
constexpr UINT CMD_WINDOW_ARRANGE = 57649;   // the MDI frame: arranges minimized children
constexpr UINT CMD_WINDOW_CASCADE = 57650;   // the MDI frame: cascades its children
constexpr UINT CMD_WINDOW_TILE = 57651;      // the MDI frame: tiles its children
constexpr UINT CMD_VIEW_TOOLBAR = 59392;     // a frame: shows or hides its toolbar
constexpr UINT CMD_VIEW_STATUS_BAR = 59393;  // a frame: shows or hides its status bar

// Window ids of the control bars (equal to the commands that toggle them) and of a frame's view.
constexpr UINT IDW_TOOLBAR = CMD_VIEW_TOOLBAR;
constexpr UINT IDW_STATUS_BAR = CMD_VIEW_STATUS_BAR;
constexpr UINT IDW_PANE_FIRST = 0xE900;
// The first id the MDI client gives its child windows in the window menu; system commands
// (0xF000 and above) and these are never offered to command update handlers.
constexpr UINT IDM_FIRST_MDICHILD = 0xFF00;

// The status bar's idle text: the string of this id when the string table has it, else "Ready".
constexpr UINT TEXT_IDLE_MESSAGE = 57345;

// Frame style (in the class-specific low word, removed before the window is made): the frame's
// title shows the active document's title after its own.
constexpr DWORD FWS_ADDTOTITLE = 0x8000;

// Control-bar styles, passed in the low word of a bar's style and kept by the bar.
constexpr DWORD CBRS_TOOLTIPS = 0x0010;      // buttons show their tooltips
constexpr DWORD CBRS_FLYBY = 0x0020;         // the status bar shows the prompt of the button under the mouse
constexpr DWORD CBRS_GRIPPER = 0x0040;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0080;
constexpr DWORD CBRS_TOP = 0x1000;
constexpr DWORD CBRS_BOTTOM = 0x2000;
constexpr DWORD CBRS_LEFT = 0x4000;
constexpr DWORD CBRS_RIGHT = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = CBRS_TOP | CBRS_BOTTOM | CBRS_LEFT | CBRS_RIGHT;
constexpr DWORD CBRS_BAR_STYLE_MASK = 0xFFFF;

// Styles of status-bar panes.
constexpr UINT SBPS_NORMAL = 0;
constexpr UINT SBPS_NOBORDERS = 0x0100;   // the control's SBT_NOBORDERS
constexpr UINT SBPS_POPOUT = 0x0200;      // the control's SBT_POPOUT
constexpr UINT SBPS_OWNERDRAW = 0x1000;   // the control's SBT_OWNERDRAW: DrawItem paints the pane
constexpr UINT SBPS_STRETCH = 0x10000;    // takes the width the other panes leave
constexpr UINT SBPS_DISABLED = 0x20000;   // shows no text

// In an indicator list: the message pane (fly-by help, idle text).
#ifndef ID_SEPARATOR
#define ID_SEPARATOR 0
#endif
