// Helpers for tests that run under Wine against real files, drives and processes.
//
// tools/wine-session.sh prepares the Wine prefix of a build folder before ctest starts and maps
// these drive letters (each a folder emptied at the start of every session):
//   B:  the build folder itself (test programs in B:\tests, fixtures in B:\tests\fixtures,
//       the program folder in B:\program)
//   W:  work drive, where originals live                      (fixed disk)
//   S:  storage drive, where backups are kept                 (fixed disk)
//   T:  target drive, for restores into another folder        (fixed disk)
//   F:  small drive (a 16 MB tmpfs when the session could mount one) that really fills up
//   R:  a CD-ROM-type drive, N: a network-type drive
//   G:  floppy-type (holding G:\ReadOnly, which cannot be written), K: CD-ROM-type, M: RAM-disk-type, H: and J: empty 4 and 8 MB tmpfs drives
//       (when the session could mount them), for the setup wizard's drive survey
// Every drive but B:, H: and J: has its own volume serial (see SessionDriveSerial).
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

constexpr wchar_t kBuildDrive = L'B';
constexpr wchar_t kWorkDrive = L'W';
constexpr wchar_t kStorageDrive = L'S';
constexpr wchar_t kTargetDrive = L'T';
constexpr wchar_t kSmallDrive = L'F';
constexpr wchar_t kCdromDrive = L'R';
constexpr wchar_t kNetworkDrive = L'N';

// The serial number the session gives a drive's volume (0 for B:).
DWORD SessionDriveSerial(wchar_t drive);

// True when F: is a small volume of its own (a tmpfs), so writes there run out of space.
bool SmallDriveIsLimited();

// "X:\<name>\" freshly emptied and created; the default name is the running test's
// "Suite.Name" so tests never share folders.
std::wstring FreshFolder(wchar_t drive, const std::wstring& name = L"");

// Deletes a folder tree, clearing read-only attributes on the way; true when it is gone.
bool RemoveTree(const std::wstring& folder);

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);

// Writes an INI file from its text, e.g. "[General]\nBackupLocation=S:\\Store\n".
// Lines are written with CRLF endings as the profile functions expect.
void WriteIni(const std::wstring& path, const std::string& text);

// The folder that holds the running test program (ends with "\").
std::wstring TestProgramFolder();
// A fixture program built into B:\tests\fixtures.
std::wstring FixturePath(const std::wstring& exeName);
// A file of the built program folder (Tessarom.exe, Pelandra.exe, ...).
std::wstring ProductPath(const std::wstring& fileName);

// Copies a program into a folder (optionally under another name) and returns its new path,
// so it runs "in" that program folder.
std::wstring InstallProgram(const std::wstring& exePath, const std::wstring& programFolder,
                            const std::wstring& asName = L"");

struct ProcessResult {
    bool started = false;
    bool finished = false;   // false: still running at the time-out, then terminated
    DWORD exitCode = 0;      // the full 32-bit exit code
    DWORD startError = 0;    // GetLastError of the last failed CreateProcess
};

// Runs exePath with the given argument text (appended after the quoted program path) and
// waits for it, terminating it after timeoutMs.
ProcessResult RunProgram(const std::wstring& exePath, const std::wstring& args,
                         DWORD timeoutMs = 60000, const std::wstring& workingFolder = L"");

// Makes programs of this name see Windows 98 (platform id 1) through Wine's per-program setting.
void SetProgramWindowsVersion(const std::wstring& exeName, const std::wstring& version);

std::wstring Widen(const std::string& s);
// The class name and the whole text of a window (also of another process's window).
std::wstring WindowClassOf(HWND window);
std::wstring WindowTextOf(HWND window);
std::string Narrow(const std::wstring& s);

}  // namespace testsupport
