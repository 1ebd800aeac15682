// The two storage calls the user interface makes directly, on its own thread: the stored path
// of a version (icons, file properties) and the access timer's touch of "Spinning.tmp".
// The worker may be setting a new storage location meanwhile, so both read the storage paths
// only under the request mutex while the storage-set flag is up.
#include "BackupEngine.h"
#include "ownership/OwnedHandle.h"
#include "FileWrappers.h"

#include <cstdlib>
#include <cstring>

const WCHAR* CBackupEngine::GetVersionPath(const BackupRecord* record, DWORD version)
{
    const WCHAR* path = nullptr;
    if (LockRequest()) {
        if (StorageSet && Settings.MaxVersions > 0)
            path = StoragePath(record->path, VersionSlot(record, version), StoragePathBuffer::VersionPath);
        UnlockRequest();
    }
    // The second version-path buffer belongs to this call alone, so the result stays valid
    // after the mutex is released.
    if (path && (record->flags & RF_DIRECTORY) && GetFileAttributesX(path) == INVALID_FILE_ATTRIBUTES)
        path = nullptr;
    return path ? path : record->path;
}

void CBackupEngine::TouchSpinningFile()
{
    if (!LockRequest())
        return;
    char* spinning = nullptr;
    if (Requests.RunningCode() != OP_CHANGE_PARAMETERS && StorageSet && SpinningPath)
        spinning = _strdup(SpinningPath);
    UnlockRequest();
    if (!spinning)
        return;
    // The file comes and goes in turn, so a drive that spins down is woken now and then.
    OwnedFile file(CreateFileA(spinning, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        DeleteFileA(spinning);
    free(spinning);
}
