// Runs the host program MiskovarHost.exe, which calls Miskovar.dll as the installation script
// does, from a folder of the test that holds the two (the library is taken from the host's own
// folder), and reads back what it printed. While it runs, the dialogs it shows are handed to the
// test, and a dialog nobody expected is cancelled so that the run ends.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace installertest {

// The host program and the library, copied into "<folder>Installer\"; the host's path.
std::wstring InstallHost(const std::wstring& folder);

struct HostRun {
    bool started = false;
    bool finished = false;  // false: terminated at the time-out
    DWORD exitCode = 0;
    std::vector<std::string> lines;    // what it printed, line by line
    std::vector<std::wstring> dialogs;  // captions of the dialogs it showed, in order
    DWORD elapsedMs = 0;                // from start to end, seen from outside

    // The value of the printed line "<key>=<value>", or "<none>".
    std::string Value(const std::string& key) const;
    // The printed message boxes: "caption" and "text" of each line "box<TAB>caption<TAB>text".
    std::vector<std::pair<std::string, std::string>> Boxes() const;
};

// What the test does with a dialog of the host (called once per dialog window).
using DialogHandler = std::function<void(HWND dialog)>;

// Runs the host with these arguments (each quoted as the program's argument parser reads them),
// in the working folder, handing each dialog it shows to the handler (none: the dialog is
// cancelled and only noted).
HostRun RunHost(const std::wstring& host, const std::vector<std::string>& args, const std::wstring& workingFolder,
                const DialogHandler& onDialog = nullptr, DWORD timeoutMs = 120000);

// One argument as the C run-time's command-line parser gives it back unchanged (a final "\" and
// an empty text included).
std::wstring QuoteArgument(const std::string& argument);

}  // namespace installertest
