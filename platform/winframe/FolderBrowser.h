// The shell's folder browser, rooted at the desktop.
#pragma once

#include <windows.h>

#include <string>

struct FolderChoice {
    bool picked = false;       // the user chose something
    bool hasPath = false;      // it has a file-system path (else a computer of the network, say)
    std::string path;          // the file-system path
    std::string displayName;   // the shell's display name of the choice
};

// Runs the browser owned by owner with the title and BIF_ flags. Nothing picked when the user
// cancels or the shell's allocator or buffer cannot be had.
FolderChoice BrowseForFolder(HWND owner, const std::string& title, UINT flags);
