// The storage layout: the paths of the storage folder and its files, the stored-version paths,
// and the memo of long folder names that LongPathName keeps.
//
// Guards: the request mutex guards the storage-set flag, and the storage paths are swapped in
// whole under it (SetStorageLocation), because the user-interface thread and the driver-report
// thread read them. VersionPath[0], FolderScratch and LongFolders[1] belong to the worker,
// LongPath[0] and LongFolders[0] to the driver-report thread, VersionPath[1] to the
// user-interface thread (GetVersionPath).
#pragma once

#include <windows.h>

#include "FolderNamesMemo.h"
#include "ownership/GrowingBuffer.h"

struct EngineStoragePart {
    int StorageSet = 0;  // the storage paths are valid
    GrowingBufferOf<char> StorageFolder;    // ANSI, ends with "\"
    GrowingBufferOf<char> StorageRoot;      // "X:\" or "\\server\share\"
    GrowingBufferOf<char> DatabasePath;     // "Database.dat"
    GrowingBufferOf<char> NewDatabasePath;  // "Databas$.dat"
    GrowingBufferOf<char> SpinningPath;     // "Spinning.tmp"
    GrowingBufferOf<WCHAR> BackupTmpPath;   // "Backup.tmp"
    // The storage folder's long form (every folder by its long name), against which reported
    // paths are tested; the folder as given while it cannot be found (resolved false).
    GrowingBufferOf<WCHAR> StorageFolderLong;
    bool StorageFolderResolved = false;
    GrowingBufferOf<WCHAR> VersionPath[2];  // StoragePath results: 0 engine, 1 GetVersionPath
    GrowingBufferOf<WCHAR> LongPath[2];     // LongPathName results: 0 driver-report thread, 1 worker
    // Scratch copy of a path that CreatePathFolders and RemoveEmptyFolders cut up.
    GrowingBufferOf<WCHAR> FolderScratch;
    // LongPathName's memo of one buffer: the folders of its last path, as reported and in their
    // long form (the root counts as the first folder).
    struct LongFolderMemo {
        GrowingBufferOf<WCHAR> reported;
        GrowingBufferOf<WCHAR> resolved;
        GrowingBufferOf<DWORD> ends;  // per folder: the length of both texts up to its '\'
        DWORD folders = 0;
        DWORD tick = 0;  // GetTickCount of the searches the memo's folders came from
        bool running = false;
    };
    LongFolderMemo LongFolders[2];
    // The worker's names of the folder its paths come from.
    FolderNamesMemo FolderNames;
};
