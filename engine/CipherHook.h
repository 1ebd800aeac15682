// Hooks where stored bytes and records would be enciphered. This system stores
// every byte as it is; the hooks keep the call sites and the key text only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct BackupRecord;

class CCipherHook {
public:
    CCipherHook() = default;
    ~CCipherHook() { free(keyText); }
    CCipherHook(const CCipherHook&) = delete;
    CCipherHook& operator=(const CCipherHook&) = delete;

    // Keeps a copy of the key text; 1 when out of memory.
    int Init(int newMode, uint32_t /*bufferSize*/, const char* key, INT_PTR /*unused*/)
    {
        mode = newMode;
        const char* text = key ? key : "";
        size_t bytes = strlen(text) + 1;
        char* copy = static_cast<char*>(malloc(bytes));
        if (!copy)
            return 1;
        memcpy(copy, text, bytes);
        free(keyText);
        keyText = copy;
        return 0;
    }
    // Leaves the bytes unchanged.
    void Transform(BYTE* /*buffer*/, uint32_t /*length*/) {}
    // 0: the key is usable.
    int CheckKey() { return 0; }
    // 0: passed.
    int SetMode(int /*newMode*/) { return 0; }
    int SetMode(const BackupRecord* /*record*/) { return 0; }
    // No effect on the record.
    void StampRecord(BackupRecord* /*record*/) {}

    char* keyText = nullptr;  // copy of the program folder path
    int mode = 0;             // the Encryption setting
};
