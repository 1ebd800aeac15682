// The names of one folder, read from its listing, while a run of paths goes through it: a name
// the listing holds exactly is its own long name with its stored case, so it needs no directory
// search of its own. One search costs about as much as listing forty entries.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class FolderNamesMemo {
public:
    // On: the run begins; off: it ends and every name is forgotten.
    void Run(bool on);
    // True when the listing of the path's folder holds its final name exactly. The folder is
    // listed when the run's second path in a row comes from it, and again once that listing is a
    // second old; only the names of its first LISTED_NAMES_LIMIT files are kept. False outside a run, for
    // a name beyond them, and for one made since the listing: the caller searches for those.
    bool HoldsExactly(const WCHAR* path, size_t length);

    static constexpr size_t LISTED_NAMES_LIMIT = 1024;

private:
    void List();

    bool running_ = false;
    std::wstring folder_;  // as given, up to and including its last '\'
    int paths_ = 0;        // paths of the run in a row from this folder
    bool listed_ = false;
    DWORD tick_ = 0;       // GetTickCount of the listing
    std::vector<std::wstring> names_;  // sorted
};
