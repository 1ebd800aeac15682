// A program folder for tests of the configuration reader: the fake setup wizard installed in it
// as "Pelandra.exe" (tests/fixtures/fake_pelandra), steered through "FakePelandra.ini" and
// observed through the command lines it logs.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct FakePelandraFolder {
    std::wstring folder;      // ends with "\"
    std::string ansiFolder;   // the same in the ANSI code page, as the main program passes it

    std::wstring ConfigPath() const { return folder + L"Tessarom.ini"; }
    std::wstring UserDataPath() const { return folder + L"UserData.dat"; }
    // Writes the fake's control file ([Run<n>] / [Default] sections, see fake_pelandra.cpp).
    void Control(const std::string& iniText) const;
    // The command lines of every start so far, in order.
    std::vector<std::string> CommandLines() const;
    // The command line the main program gives the fake for a switch.
    std::string ExpectedCommandLine(const std::string& commandSwitch) const;
    // Waits until the fake was started n times and the last start has ended (for starts that
    // are not waited for); false after the time-out.
    bool WaitForRuns(size_t n, DWORD timeoutMs = 20000) const;
    // Deletes Pelandra.exe, so a start of it fails.
    void RemovePelandra() const;
    // Starts the fake as the user opens the wizard ("/Change"), and waits until it answers the
    // probe of further copies. The caller closes the handles.
    PROCESS_INFORMATION StartOpenCopy() const;
};

// Watches the fake's starts on a thread of its own: a tenth of a second after each start but
// the first (inside the pause a repair takes before its next start), it runs `ask` (which sends
// to a window and tells whether the answer came) and notes how long that took.
class FakeStartWatcher {
public:
    FakeStartWatcher(const FakePelandraFolder& fake, std::function<bool(size_t starts)> ask);
    ~FakeStartWatcher();
    FakeStartWatcher(const FakeStartWatcher&) = delete;
    FakeStartWatcher& operator=(const FakeStartWatcher&) = delete;
    // Ends the watch, handling this thread's messages until the last ask has its answer; the
    // times of the asks made before (an ask without answer counts 10 s).
    std::vector<DWORD> Stop();

private:
    void Run();

    const FakePelandraFolder& m_fake;
    std::function<bool(size_t)> m_ask;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::vector<DWORD> m_times;
    std::thread m_thread;
};

// A fresh program folder on the work drive with the fake installed (name as for FreshFolder).
FakePelandraFolder MakeFakePelandraFolder(const std::wstring& name = L"");

std::string ToAnsi(const std::wstring& s);

// Sets the run-time library's locale to a fixed user locale (English, code page 1252), as the
// main program selects the user's default at start-up, so upper-casing does not depend on the
// machine that runs the tests.
void PinTestLocale();

}  // namespace testsupport
