// Which folders the change tracker watches.
//
// The tracker watches what the include patterns can reach: each pattern's literal folder part
// (everything before the first "*" or "?", up to its last "\"), or, for a pattern that begins with a
// wildcard or names no folder, every fixed and network drive. A folder that does not exist yet is
// replaced by its nearest existing ancestor, so its creation is seen.
//
// The environment variable TESSAROM_TRACKER_ROOTS, when set and not empty, replaces that choice:
// a ';'-separated list of folders (tests confine the tracker to their own folders with it).
#pragma once

#include <string>
#include <vector>

namespace tracker {

// The watch roots for a set of include patterns. Results are folders without a final "\" except
// drive roots ("X:\"), nested roots folded into the outer one, duplicates removed (case aside).
std::vector<std::wstring> RootsForPatterns(const std::vector<std::wstring>& patterns);

// Every fixed and network drive ("X:\").
std::vector<std::wstring> FixedAndNetworkDrives();

// ';'-separated roots, normalised and folded like RootsForPatterns (missing folders are kept:
// the caller named them).
std::vector<std::wstring> ParseRootList(const std::wstring& text);

// The include patterns of an INI file: [BackupExtensions] NumberOfExtensions, Extension1..N
// (an unreadable list gives none).
std::vector<std::wstring> ReadIncludePatterns(const std::wstring& iniPath);

// The roots the process's tracker watches now: TESSAROM_TRACKER_ROOTS, else the include patterns
// of "Tessarom.ini" in the folder of the running program.
std::vector<std::wstring> ProcessWatchRoots();

// The folder of the running program, ending with "\" (empty when it cannot be told).
std::wstring ProgramFolder();

// Helpers shared by the tracker's units.
std::wstring FoldCase(const std::wstring& text);
// "X:\dir\" -> "X:\dir", "X:" -> "X:\"; network paths likewise lose a final "\".
std::wstring NormaliseFolder(std::wstring folder);
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// True when `path` is `folder` or lies below it (both normalised, case aside).
bool IsSameOrBelow(const std::wstring& path, const std::wstring& folder);

}  // namespace tracker
