// The Restore Wizard's decisions as plain functions: the answers the sheet keeps, where Back and
// Next lead from each page, the order of the tree's top level, the check image of a selection
// state, where a list row's check box lies, the version walk's percentage and the check of the
// destination folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct BackupRecord;

// The user's answers, each set by the pages as the wizard goes on.
struct RestoreWizardFields {
    int AllFiles = 1;          // 1 all backed-up files; 0 the selected items
    int VersionsDiffer = 0;    // 1 when a selected file has two or more versions
    int OriginalLocation = 1;  // 1 every file to its place; 0 into Destination
    std::string Destination;   // ANSI folder, "\" at the end when not empty
    int LatestVersion = 1;     // 1 latest versions; 0 versions picked file by file
    DWORD SelectedCount = 0;   // selected files when the selection page was left
};

// Where Back leads from a page (a dialog id; 0 the sheet's neighbour).
LRESULT RestoreWizardBackTarget(UINT page, const RestoreWizardFields& fields);
// Where Next leads from a page, with the fields that its choice sets; -1 stays. choice: the
// radio index on 141 and 156; on 157 1 when the walk may end (no file left, or OK to the
// question), else 0; not used on the other pages.
LRESULT RestoreWizardNextTarget(UINT page, RestoreWizardFields& fields, int choice);

// Order of two top-level tree records: drive paths before network paths ("\" first), each group
// by case-insensitive path; 0 when either is none.
int CompareTreeRoots(const BackupRecord* a, const BackupRecord* b);
// Check image of a selection state: 2 selected, 3 partly selected, 1 neither.
int StateImageFromFlags(uint16_t flags);

// The check box of a list row: row bounds, width of column 0, sizes of a small icon and of a
// check image.
RECT ListCheckBoxRect(const RECT& row, int column0Width, SIZE smallIcon, SIZE checkImage);

// The version walk's percentage of files passed, rounded: ((total - left) x 100 + total / 2) /
// total; 0 for no files.
DWORD VersionWalkPercent(DWORD total, DWORD left);


// The location page's choice on leaving it: radio 0 the original places, 1 the folder text.
// False (the page stays) for another folder that is empty, or longer than 259 characters once
// it ends with "\".
bool ApplyLocationChoice(int radio, const std::string& folder, RestoreWizardFields& fields);
