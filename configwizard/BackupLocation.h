// Preparing a backup location: free-space check, write test, creation of the folder path, and
// the empty database and README.TXT that a new location receives.
#pragma once

#include <functional>
#include <string>

constexpr char DATABASE_FILE_NAME_WIZARD[] = "DATABASE.DAT";
constexpr char WRITE_TEST_FILE_NAME[] = "TSTEST.TMP";
constexpr char README_FILE_NAME[] = "README.TXT";

// folder + "\" + name with exactly one backslash between them.
std::string JoinPath(const std::string& folder, const char* name);

// 1 when path starts with a drive ("X:") that has at least 40960 free 512-byte sectors.
int HasMinimumFreeSpace(const std::string& path);
// Creates the folder path, then creates and deletes folder\TSTEST.TMP; 1 when it could be created.
int TestWriteAccess(const std::string& folder);
// Creates each missing folder of the path from the top down; always 1. A drive root and a
// network share (\\server\share) are where the path starts, so they are never created.
int CreateDirectoryPath(const std::string& folder);
// The same with the creation of one folder given (for tests of the folders it asks for).
int CreateDirectoryPathWith(const std::string& folder, const std::function<void(const std::string&)>& create);
// Write test, folder path, DATABASE.DAT (created empty when missing) and README.TXT (written only
// when missing); 1 when the location can be used.
int PrepareBackupLocation(const std::string& folder);
