// The window layout of the main program: section [UISettings] of "Tessarom.ini". Read once at
// start-up after the configuration, kept up to date by the main frame and the Current activity
// view, written back at shutdown.
#pragma once

#include <windows.h>

constexpr int REPORT_COLUMN_COUNT = 7;

struct UISettingsRecord {
    RECT MDIChild = {0, 0, 450, 250};             // the Current activity window in the main window
    int MDIChildMaximized = 1;
    RECT MainWndPlacement = {0, 0, 500, 300};     // the main window
    int MainWndMaximizedFlag = 1;
    int CurrentAct[REPORT_COLUMN_COUNT] = {20, 210, 160, 40, 50, 20, 120};  // column widths
    int ShowStartWizard = 1;
};

// The one record of the program (defaults until LoadUISettings ran).
UISettingsRecord& UISettings();

// Reads [UISettings] of the program's configuration file (the configuration record must have
// been read), replacing values that break their rules by the defaults, and notes that it ran.
void LoadUISettings();
// Writes the layout back (MDIChild, MDIChildMaximized, MainWndPlacement, MainWndMaximizedFlag,
// CurrentAct), but only when LoadUISettings ran in this start-up: a start that failed before it
// leaves the stored layout as it was.
void SaveUISettings();
// True once LoadUISettings has run.
bool UISettingsLoaded();
// Writes ShowStartWizard at once (its check box changes it while the program runs).
void SaveShowStartWizard();

// The maximized flag that a window's placement gives: 0 shown normally, 1 maximized, and for a
// minimised window whether it would be restored maximized; any other show state keeps current.
int MaximizedFlagOf(const WINDOWPLACEMENT& placement, int current);

// The same work on a named file, for the two above and for tools that look at a layout.
void ReadUISettingsFile(const char* iniPath, UISettingsRecord* record);
void WriteUISettingsFile(const char* iniPath, const UISettingsRecord& record);
