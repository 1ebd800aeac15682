// "Save as text": a report list written as quoted, comma-separated ANSI lines (caption, column
// headers, one line per row, then the file count and the total size).
#pragma once

#include <string>
#include <vector>

struct BackupRecord;

// Writes the rows (in list order; rows without a record are counted but not written) under the
// caption into the file at path, created or truncated, in text mode with writing by others
// denied. False when the file cannot be made, or when a write or the close fails (a full disk).
bool ExportReportText(const char* path, const std::string& caption, const std::vector<const BackupRecord*>& rows);
