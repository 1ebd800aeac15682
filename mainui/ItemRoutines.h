// Small routines that the commands, the report windows and the item dialogs share: the walk over
// a list's selected rows, yes/no questions about an item, "%1" and "%2" replacement, the file
// name and shell icon of an item, and opening the original file.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "winframe/MessageBoxes.h"

struct BackupRecord;

// Searching upwards from the row just above `row` (from the last row when `row` is negative or
// beyond the end), the first row whose state shares a bit with stateMask; -1 when none (also for
// a window that no longer exists).
int FindSelectedRowAbove(HWND list, int row, UINT stateMask);

// Counts the engine operations that have started (WM_ENGINE_OP_STARTED), so that a question can
// tell whether one started while its box was up.
uint32_t OperationStartCount();
void NoteOperationStarted();

// A box of the given kind whose Yes leads to an engine request: true only for Yes, and only when
// no engine operation started while the box was up.
bool AskYesBeforeRequest(BoxKind kind, const std::string& text);

// A question box about an item: IDNO without a record or while an operation runs; otherwise the
// string textId with "%1" replaced by the item's path (ANSI, at most 259 bytes). An answer given
// while an operation started in the background counts as IDNO.
int AskAboutItem(const BackupRecord* record, UINT textId);
// The same with "%2" replaced by `second`.
int AskAboutItem2(const BackupRecord* record, const std::string& second, UINT textId);

// The template with its first "%1" replaced by text; false (out untouched) without "%1".
bool FormatTemplate1(std::string& out, const std::string& format, const std::string& text);
// The template with its first "%1" and the first "%2" after it replaced, built in one pass, so
// that placeholders inside the texts stay as they are; false (out untouched) unless "%1" comes
// before a "%2".
bool FormatTemplate2(std::string& out, const std::string& format, const std::string& text1,
                     const std::string& text2);
// The same with the string-table text textId as the template.
bool FormatString1(std::string& out, UINT textId, const std::string& text);
bool FormatString2(std::string& out, UINT textId, const std::string& text1, const std::string& text2);

// An item's path as the boxes show it: UTF-16 converted to the ANSI code page, at most 259 bytes.
std::string ItemPathForBox(const BackupRecord* record);

// The part of the item's path after its last "\" and its length; the whole path and the record's
// path length when it holds no "\".
const WCHAR* GetItemFileName(const BackupRecord* record, uint32_t* length);

// What the shell gave for a path. With an index asked for: the small system image list (none when
// the shell knew nothing) and the index; without: the shell's large icon for the path (the
// caller destroys it). Indexes are -1 when the shell gave none.
struct ShellIcon {
    HIMAGELIST imageList = nullptr;
    HICON icon = nullptr;
    int iconIndex = -1;
    int openIconIndex = -1;
    // The paths asked for, in order (GetItemIcon's lookups add up here).
    std::vector<std::string> lookups;
    bool Found() const { return imageList || icon; }
};
ShellIcon GetShellIcon(const std::string& path, bool wantIconIndex, bool wantOpenIconIndex);

// The icon of an item, looked up in this order: a drive or server entry (no "\" after the leading
// "\\") by its own path (a two-character drive path with "\" appended); a record not backed up by
// its original; otherwise the stored version, and when that gives nothing and no lookup was made
// before, the original. The result is the last lookup's.
ShellIcon GetItemIcon(const WCHAR* storagePath, const BackupRecord* record, bool wantIconIndex,
                      bool wantOpenIconIndex);

// Opens the item's original with its associated application (default verb, normal window).
void OpenOriginalFile(const BackupRecord* record);
