// The real main program under test: a program folder made with InstallProgram (Tessarom.exe and
// a setup wizard), a configuration, a storage with a database, a folder of originals, and
// helpers to back files up beforehand, run the program, find its windows and message boxes, and
// end it as a user would.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ProgramMessages.h"
#include "TestSupport.h"

namespace programrig {

// Commands of the main frame.
constexpr UINT kOpenTessarom = 32771;
constexpr UINT kLoggingOnly = 32820;
constexpr UINT kExitTessarom = 57665;

// Sends "Tessarom instance check" to a window (2 s at most); its reply, or 0.
LRESULT ProbeWindow(HWND window, LPARAM probe);
// The top-level windows of a process.
std::vector<HWND> ProcessWindows(DWORD processId);
// The window of the process that answers the instance check (asked with the installer's probe,
// so it opens nothing), or none.
HWND InstanceWindow(DWORD processId);
// A message box of the process whose text is exactly `text`, or none.
HWND FindMessageBox(DWORD processId, const std::wstring& text);
// The texts of every message box the process shows now.
std::vector<std::wstring> MessageBoxTexts(DWORD processId);
// The SysListView32 children of a window (the frame's hidden store views among them).
std::vector<HWND> ListViews(HWND parent);
// The texts of one column of a list view of another process, row by row.
std::vector<std::wstring> ListColumnTexts(HWND list, int column);
// Whether any list view below the window shows this text in the column.
bool ListsShow(HWND parent, int column, const std::wstring& text);
// Writes the file again and again until a list of the frame shows its path (the hidden store
// view while no window shows it), for at most timeoutMs; the program's tracker must watch its
// folder. The program's report thread starts only when its first database read has ended, so
// from then on a command is no longer dropped as given while an operation runs.
bool WriteUntilListed(HWND frame, const std::wstring& path, const std::string& content, DWORD timeoutMs = 60000);

// A started Tessarom.exe (or another program) that the test watches and ends.
class RunningProgram {
public:
    RunningProgram(const std::wstring& exe, const std::wstring& args);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_process != nullptr; }
    DWORD ProcessId() const { return m_processId; }
    // Waits for the program to end; false on time-out.
    bool WaitForExit(DWORD timeoutMs = 60000);
    bool Running() const;
    DWORD ExitCode() const;
    // Waits until the program's window answers the instance check; none on time-out.
    HWND WaitForInstanceWindow(DWORD timeoutMs = 60000);
    // Waits until a message box with this text is up; none on time-out.
    HWND WaitForMessageBox(const std::wstring& text, DWORD timeoutMs = 60000);
    // Exit from the tray menu: the frame gets the command and the program ends. True when it
    // ended within the time.
    bool Exit(DWORD timeoutMs = 60000);

private:
    HANDLE m_process = nullptr;
    DWORD m_processId = 0;
};

// Presses OK (or the only button) of a message box.
void PressOk(HWND box);

struct ConfigOptions {
    std::string general;                // further [General] lines, each ending with "\n"
    std::string uiSettings;             // [UISettings] lines
    std::vector<std::string> include;   // default: the work folder's files
    bool withLists = true;              // write the three pattern sections
    bool withLocation = true;           // write BackupLocation
};

// Options with these [General] and [UISettings] lines.
ConfigOptions Options(const std::string& general, const std::string& uiSettings = "");

// Members are public so that tables of cases can prepare and check through them.
class AppTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Writes "Tessarom.ini" into the program folder.
    void WriteConfig(const ConfigOptions& options = {});
    // Backs the files up with an engine in this process on the program folder's configuration
    // and storage, the way the program would, and shuts it down again.
    void BackUp(const std::vector<std::wstring>& paths);
    // Writes an original file (folders made as needed).
    void WriteOriginal(const std::wstring& path, const std::string& content);
    // Replaces the real setup wizard in the program folder by the fake one.
    void UseFakePelandra(const std::string& controlIni);

    // Runs Tessarom.exe with the arguments and waits for it (time-out: terminated).
    testsupport::ProcessResult RunTessarom(const std::wstring& args, DWORD timeoutMs = 120000);

    std::wstring base;      // "W:\<test>\"
    std::wstring program;   // program folder, ends with "\"
    std::wstring work;      // originals, ends with "\"
    std::wstring storage;   // backup location, ends with "\"
    std::wstring tessarom;  // the installed Tessarom.exe
};

// A mixed content of this size that differs for every seed.
std::string SampleContent(size_t size, uint32_t seed);

}  // namespace programrig
