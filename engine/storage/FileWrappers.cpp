#include "FileWrappers.h"

#include <cstring>

namespace {

// A path in the ANSI code page, cut to 259 bytes and zero-terminated, as Windows 95/98
// takes it.
struct AnsiPath {
    char text[MAX_PATH];
    explicit AnsiPath(const WCHAR* path)
    {
        text[0] = 0;
        if (!path)
            return;
        // Converting at most 259 characters (at most 4 bytes each) cannot overflow the
        // scratch; the result is then cut at 259 bytes.
        char scratch[4 * (MAX_PATH - 1) + 1];
        int chars = static_cast<int>(wcsnlen(path, MAX_PATH - 1));
        int bytes = WideCharToMultiByte(CP_ACP, 0, path, chars, scratch, sizeof(scratch) - 1, nullptr, nullptr);
        if (bytes < 0)
            bytes = 0;
        if (bytes > MAX_PATH - 1)
            bytes = MAX_PATH - 1;
        memcpy(text, scratch, bytes);
        text[bytes] = 0;
        text[MAX_PATH - 1] = 0;
    }
};

// Converts an ANSI name into a wide buffer of `count` characters, always zero-terminated.
void WidenName(const char* name, size_t nameBytes, WCHAR* out, int count)
{
    int chars = MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(strnlen(name, nameBytes)), out, count - 1);
    if (chars < 0)
        chars = 0;
    out[chars] = 0;
    out[count - 1] = 0;
}

void WidenFindData(const WIN32_FIND_DATAA& a, WIN32_FIND_DATAW* w)
{
    w->dwFileAttributes = a.dwFileAttributes;
    w->ftCreationTime = a.ftCreationTime;
    w->ftLastAccessTime = a.ftLastAccessTime;
    w->ftLastWriteTime = a.ftLastWriteTime;
    w->nFileSizeHigh = a.nFileSizeHigh;
    w->nFileSizeLow = a.nFileSizeLow;
    w->dwReserved0 = a.dwReserved0;
    w->dwReserved1 = a.dwReserved1;
    WidenName(a.cFileName, sizeof(a.cFileName), w->cFileName, MAX_PATH);
    WidenName(a.cAlternateFileName, sizeof(a.cAlternateFileName), w->cAlternateFileName, 14);
}

}  // namespace

bool RunningOnWindows9x()
{
    return (GetVersion() & 0x80000000u) != 0;
}

HANDLE FindFirstFileX(const WCHAR* path, WIN32_FIND_DATAW* data)
{
    if (!RunningOnWindows9x())
        return FindFirstFileW(path, data);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(AnsiPath(path).text, &found);
    if (find != INVALID_HANDLE_VALUE)
        WidenFindData(found, data);
    return find;
}

BOOL FindNextFileX(HANDLE find, WIN32_FIND_DATAW* data)
{
    if (!RunningOnWindows9x())
        return FindNextFileW(find, data);
    WIN32_FIND_DATAA found;
    if (!FindNextFileA(find, &found))
        return FALSE;
    WidenFindData(found, data);
    return TRUE;
}

HANDLE CreateFileX(const WCHAR* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if (!RunningOnWindows9x())
        return CreateFileW(path, access, share, security, disposition, flags, templateFile);
    return CreateFileA(AnsiPath(path).text, access, share, security, disposition, flags, templateFile);
}

void SetFileAttributesX(const WCHAR* path, DWORD attributes)
{
    if (!RunningOnWindows9x())
        SetFileAttributesW(path, attributes);
    else
        SetFileAttributesA(AnsiPath(path).text, attributes);
}

DWORD GetFileAttributesX(const WCHAR* path)
{
    if (!RunningOnWindows9x())
        return GetFileAttributesW(path);
    return GetFileAttributesA(AnsiPath(path).text);
}

void DeleteFileX(const WCHAR* path)
{
    if (!RunningOnWindows9x())
        DeleteFileW(path);
    else
        DeleteFileA(AnsiPath(path).text);
}

BOOL MoveFileX(const WCHAR* from, const WCHAR* to)
{
    DWORD attributes = GetFileAttributesX(from);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
        SetFileAttributesX(from, attributes & ~FILE_ATTRIBUTE_READONLY);
    BOOL moved = RunningOnWindows9x() ? MoveFileA(AnsiPath(from).text, AnsiPath(to).text) : MoveFileW(from, to);
    if (readOnly) {
        // The file keeps its attributes wherever it ended up: a stored copy left
        // writable after a failed move would later count as damaged.
        SetFileAttributesX(moved ? to : from, attributes);
    }
    return moved;
}

void CreateDirectoryX(const WCHAR* path)
{
    if (!RunningOnWindows9x())
        CreateDirectoryW(path, nullptr);
    else
        CreateDirectoryA(AnsiPath(path).text, nullptr);
}

BOOL RemoveDirectoryX(const WCHAR* path)
{
    if (!RunningOnWindows9x())
        return RemoveDirectoryW(path);
    return RemoveDirectoryA(AnsiPath(path).text);
}
