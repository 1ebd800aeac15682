// Whether an original file is really gone, as opposed to out of reach: a drive that is not
// there, a share that does not answer or a medium that is out look exactly like a deleted file
// to a plain lookup.
#pragma once

#include <windows.h>

// The root of a drive or network path ("X:\" or "\\server\share\") answers a lookup.
bool PathRootReachable(const WCHAR* path);
// A lookup of path failed with lookupError: true when that error says the file does not exist
// (file or path not found) and the path's root is reachable, so the file is really gone.
bool LookupSaysGone(const WCHAR* path, DWORD lookupError);
