// Reading the program's resources back from the running test program, which links them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ResourceIds.h"

namespace resourcetest {

inline HMODULE Self() { return GetModuleHandleA(nullptr); }

// The string of an id, empty when the table has none.
inline std::string Text(UINT id) {
    char buffer[8192];
    int n = LoadStringA(Self(), id, buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? n : 0);
}

// RCDATA 128 as stored: the count of entries, then the command of each (0 = separator).
inline std::vector<WORD> ToolbarLayout() {
    HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(10));  // RCDATA
    if (!found) return {};
    const WORD* words = static_cast<const WORD*>(LockResource(LoadResource(Self(), found)));
    DWORD bytes = SizeofResource(Self(), found);
    if (!words || bytes < sizeof(WORD)) return {};
    return std::vector<WORD>(words, words + bytes / sizeof(WORD));
}

}  // namespace resourcetest
