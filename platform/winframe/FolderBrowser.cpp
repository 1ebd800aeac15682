#include "FolderBrowser.h"

#include <shlobj.h>

FolderChoice BrowseForFolder(HWND owner, const std::string& title, UINT flags)
{
    FolderChoice choice;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator)
        return choice;
    auto* displayName = static_cast<char*>(allocator->Alloc(MAX_PATH));
    if (!displayName) {
        allocator->Release();
        return choice;
    }
    displayName[0] = '\0';
    BROWSEINFOA info = {};
    info.hwndOwner = owner;
    info.pidlRoot = nullptr;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = flags;
    if (LPITEMIDLIST picked = SHBrowseForFolderA(&info)) {
        choice.picked = true;
        displayName[MAX_PATH - 1] = '\0';
        choice.displayName = displayName;
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(picked, path) && path[0]) {
            choice.hasPath = true;
            choice.path = path;
        }
        allocator->Free(picked);
    }
    allocator->Free(displayName);
    allocator->Release();
    return choice;
}
