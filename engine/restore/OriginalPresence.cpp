#include "OriginalPresence.h"

#include "FileWrappers.h"

#include <cwchar>

bool PathRootReachable(const WCHAR* path)
{
    // The root ends at the first backslash of a drive path, or at the one behind the share name
    // of a network path; it keeps that backslash.
    WCHAR root[MAX_PATH];
    const WCHAR* end;
    if (path[0] == L'\\' && path[1] == L'\\') {
        const WCHAR* server = wcschr(path + 2, L'\\');
        end = server ? wcschr(server + 1, L'\\') : nullptr;
    } else {
        end = wcschr(path, L'\\');
    }
    if (!end)
        return false;
    const size_t length = static_cast<size_t>(end - path) + 1;
    if (length >= MAX_PATH)
        return false;
    wmemcpy(root, path, length);
    root[length] = 0;
    return GetFileAttributesX(root) != INVALID_FILE_ATTRIBUTES;
}

bool LookupSaysGone(const WCHAR* path, DWORD lookupError)
{
    if (lookupError != ERROR_FILE_NOT_FOUND && lookupError != ERROR_PATH_NOT_FOUND &&
        lookupError != ERROR_NO_MORE_FILES)
        return false;
    return PathRootReachable(path);
}
