#include "FileLookup.h"
#include "ownership/OwnedHandle.h"

#include "FileWrappers.h"

bool LookUpFile(const WCHAR* path, WIN32_FILE_ATTRIBUTE_DATA* data)
{
    if (!RunningOnWindows9x())
        return GetFileAttributesExW(path, GetFileExInfoStandard, data) != 0;
    // Windows 95 lacks the attribute query.
    WIN32_FIND_DATAW found;
    if (!OwnedFind(FindFirstFileX(path, &found)))
        return false;
    data->dwFileAttributes = found.dwFileAttributes;
    data->ftCreationTime = found.ftCreationTime;
    data->ftLastAccessTime = found.ftLastAccessTime;
    data->ftLastWriteTime = found.ftLastWriteTime;
    data->nFileSizeHigh = found.nFileSizeHigh;
    data->nFileSizeLow = found.nFileSizeLow;
    return true;
}
