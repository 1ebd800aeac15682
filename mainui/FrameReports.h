// Moving the Current activity and Exceptions rows between their hidden store views and report
// windows, and counting the exceptions that an operation left.
#pragma once

#include <cstdint>

class CActiveView;

// For a hidden store view: opens a report window for its list and moves the rows into it. For
// a window's view: with activate, only brings the window forward; otherwise (the window
// closes) moves the rows back into the store view of its kind and destroys the window.
void TransferReportItems(CActiveView* view, bool activate);

// Rows of the Exceptions list whose record flags share a bit with the low byte of mask; when
// there are any, the Exceptions window is opened or brought forward.
int CountExceptions(uint32_t mask);

struct BackupRecord;

// Opens the Backed up files window (made and named when there is none) and shows the folder
// (none: the top level) with the names-only flag and sort key. Nothing while an operation runs,
// a sequence is active or the engine is Logging or Stopped.
void OpenBackedUpFilesView(const BackupRecord* folder, bool namesOnly, int sortKey);
// Opens the Similar name search results window (made and named when there is none, full paths)
// and looks for the names like the record's. Blocked as above.
void OpenSimilarNamesView(const BackupRecord* record);

// Opens or activates the Current activity (kind 0) or Exceptions (kind 1) window; when no report
// window was open before and [UISettings] MDIChildMaximized is set, that window is maximized.
void OpenStoredListWindow(int kind);

// What the report windows do when they are asked to show a folder's rows or the names like a
// record's (the listing itself comes with the report windows' browsing).
void ShowFolderInView(CActiveView* view, const BackupRecord* folder, bool namesOnly, int sortKey);
void ShowSimilarFilesInView(CActiveView* view, const BackupRecord* record);
