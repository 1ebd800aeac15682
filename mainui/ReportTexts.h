// The texts that a report row shows for a record, shared by the row painter, the title tips, the
// printed report's column measurement and the "Save as text" export.
#pragma once

#include <windows.h>

#include <string>

#include "BackupRecord.h"

// The one state text of a record, by priority: corrupted, original deleted, folder, original
// does not match, backup deferred, backed up, not backed up yet (the string id).
UINT StateTextId(const BackupRecord* record);
std::string StateText(const BackupRecord* record);

// A record time (UTC) as local time in the report's date format (string 15005, the run-time
// library's formatting under the user's locale); empty when the time cannot be converted.
std::string FormatBackupTime(const FILETIME& time);

// The record's path in the ANSI code page, at most 259 characters (a 260-character buffer).
std::string AnsiPathOf(const BackupRecord* record);

// The file name of a record's path: the text after its last "\" (the whole path without one).
const WCHAR* FileNameOfPath(const BackupRecord* record, int* length);

// The bold font is for records that wait for a backup.
inline bool DrawnBold(const BackupRecord* record)
{
    return (record->flags & RF_BACKED_UP) == 0;
}
