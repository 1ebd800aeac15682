// The generated databases of the browse and tree benchmarks: record images with figures drawn
// from their number, the file written from a path generator, an engine opened on it, and the
// LoadIndex yardstick the operations are held against.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BackupEngine.h"

namespace benchsupport {

// Each figure is the median of this many runs.
constexpr int kRuns = 5;

// A record image for a path: file figures from n, or a folder entry.
std::vector<BYTE> RecordImage(const std::wstring& path, uint32_t n, bool folder);
// Writes folder\Database.dat with the records pathOf(0) to pathOf(count - 1); its size in bytes,
// or 0 when it could not be written (said so).
size_t WriteGeneratedDatabase(const std::wstring& folder, uint32_t count,
                              const std::function<std::wstring(uint32_t)>& pathOf);
// Points the engine at the folder (with "\" at its end), reporting to window, with its
// Database.dat open.
void OpenOn(CBackupEngine& engine, const std::wstring& folder, HWND window);

// The number of nodes of an engine list.
size_t ListLength(const CBackupEngine& engine, int list);

struct Yardstick {
    double seconds = 0;    // median wall time of LoadIndex
    double processor = 0;  // median processor time of the process meanwhile
};
// LoadIndex of the open database: one run to warm the file cache, then the median of kRuns
// (printed, with the file's size).
Yardstick MeasureLoadIndex(CBackupEngine& engine, size_t bytes);

}  // namespace benchsupport
