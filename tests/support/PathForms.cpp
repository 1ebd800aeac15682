#include "PathForms.h"

#include <windows.h>

#include <cwctype>

namespace testsupport {

std::wstring ShortPathOf(const std::wstring& path)
{
    wchar_t buffer[1024];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring LowerCased(std::wstring path)
{
    for (wchar_t& c : path)
        c = static_cast<wchar_t>(towlower(c));
    return path;
}

}  // namespace testsupport
