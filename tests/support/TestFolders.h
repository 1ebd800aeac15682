// The folders of a test that runs the engine or the main program on the test drives.
#pragma once

#include <string>

namespace testsupport {

// All end with "\".
struct ProgramTestFolders {
    std::wstring base;     // "W:\<test>\", fresh
    std::wstring program;  // base + "Program\"
    std::wstring work;     // base + "Files\", for originals
    std::wstring storage;  // "S:\<test>\Store\", holding a database with its header only
};

// Makes the folders of the running test afresh.
ProgramTestFolders MakeProgramTestFolders();

// "Database.dat" in a storage folder, holding only its header (a storage without backups).
void WriteHeaderOnlyDatabase(const std::wstring& storageFolder);

// Confines the change tracker of this process, and of the programs it starts, to the empty
// folder base + "Unwatched": no file the tests write is reported unless a test reports it itself.
void WatchOnlyAnEmptyFolder(const ProgramTestFolders& folders);

}  // namespace testsupport
