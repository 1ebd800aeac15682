// Which Windows versions Pelandra runs on, and whether it is the NT family there.
#pragma once

#include <windows.h>

struct WindowsVersionVerdict {
    bool Runs = false;         // false: Windows 3.x before 3.50 (Win32s)
    bool RunningOnNT = false;
};

// From GetVersionExA's major and minor version and platform id: major 3 with a minor version
// below 50 does not run; versions 3 and 4 are NT when the platform says so, 5 and above always,
// versions below 3 never.
WindowsVersionVerdict JudgeWindowsVersion(DWORD major, DWORD minor, DWORD platformId);
// The verdict for the running system.
WindowsVersionVerdict JudgeRunningWindows();
