// The engine's backup database: the open "Database.dat", its index, and the buffers of reading
// and writing records; also what the rebuild keeps between its steps.
//
// Threads: the worker alone, apart from Shutdown on the user-interface thread after the engine
// threads have ended. "Database.dat" is open only within one worker pass.
#pragma once

#include <windows.h>

#include <vector>

#include "BackupRecord.h"
#include "ownership/GrowingBuffer.h"

struct EngineDatabasePart {
    HANDLE DatabaseFile = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE while closed
    // Whether "Database.dat" is open for a worker pass (also for tests that look at the part).
    bool DatabaseFileOpen() const { return DatabaseFile != INVALID_HANDLE_VALUE && DatabaseFile; }
    // For tests that look at the index: every entry, chain by chain.
    std::vector<const IndexEntry*> IndexEntries() const
    {
        std::vector<const IndexEntry*> entries;
        for (const IndexEntry* chain : Index)
            for (const IndexEntry* entry = chain; entry; entry = entry->next)
                entries.push_back(entry);
        return entries;
    }
    // The size of "Database.dat" and the volume serial of the storage at its last close.
    DWORD DatabaseSizeBytes = 0;
    DWORD VolumeSerial = 0;
    // Index: chain heads by identifier & INDEX_CHAIN_MASK.
    IndexEntry* Index[INDEX_CHAINS] = {};
    // Pool of index entries.
    void* IndexPoolBlocks = nullptr;  // chain of blocks
    IndexEntry* IndexFreeEntries = nullptr;
    DWORD IndexLiveEntries = 0;
    // Read-ahead of the sequential index load (same results and errors as single reads).
    GrowingBufferOf<BYTE> ReadAheadBuffer;
    DWORD ReadAheadStart = 0;   // file position of its first byte
    DWORD ReadAheadLength = 0;  // valid bytes
    int ReadAheadActive = 0;
    // Upper-case forms of the characters below 128 under the locale, filled for the index load
    // (the locale does not change during it).
    WCHAR LoadAsciiUpper[128] = {};
    // Scratch buffers; each grows and is kept.
    GrowingBufferOf<BYTE> RecordBuffer;   // ReadRecord's result
    GrowingBufferOf<WCHAR> PathIdBuffer;  // PathId's upper-cased path
    GrowingBufferOf<BYTE> CompareBuffer;  // FindIndexEntry's record read to compare paths
    GrowingBufferOf<BYTE> WriteBuffer;    // WriteRecord's image with the masked flags
    // Rebuild state.
    IndexEntry* RebuildSavedIndex[INDEX_CHAINS] = {};
    WCHAR RebuildPath[266] = {};
    WCHAR* RebuildCursor = nullptr;  // the part of RebuildPath behind the slot folder
    WIN32_FIND_DATAW RebuildFind = {};
    HANDLE RebuildFile = INVALID_HANDLE_VALUE;  // "Databas$.dat"
    DWORD RebuildRecords = 0;
    DWORD RebuildSizeKB = 0;
    DWORD RebuildFileCounter = 0;
    int RebuildCounting = 0;
    DWORD RebuildSlot = 0;
    int RebuildConversion = 0;
    GrowingBufferOf<WCHAR> RebuildLatest;  // the newest copy's path while it is verified
    // Called before each file operation of a compaction, rebuild or conversion; none in the
    // program (a test ends the process there to show that no step loses the database).
    void (*RewriteStepHook)() = nullptr;
};
