#include "WindowsVersion.h"

WindowsVersionVerdict JudgeWindowsVersion(DWORD major, DWORD minor, DWORD platformId)
{
    WindowsVersionVerdict verdict;
    verdict.Runs = !(major == 3 && minor < 50);
    if (major >= 5)
        verdict.RunningOnNT = true;
    else if (major >= 3)
        verdict.RunningOnNT = platformId == VER_PLATFORM_WIN32_NT;
    return verdict;
}

WindowsVersionVerdict JudgeRunningWindows()
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return {true, true};
    return JudgeWindowsVersion(info.dwMajorVersion, info.dwMinorVersion, info.dwPlatformId);
}
