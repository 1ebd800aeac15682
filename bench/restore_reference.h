// The reference a restore is measured against: one thread that inflates each stored file
// straight into its target, with nothing else (no trailer, checksum, question, record or
// replacement step).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ReferenceFile {
    std::wstring stored;  // a stored copy (zlib stream and 16-byte trailer, or verbatim)
    std::wstring target;  // where its content goes; missing folders are made
};

// Extracts every file; returns the number that failed.
size_t ReferenceExtract(const std::vector<ReferenceFile>& files, bool compressed);
