// What a look-up of one file tells: its attributes, times and size, by a single attribute query
// where the system has one (a directory search costs many times more), else by a search.
#pragma once

#include <windows.h>

// False when the file cannot be found; GetLastError tells why.
bool LookUpFile(const WCHAR* path, WIN32_FILE_ATTRIBUTE_DATA* data);

inline ULONGLONG FileSizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
