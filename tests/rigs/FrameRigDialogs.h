// Drives the main program's dialogs from a second thread while the test thread runs them: finds
// the dialog window when it appears, reads its controls and presses its buttons with real
// messages (BM_CLICK, WM_COMMAND, key presses), as a user would.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakePelandra.h"
#include "FrameRigPump.h"
#include "StrayDialogs.h"

class CBackupSettings;

namespace framerig {

// A program folder (with the fake setup wizard) whose "Tessarom.ini" holds these [General]
// lines, each ending with "\n", after BackupLocation and before readable pattern lists; the
// record is read from it.
testsupport::FakePelandraFolder ReadConfiguration(CBackupSettings& settings, const std::string& location,
                                                  const std::string& generalLines = "");
// A [General] value as the configuration file holds it now ("<none>" when missing).
std::string GeneralValue(const CBackupSettings& settings, const char* key);

// The test program's main window (the application object's m_pMainWnd while a test runs), which
// records the commands posted to it.
class MainWindowStandIn {
public:
    MainWindowStandIn();
    ~MainWindowStandIn();
    MainWindowStandIn(const MainWindowStandIn&) = delete;
    MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;

    HWND Handle() const;
    // The command ids received so far (after handling the queued messages).
    std::vector<UINT> Commands();

private:
    struct Window;
    Window* m_window;
};

// The help engine's calls since the log was (re)started: lines "context <n> <file>".
class HelpLog {
public:
    HelpLog();
    ~HelpLog();
    std::vector<std::string> Lines() const;
    // The contexts opened, in order.
    std::vector<UINT> Contexts() const;

private:
    std::wstring m_path;
};

struct ControlInfo {
    int id = 0;
    std::string className;  // "Button", "Static", "Edit"
    std::string text;
    DWORD style = 0;
};

// The visible dialog window ("#32770") of this process with this caption (any caption when
// empty), or none after the time-out.
HWND WaitForDialog(const std::string& caption, DWORD timeoutMs = 15000);
// Waits until the window is gone; false after the time-out.
bool WaitUntilGone(HWND window, DWORD timeoutMs = 15000);

std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
// The dialog's controls in their order (the template's order).
std::vector<ControlInfo> Controls(HWND dialog);
// Presses a button (or toggles a check box) as a click does.
void Click(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);
// A key pressed and released on the window that has the focus in the dialog (or the dialog).
void PressKey(HWND dialog, WPARAM key);
// Returns once the dialog's thread has taken every message posted to it before this call.
void Settle(HWND dialog);

// Runs the action on its own thread once a dialog with the caption appears; the test thread
// meanwhile runs the dialog. With the environment variable DLG_TEST_PAUSE_MS set the action waits
// that long first (time to look at or photograph the dialog). A dialog that is still up long
// after (the action did not end it, or another dialog came) is ended, and Finish fails the test.
class DialogScript {
public:
    DialogScript(std::string caption, std::function<void(HWND)> action);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Waits for the action to finish; true when the dialog appeared and the action ran.
    bool Finish();

private:
    std::thread m_thread;
    bool m_ran = false;
    std::unique_ptr<testsupport::StrayDialogCloser> m_strays;
};

// Runs a dialog on this thread with a script acting on it from another; the dialog's result.
INT_PTR RunScripted(const std::string& caption, const std::function<INT_PTR()>& run,
                    const std::function<void(HWND)>& action);

// The lines of a text file (none when it is missing).
std::vector<std::string> FileLines(const std::wstring& path);

}  // namespace framerig
