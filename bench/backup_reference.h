// The reference a backup is measured against: one thread that copies each file through zlib
// (level 0: plainly) into a temporary file in the target folder and renames it into place, with
// nothing else (no database, no driver question, no checks, no ring of versions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Backs every file up below target (ends with "\"; the stored paths are mapped as the storage
// maps them below a slot folder); false when a file failed. *bytes: the original bytes read.
bool ReferenceBackup(const std::vector<std::wstring>& files, const std::wstring& target, int level,
                     uint64_t* bytes);
