// A program folder for tests of the configuration reader: the fake setup wizard installed in it
// as "Pelandra.exe" (tests/fixtures/fake_pelandra), steered through "FakePelandra.ini" and
// observed through the command lines it logs.
#pragma once

#include <windows.h>

#include <string>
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
};

// A fresh program folder on the work drive with the fake installed (name as for FreshFolder).
FakePelandraFolder MakeFakePelandraFolder(const std::wstring& name = L"");

std::string ToAnsi(const std::wstring& s);

// Sets the run-time library's locale to a fixed user locale (English, code page 1252), as the
// main program selects the user's default at start-up, so upper-casing does not depend on the
// machine that runs the tests.
void PinTestLocale();

}  // namespace testsupport
