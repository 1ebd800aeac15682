// The state of moving backups and of changing the storage's parameters: the scratch of a moved
// record, the two arrays of a merge, the paths of file moves and of the storage walk. Worker
// thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "BackupRecord.h"
#include "ownership/GrowingBuffer.h"

struct EngineMovePart {
    GrowingBufferOf<BYTE> RebasedRecord;    // RebaseRecord's result
    GrowingBufferOf<BYTE> MergeTarget;      // the record a merge writes into
    GrowingBufferOf<DWORD> MergeSlots;      // per merged position: the slot it comes from
    GrowingBufferOf<BYTE> MergeFromTarget;  // per merged position: 1 when it is the target's
    GrowingBufferOf<WCHAR> MoveSource;      // MoveVersionFile's copy of the source slot path
    GrowingBufferOf<WCHAR> ReplacementPath; // the complete copy that replaces a re-stored version
    // Called before each file operation of a move or a re-store; none in the program (a test
    // ends the process there to show what every step leaves behind).
    void (*StoreStepHook)() = nullptr;
};
