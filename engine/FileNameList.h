// CFileNameList: a list of ANSI file names with a count and a total size, built by the Backup
// Wizard and the report windows and handed to the engine, which backs the files up and frees
// the list.
#pragma once

#include <windows.h>

#include <cstdint>

class CFileNameList {
public:
    // label: copied when given; growthStep: at least 260 bytes.
    CFileNameList(const char* label, uint32_t iconIndex, uint32_t checkState, uint32_t growthStep);
    virtual ~CFileNameList();
    CFileNameList(const CFileNameList&) = delete;
    CFileNameList& operator=(const CFileNameList&) = delete;

    // Index of the new name (0 for the first), or -1 when out of memory (the list unchanged;
    // WM_ENGINE_ERROR with ERR_OUT_OF_MEMORY is posted to MessageWindow).
    int Append(const char* name, uint64_t size);
    // Empties the list but keeps the buffer.
    void Reset();
    // The first name (the cursor set to it), or none for an empty list.
    const char* GetFirst();
    // The name after the cursor (the cursor moved), or none at the end.
    const char* GetNext();

    // The window told when an append runs out of memory: the application's main window.
    static HWND MessageWindow;

    char label[MAX_PATH] = {};
    uint32_t iconIndex = 0;   // kept for the Backup Wizard; the engine ignores both
    uint32_t checkState = 0;
    uint32_t count = 0;
    uint64_t totalSize = 0;   // sum of the sizes given with the names
    // The names back to back, each with its zero, closed by an empty name; there is always room
    // for that closing zero.
    char* begin = nullptr;
    char* end = nullptr;      // where the closing zero is
    char* cursor = nullptr;
    uint32_t freeBytes = 0;   // from end to the end of the buffer, the closing zero's byte included
    uint32_t growthStep = 0;
};
