#include "TestFolders.h"

#include <windows.h>

#include <cstring>

#include "BackupRecord.h"
#include "TestSupport.h"

namespace testsupport {

ProgramTestFolders MakeProgramTestFolders()
{
    ProgramTestFolders folders;
    // FreshFolder names the folder after the test; the parts live below it.
    folders.base = FreshFolder(kWorkDrive);
    folders.program = folders.base + L"Program\\";
    folders.work = folders.base + L"Files\\";
    CreateDirectoryW(folders.program.c_str(), nullptr);
    CreateDirectoryW(folders.work.c_str(), nullptr);
    folders.storage = FreshFolder(kStorageDrive) + L"Store\\";
    CreateDirectoryW(folders.storage.c_str(), nullptr);
    WriteHeaderOnlyDatabase(folders.storage);
    return folders;
}

void WriteHeaderOnlyDatabase(const std::wstring& storageFolder)
{
    std::string header(DATABASE_HEADER_SIZE, '\0');
    memcpy(header.data(), DATABASE_HEADER_TEXT, sizeof DATABASE_HEADER_TEXT - 1);
    WriteFileBytes(storageFolder + L"Database.dat", header);
}

void WatchOnlyAnEmptyFolder(const ProgramTestFolders& folders)
{
    const std::wstring quiet = folders.base + L"Unwatched";
    CreateDirectoryW(quiet.c_str(), nullptr);
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", quiet.c_str());
}

}  // namespace testsupport
