// The backup pipeline's state: the two copy buffers, the scratch buffers of the intake of
// reports and of storing versions, the free-space gauge of a run, and the drive-type memos.
//
// Threads: the worker, except ReportTestBuffer, DriveTypes[0] and ReportWalk, which belong to
// the driver-report thread. BatchRunning is read by Abort on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "copy/HandleCloser.h"
#include "ownership/GrowingBuffer.h"

struct EnginePipelinePart {
    // Set while a backup batch runs.
    std::atomic<LONG> BatchRunning = 0;
    // Copy buffers (input and output), allocated by Start.
    GrowingBufferOf<BYTE> CopyBufferIn;
    GrowingBufferOf<BYTE> CopyBufferOut;
    GrowingBufferOf<WCHAR> ReportTestBuffer;  // a reported path with "." appended, for the include test
    GrowingBuffer PrefixIdBuffer;  // PathPrefixId
    GrowingBuffer AncestorBuffer;  // AddIfSimilar's copy of a path
    GrowingBuffer AsidePath;       // "Backup$.tmp": the old version while the new one moves in
    GrowingBuffer ReportBuffer;    // OP_BACKUP_FILES: one name as a report entry
    // When set, called by CopyToStorage after each chunk it has read and passed on, before it
    // asks the driver about the chunk, with the source's bytes read so far: the place where a
    // test changes the source in the middle of a copy.
    void (*CopyChunkHook)(void* context, uint64_t bytesRead) = nullptr;
    void* CopyChunkHookContext = nullptr;
    // The free space of one batch or OP_BACKUP_FILES run (StorageFreeKB).
    struct FreeSpaceGauge {
        bool running = false;
        bool known = false;
        bool unavailable = false;  // a query failed during the run
        DWORD answerKB = 0;        // the last answer of GetFreeSpaceKB
        DWORD tick = 0;            // GetTickCount at that answer
        uint64_t storedKB = 0;     // stored since, with room for each file's share of a cluster
    };
    FreeSpaceGauge FreeSpace;
    // The version folder last found or made while a run goes on (FreeSpace.running).
    struct SlotFolderMemo {
        GrowingBufferOf<WCHAR> folder;
        size_t length = 0;  // 0: none
        DWORD tick = 0;     // GetTickCount when it was looked at
    };
    SlotFolderMemo SlotFolder;
    // Closes the files of a stored version (its copy, now in its slot, and the original it was
    // read from) while the worker goes on; drained before the slot of a version is replaced and
    // at the end of each batch and OP_BACKUP_FILES run.
    HandleCloser LateCloser;
    // Each drive's type, asked once per run of many paths (0 driver-report thread, 1 worker).
    struct DriveTypeMemo {
        bool running = false;
        uint32_t known = 0;  // one bit per drive letter, A to Z
        DWORD tick = 0;      // GetTickCount of the oldest answer kept
        UINT types[26] = {};
    };
    DriveTypeMemo DriveTypes[2];
    // The driver-report thread's facts of the buffer it walks: whether the change tracker vouched
    // for the long forms of its paths, and the storage folder's long form, taken once per buffer.
    struct ReportWalkFacts {
        bool walking = false;
        bool longForm = false;
        bool storageKnown = false;
        GrowingBufferOf<WCHAR> storageFolder;
    };
    ReportWalkFacts ReportWalk;
};
