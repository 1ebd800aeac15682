// File-system calls by UTF-16 path on both platform families: the wide functions on
// the NT family, the ANSI functions (paths converted with the ANSI code page into
// 260-byte buffers, so longer paths are cut) on Windows 95/98. The platform is
// asked at every call.
#pragma once

#include <windows.h>

#include <cstdint>

// True on Windows 95/98 (the high bit of the version value set).
bool RunningOnWindows9x();

HANDLE FindFirstFileX(const WCHAR* path, WIN32_FIND_DATAW* data);
BOOL FindNextFileX(HANDLE find, WIN32_FIND_DATAW* data);
HANDLE CreateFileX(const WCHAR* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
void SetFileAttributesX(const WCHAR* path, DWORD attributes);
// INVALID_FILE_ATTRIBUTES (-1) when the file does not exist.
DWORD GetFileAttributesX(const WCHAR* path);
void DeleteFileX(const WCHAR* path);
// Moves a file, also a read-only one, which keeps its attributes; 0 on failure,
// also when the source does not exist.
BOOL MoveFileX(const WCHAR* from, const WCHAR* to);
void CreateDirectoryX(const WCHAR* path);
BOOL RemoveDirectoryX(const WCHAR* path);

// Attributes a stored copy gets from its original's: the bits below 0x40 except
// read-only, plus read-only.
inline uint8_t StoredCopyAttributes(DWORD originalAttributes)
{
    return static_cast<uint8_t>((originalAttributes & 0x3E) | FILE_ATTRIBUTE_READONLY);
}

