// The whole-file rewrites of "Database.dat" (compaction and rebuild) build "Databas$.dat" and
// then swap it in through "Databas%.dat": the old file is moved aside, the new one moved into
// its place, and the old one moved back when that second move fails. Every step is tested, so
// a failed step never leaves the storage without "Database.dat"; a process that ends between
// the two moves leaves a state that the next opening repairs before anything else.
#include "BackupEngine.h"

#include <cstring>
#include <utility>

namespace {

bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file that may be read-only; true when it is gone.
bool DeleteAny(const char* path)
{
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path) || !Exists(path);
}

}  // namespace

void CBackupEngine::RewriteStep()
{
    if (RewriteStepHook)
        RewriteStepHook();
}

bool CBackupEngine::AsideDatabasePath(char* path) const
{
    // Built from the storage folder the engine works in (never the configured location, which
    // may already name another storage).
    if (!StorageFolder)
        return false;
    const size_t folder = strlen(StorageFolder);
    static const char kName[] = "Databas%.dat";
    if (folder + sizeof kName > MAX_PATH)
        return false;
    memcpy(path, StorageFolder, folder);
    memcpy(path + folder, kName, sizeof kName);
    return true;
}

int CBackupEngine::SwapInNewDatabase(bool keepAside)
{
    char aside[MAX_PATH];
    if (!DatabasePath || !NewDatabasePath || !AsideDatabasePath(aside))
        return 1;
    RewriteStep();
    if (Exists(aside) && !DeleteAny(aside))
        return 1;
    RewriteStep();
    if (!MoveFileA(DatabasePath, aside))
        return 1;
    RewriteStep();
    if (!MoveFileA(NewDatabasePath, DatabasePath)) {
        RewriteStep();
        MoveFileA(aside, DatabasePath);
        return 1;
    }
    if (!keepAside)
        DropAsideDatabase();
    return 0;
}

void CBackupEngine::DropAsideDatabase()
{
    char aside[MAX_PATH];
    if (!AsideDatabasePath(aside))
        return;
    RewriteStep();
    // A copy that cannot be deleted now goes at the next opening.
    DeleteAny(aside);
}

void CBackupEngine::DropNewDatabase()
{
    OwnedFile(std::exchange(RebuildFile, INVALID_HANDLE_VALUE)).Reset();
    if (!NewDatabasePath)
        return;
    RewriteStep();
    DeleteAny(NewDatabasePath);
}

void CBackupEngine::RecordDatabaseClose(DWORD bytes)
{
    DatabaseSizeBytes = bytes;
    DatabaseSizeKB.exchange(static_cast<LONG>((ULONGLONG(bytes) + 512) / 1024));
    DWORD serial = 0;
    if (StorageRoot && GetVolumeInformationA(StorageRoot, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        VolumeSerial = serial;
}

DWORD CBackupEngine::CloseWithoutRecord(HANDLE* file)
{
    LARGE_INTEGER size{};
    if (*file == INVALID_HANDLE_VALUE || !*file)
        return 0;
    if (!GetFileSizeEx(*file, &size))
        size.QuadPart = 0;
    OwnedFile(std::exchange(*file, INVALID_HANDLE_VALUE)).Reset();
    return static_cast<DWORD>(size.QuadPart);
}

void CBackupEngine::RecoverInterruptedRewrite()
{
    char aside[MAX_PATH];
    if (!DatabasePath || !NewDatabasePath || !AsideDatabasePath(aside))
        return;
    if (Exists(aside)) {
        // No "Database.dat" but the old one moved aside: the process ended between the two
        // moves of a swap, so the old database comes back. Beside a "Database.dat" the aside
        // copy is the old one of a swap that completed.
        if (!Exists(DatabasePath))
            MoveFileA(aside, DatabasePath);
        else
            DeleteAny(aside);
    }
    // A new database that never took the old one's place.
    if (Exists(NewDatabasePath))
        DeleteAny(NewDatabasePath);
}
