// Drives the start wizard of a running Tessarom.exe as a user would: real pointer and key input
// (SetCursorPos and SendInput) at the places of the skin, and what the screen shows there.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace programrig {

// Window coordinates of the skinned dialog's parts.
constexpr POINT kHelpButton = {516, 41};
constexpr POINT kCloseButton = {563, 41};
constexpr POINT kLinkStrip = {497, 392};
constexpr POINT kEmptyContent = {560, 200};  // content area, beside the items
constexpr POINT kDragZone = {200, 40};       // title band
constexpr int kRowTops[4] = {102, 167, 232, 297};
// Rows of the items, in the order of the skin: Backup, Restore, Setup, Current Activity.
enum Row : int { ROW_BACKUP = 0, ROW_RESTORE = 1, ROW_SETUP = 2, ROW_ACTIVITY = 3 };
POINT RowPoint(int row);

// The visible start wizard of a process (a dialog captioned "Tessarom" in the plain form, the
// 620 x 420 dialog without caption in the skinned one), or none.
HWND FindStartWizard(DWORD processId);
// Waits for it; none on time-out.
HWND WaitForStartWizard(DWORD processId, DWORD timeoutMs = 30000);
// Waits until the window is gone; false on time-out.
bool WaitUntilGone(HWND window, DWORD timeoutMs = 20000);

// Pointer input at a point of a window (window coordinates).
void MoveTo(HWND window, POINT at);
void Press(HWND window, POINT at);
void Release(HWND window, POINT at);
void Click(HWND window, POINT at);
// A key pressed and released.
void Key(WORD virtualKey);

// The screen's colour at a point of a window (window coordinates).
COLORREF ScreenColour(HWND window, POINT at);
// Saves the whole screen as a 24-bit bitmap file when the environment variable
// TESSAROM_SCREENSHOTS names a folder (for looking at the dialog); otherwise does nothing.
void SaveScreenshot(const std::wstring& name);

// The enabled state of a dialog control of another process.
bool ControlEnabled(HWND dialog, int id);
// The visible child windows of a window.
std::vector<HWND> VisibleChildren(HWND window);

}  // namespace programrig
