#include "SavedReportList.h"

#include <windows.h>

#include <cwchar>

#include "DriverReports.h"

namespace tracker {

namespace {

constexpr DWORD kFilesPerGroup = 64;

bool ReadCount(HKEY key, const wchar_t* name, DWORD* count)
{
    DWORD type = 0;
    DWORD size = sizeof *count;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(count), &size) == ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof *count;
}

// One saved path: UTF-16 with its terminating zero; anything else is skipped.
bool ReadPath(HKEY group, const wchar_t* name, std::wstring* path)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(group, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size < 4 || size % 2 != 0 || size > 2 * 0x10000)
        return false;
    std::wstring text(size / 2, L'\0');
    if (RegQueryValueExW(group, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return false;
    if (text.back() != L'\0')
        return false;
    text.resize(wcslen(text.c_str()));
    if (text.empty())
        return false;
    *path = std::move(text);
    return true;
}

}  // namespace

std::vector<std::wstring> ReadSavedReportList()
{
    std::vector<std::wstring> paths;
    HKEY service = nullptr;
    // Only a list that can be emptied afterwards is handed back; else it would come back at
    // every start.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W, 0, KEY_READ | KEY_SET_VALUE, &service) !=
        ERROR_SUCCESS)
        return paths;
    DWORD groups = 0;
    if (ReadCount(service, L"LastGroup", &groups)) {
        wchar_t name[32];
        for (DWORD g = 0; g < groups; ++g) {
            swprintf(name, 32, L"Group%lu", static_cast<unsigned long>(g));
            HKEY group = nullptr;
            if (RegOpenKeyExW(service, name, 0, KEY_READ, &group) != ERROR_SUCCESS)
                continue;
            DWORD files = 0;
            if (ReadCount(group, L"LastFile", &files)) {
                for (DWORD f = 0; f < files && f < kFilesPerGroup; ++f) {
                    swprintf(name, 32, L"File%lu", static_cast<unsigned long>(f));
                    std::wstring path;
                    if (ReadPath(group, name, &path))
                        paths.push_back(std::move(path));
                }
            }
            RegCloseKey(group);
        }
    }
    RegCloseKey(service);
    return paths;
}

void ClearSavedReportList()
{
    HKEY service = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W, 0, KEY_READ | KEY_SET_VALUE, &service) !=
        ERROR_SUCCESS)
        return;
    DWORD groups = 0;
    if (ReadCount(service, L"LastGroup", &groups) && groups != 0) {
        const DWORD none = 0;
        RegSetValueExW(service, L"LastGroup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&none), sizeof none);
        wchar_t name[32];
        for (DWORD g = 0; g < groups; ++g) {
            swprintf(name, 32, L"Group%lu", static_cast<unsigned long>(g));
            RegDeleteTreeW(service, name);
        }
    }
    RegCloseKey(service);
}

}  // namespace tracker
