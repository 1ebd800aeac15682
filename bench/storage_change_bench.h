// The storage-parameter change and the moves of backups, as parts of the backup benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Prints the figures: convert (Compression 0 to 6 over the staged small files and the staged
// big file against the reference), move (a location move of moveFiles files of moveFileKB each,
// and a folder move of 10,000 records with 3 versions, against our own mover).
void StorageChangeFigures(const std::vector<std::wstring>& small, const std::vector<std::wstring>& big, bool convert,
                          bool move, size_t moveFiles, size_t moveFileKB);
