// The parts that the copy into the storage (CopyToStorage) and the extraction of a stored
// version (ExtractStoredFile) share: the opening of the file they read, with its last-write time
// and size; the reading of it in chunks; and the stamping of the finished copy with that time.
// Worker thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ownership/OwnedHandle.h"

class CBackupEngine;

class CopySource {
public:
    // Opens path for reading, shared as `share` says. False after sending ERR_READ_FILE with the
    // path when it cannot be opened, and without a message when its times cannot be read.
    [[nodiscard]] bool Open(CBackupEngine& engine, const WCHAR* path, DWORD share);
    void Close() { file_.Reset(); }
    // Hands the open file over (to be closed by the caller).
    [[nodiscard]] HANDLE Release() { return file_.Release(); }

    HANDLE Handle() const { return file_.Get(); }
    // The last-write time when it was opened.
    const FILETIME& LastWrite() const { return lastWrite_; }
    [[nodiscard]] bool Size(uint64_t* size) const;
    // Reads up to `bytes` at the current position; false when the read call fails.
    [[nodiscard]] bool Read(BYTE* into, DWORD bytes, DWORD* got);
    // The last-write time is still the one at opening (and can be read).
    bool Unchanged() const;

private:
    OwnedFile file_;
    FILETIME lastWrite_{};
};

// Gives a finished copy, still open for writing, its creation, last-access and last-write times
// (all `time`) and, unless attributes is 0, its attributes, in one call. False where the system
// cannot do so through a handle; the caller then sets them by path.
bool StampOpenCopy(HANDLE file, const FILETIME& time, DWORD attributes);

// Renames a finished copy through its handle (opened with DELETE access) to `target`, which must
// not exist: one call where a rename by path opens the file, asks for its facts, looks for the
// target and closes again. False where the system cannot (the caller then renames by path) or
// the rename failed; the file is where it was then.
bool RenameOpenCopy(HANDLE file, const WCHAR* target);
