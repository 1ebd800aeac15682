// The rules of the item dialogs that need no window: how a typed new location is cleaned up and
// judged, the state text of a record, the version kept chosen across a refresh, and the texts
// of sizes and times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct BackupRecord;

// Blanks (spaces and tabs) removed at both ends.
std::string TrimBlanks(const std::string& text);
// The new location as the buttons judge it: trimmed, one trailing "\" removed.
std::string LocationForButtons(const std::string& typed);
// The new location as OK takes it: trimmed, every trailing "\" removed.
std::string LocationForMove(const std::string& typed);
// Whether OK may be pressed for this text: not empty and, as the buttons see it, not the
// original location (case ignored).
bool MoveTextDiffers(const std::string& typed, const std::string& original);

enum class NewLocationVerdict {
    Ignore,  // empty, or the original location: nothing happens
    Accept,  // the move is started with LocationForMove(typed)
    Refuse,  // not a fully qualified path without aliases: box 5019
};
// What OK does with a typed new location for a record whose path is `original` (a folder record
// needs no file name after the share or the drive).
NewLocationVerdict CheckNewLocation(const std::string& typed, const std::string& original, bool folder);

// "Directory", "Backed up" or "Not backed up yet", then ", " and each of the flags' remarks.
std::string RecordStateText(uint16_t flags);
// The version list's entry chosen after a refresh: the one chosen before while the record still
// has it, else entry 0.
int KeptVersionSelection(int previous, uint32_t versionCount);

// A UTF-16 path in the ANSI code page, at most 259 bytes (as the dialogs' 260-byte buffers).
std::string DialogPath(const WCHAR* path);
std::string DialogPath(const WCHAR* path, size_t length);
// "<KB>K (<bytes> bytes)" of string 15007.
std::string KilobytesAndBytesText(unsigned long kilobytes, unsigned long bytes);
