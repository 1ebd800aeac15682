// The compiled resources of Tessarom.exe, read back through the Win32 loaders: every text the
// program's messages, windows and menus show, every menu in order, the accelerator keys, the
// toolbar's layout against its bitmap, and the icons and bitmaps the windows draw.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ResourceReading.h"

namespace {

using resourcetest::Text;

struct FixedText {
    UINT id;
    const char* text;
};

// Texts used exactly as the program's description gives them (typos included).
const FixedText kFixedTexts[] = {
    {5001,
     "Unable to communicate with the kernel mode driver. Check that Tessarom is correctly "
     "installed.\n\nIf this error persists reinstall Tessarom."},
    {5002,
     "Unable to start Setup Wizard. Check that Tessarom is correctly installed.\n\nIf this "
     "error persists reinstall Tessarom."},
    {5003, "Unable to initialize Tessarom. Tessarom is not active."},
    {5004, "Unable to read the backup database. Tessarom is not active."},
    {5005, "Unable to start the process 'Backup all files'. Close all applications and try again."},
    {5006,
     "Unable to start the process 'Read dir contents'. Close all applications and try again."},
    {5007,
     "Unable to start the process 'Validate database consistency'. Close all applications "
     "and try again."},
    {5008,
     "Unable to start the process 'Compact backup database'. Close all applications and try "
     "again."},
    {5009,
     "Unable to start the process 'Check file locations'. Close all applications and try "
     "again."},
    {5010,
     "Unable to start the process 'Find similar files'. Close all applications and try "
     "again."},
    {5011,
     "Unable to start the process 'Delete old versions'. Close all applications and try "
     "again."},
    {5012, "Unable to start the process 'Delete file(s)'. Close all applications and try again."},
    {5013, "Unable to start the process 'Restore file(s)'. Close all applications and try again."},
    {5014, "Unable to start the process 'Move file(s)'. Close all applications and try again."},
    {5015,
     "There is not enough memory to complete an operation.\n\nClose all applications and try "
     "again."},
    {5016, "Unable to read the file\n\n%1"},
    {5017, "Unable to write the file\n\n%1"},
    {5018,
     "There is no free disk space in the backup storage or the backup storage reaches its "
     "maximum allowed size. There are no old versions of files to be deleted. Make "
     "additional space available on the backup drive by either deleting unnecessary files or "
     "remove unnecesary files from the backup archive."},
    {5019,
     "You should enter fully qualified path for a new location. It should begin with drive "
     "letter (\"D:\" for example) or with server and share name (\"\\\\SERVER\\SHARE\" for "
     "example). It can not contain . and .. directory aliases. You should always specify the "
     "filename for files at the new location."},
    {5020,
     "Unable to start the process 'Changing backup storage parameters'. Close all "
     "applications and try again."},
    {5021, "Can not print because the printer is unable to do the necessary raster operations"},
    {5022, "Unable to create main window for command line restore"},
    {5023,
     "Unable to start the process 'Clear all activity'. Close all applications and try "
     "again."},
    {5024, "Unable to start the process 'Scan tree'. Close all applications and try again."},
    {5025,
     "Unable to start the process 'Scan tree contents'. Close all applications and try "
     "again."},
    {5026,
     "Unable to start the process 'Toggle item state'. Close all applications and try again."},
    {5027,
     "Unable to start the process 'Restore selected files'. Close all applications and try "
     "again."},
    {5028, "Unable to start the process 'Version check'. Close all applications and try again."},
    {5029,
     "Unable to start the process 'Calculating the number of selected files'. Close all "
     "applications and try again."},
    {5030, "Unable to start the process 'Find next item'. Close all applications and try again."},
    {5031,
     "Unable to start the process 'Backup a lot of files'. Close all applications and try "
     "again."},
    {5032, "Unable to start the process 'Rebuild database'. Close all applications and try again."},
    {5033,
     "The backup database has been changed by another user or the backup media has been "
     "changed at\n\n%1\n\nTessarom has switched to Logging mode and maintains a list of "
     "files to backup. If you want to use the new backup database select Resume from "
     "right-click menu of Tessarom tray icon or from File menu of main Tessarom window."},
    {5034,
     "Backup database is corrupted at\n\n%1\n\nNow Tessarom switches to logging mode. To "
     "continue using Tessarom you have to specify another backup location in Setup Wizard or "
     "recreate Database.dat file at the same location and select Rebuild database under "
     "Backup menu."},
    {5035, "Compressed file is damaged at\n\n%1"},
    {5036,
     "The estimated compressed size of selected files is greater than the amount of free "
     "space available at the backup storage.\n\nDo you want to continue?"},
    {7001, "Are you sure you want to delete the file:\n\n%1\n\nfrom the backup storage?"},
    {7002,
     "Are you sure you want to delete old versions for the file:\n\n%1\n\nThe latest version "
     "of this file will not be deleted."},
    {7003, "Are you sure you want to restore the file:\n\n%1\n\nfrom the backup storage?"},
    {7004,
     "It's highly recommended before restoring file(s) from the backup storage to do the "
     "following:\n\n1. Close all your applications.\n2. Backup all files to be backed "
     "up.\n3. Validate the consistency of the backup database.\n4. Check the original "
     "location of file(s).\n\nDo you want to perform all these checks right now?"},
    {7007, "Are you sure you want to restore all selected files from the backup storage?"},
    {7008,
     "It's highly recommended before moving or renaming file(s) in the backup storage to do "
     "the following:\n\n1. Close all your applications.\n2. Backup all files to be backed "
     "up.\n3. Validate the consistency of the backup database.\n\nDo you want to perform all "
     "these checks right now?"},
    {7009,
     "Are you sure you want to move the file:\n\n%1\n\nto\n\n%2\n\nin the backup storage? If "
     "a file at the new location already exists, only newer versions will be stored."},
    {7010, "Are you sure you want to delete all selected files from the backup storage?"},
    {7011,
     "Are you sure you want to delete old versions for all selected files? If you proceed, "
     "the newest version of each file will still be kept."},
    {7012,
     "There is no free disk space in the backup storage device or the amount of free space "
     "has reached its limit.\n\nDo you want to delete old versions (and keep the most recent "
     "copy) in the backup to make room to continue?"},
    {7015,
     "You changed the compression level. All new files will be compressed using this new "
     "setting.\n\nDo you want to update all files in backup to match the new setting?"},
    {7016,
     "You have changed the location of the backup storage. Do you want to move your current "
     "backup storage to the new location?\n\nIf you want to open a new backup storage "
     "located the the new location press No. In this case you MUST supply all parameters of "
     "the new backup storage. If the parameters do not match the new storage, you may loose "
     "some of your existing backup files."},
    {7018,
     "Are you sure you want to delete from the backup storage all files that no longer have "
     "a matching original file (i.e. the file was deleted, but Tessarom still has a copy)?"},
    {7019, "Comparison operation completed. Mismatches not found."},
    {7020,
     "Comparison complete. Mismatches found.\n\nPlease review all errors and delete "
     "unnecessary file(s)."},
    {7021,
     "Database validation complete. Please review all errors and delete unnecessary file(s)."},
    {7022, "Database validation complete. No errors found."},
    {7023,
     "The backup storage has reached its maximum allowed size.\n\nDo you want to delete old "
     "versions (always keeping the lastest version) to make more space?"},
    {7024,
     "One or more files are in backup which no longer have a related original file. This can "
     "occur if a directory was renamed or disk letter was changed. It's highly recommended "
     "to revise all such files before restoring them to its original location.\n\nAre you "
     "sure you want to continue?"},
    {7025,
     "There are corrupted file(s) in the backup storage. It's highly recommended to review "
     "all errors before applying operations to the storage. There is no guarantee that the "
     "backup and restore processes will work correctly with erroneous files.\n\nAre you sure "
     "you want to continue?"},
    {7026, "Are you sure you want to restore the latest version for all remaining files?"},
    {7027,
     "You've selected \"Rebuild database\" menu item.\n\nThis function rebuilds your backup "
     "database file according to files stored in the backup storage. During this operation "
     "some information about your backup storage will be lost. If you do not experience "
     "problems with your backup storage it's highly recommended not to rebuild the backup "
     "database.\n\nIf you really wants to rebuild the backup database make sure that the "
     "following parameters are correctly set in Setup Wizard:\n\n1. Number of versions to "
     "save\n2. Compression\n\nAre you sure you want to rebuild the backup database now?"},
    {7028, "Old format database detected.  Do you want to convert it to the new format?"},
    {10001, "Current activity"},
    {10002, "Exceptions"},
    {10003, "Backed up files"},
    {10004, "Similar name search results"},
    {10051, "Tessarom"},
    {10052, "Backup Wizard"},
    {10053, "Restore Wizard"},
    {10054, "Select destination folder for restore:"},
    {10056, "Tessarom: Suspended"},
    {10057, "Tessarom: Active"},
    {10058, "Tessarom: Writing"},
    {10059, "Tessarom: Logging"},
    {10060, "Tessarom: No media"},
    {10101, "T"},
    {10102, "File name"},
    {10103, "Last backup time"},
    {10104, "Rev"},
    {10105, "Size"},
    {10106, "C"},
    {10108, "State"},
    {10109, "File name"},
    {10110, "Last backup time"},
    {10111, "Versions"},
    {10112, "Size"},
    {10113, "Compressed"},
    {10115, "State"},
    {10201, "Backed up"},
    {10202, "Not backed up yet"},
    {10203, "Corrupted"},
    {10204, "Original deleted"},
    {10205, "Directory"},
    {10206, "Compressed"},
    {10208, "Original does not match"},
    {10209, "Backup deferred"},
    {15001, "%luM (%luK)"},
    {15002, "%luM"},
    {15003, "%lu"},
    {15004, "Not limited"},
    {15005, "%d-%b-%Y, %a %H:%M:%S"},
    {15006, "%lu"},
    {15007, "%luK (%lu bytes)"},
    {15008, "%lu"},
    {15009, "Unavailable"},
    {15012, "All files (*.*)|*.*||"},
    {15016, "%d"},
    {15017, "Page %u of %u"},
    {15018, "%lu"},
    {15019, "All files"},
    {15020, "Original directory"},
    {15023, "%lu.%luM"},
    {15024, "%d"},
    {15025, "%lu%%"},
    {15026, "Latest version"},
    {15027, "User defined version"},
    {15030, "%d"},
    {20001, "Used: 9999.9M"},
    {20002, "Free: 9999.9M"},
    {20003, "#Looking for similar files - 100%, 999 of 999#"},
    {20004, "#Abort"},
    {20041, "Used: %lu.%luM"},
    {20042, "Free: %lu.%luM"},
    {20050, "Nothing in progress"},
    {20051, "Reading database - %lu%%"},
    {20052, "Validating consistency - %lu%%"},
    {20053, "Moving - %lu%%, %lu of %lu"},
    {20054, "Deleting - %lu%%, %lu of %lu"},
    {20055, "Restoring - %lu%%, %lu of %lu"},
    {20056, "Scanning folders - %lu%%"},
    {20057, "Compacting database - %lu%%"},
    {20058, "Compacting - %lu%%, %lu of %lu"},
    {20059, "Looking for similar files - %lu%%"},
    {20060, "Changing parameters - %lu%%"},
    {20061, "Backing up files - %lu%%"},
    {20062, "Comparing files - %lu%%, %lu of %lu"},
    {20063, "Restoring all files - %lu%%"},
    {20064, "Comparing all files - %lu%%"},
    {20065, "Deleting files - %lu%%"},
    {20066, "Clearing activity - %lu%%, %lu of %lu"},
    {20067, "Restoring selected files - %lu%%"},
    {20068, "Clearing all activity - %lu%%"},
    {20069, "Rebuilding database - %lu%%"},
    {20070, "Backing up files - %lu%%"},
    {20091, "Abort"},
    {32771, "Activate the main window of Tessarom"},
    {32772, "Launch Setup Wizard to change options or backup location"},
    {32773, "Display the backup storage summary report\nSummary report (Alt + I)"},
    {32774, "Show files that are in the backup archive\nBacked up files (F3)"},
    {32775, "Validate the consistency of the backup storage"},
    {32776, "Compacts the backup database"},
    {32777, "Backup all pending files now\nBackup all pending files (F2)"},
    {32778, "Toggle expanded files view\nExpanded view (Alt + F3)"},
    {32779, "Compare backed up file(s) to the original one\nCompare (F4)"},
    {32780, "Restore the latest revision of selected file(s)\nRestore (F9)"},
    {32781, "Relocate file(s) to a new location or rename it\nMove or rename (F6)"},
    {32783, "Delete selected file(s) from the backup storage\nDelete (F8)"},
    {32784, "Delete old versions of selected file(s)\nDelete old versions (Alt + F8)"},
    {32787, "Browse the parent directory\nBack (Backspace)"},
    {32788, "Show file backup information\nFile properties (Enter)"},
    {32789, "Display files in a folder\nOpen folder (Enter)"},
    {32793, "Check the presence of the original file"},
    {32794, "Restore the latest version of the file from the backup archive"},
    {32795, "Move file to a new location or rename it"},
    {32797, "Delete file from the backup storage"},
    {32798, "Delete in-between versions of the file"},
    {32799, "Restore selected version of the file"},
    {32800, "Show similar file(s) for a file in the backup archive\nSimilar name search"},
    {32801, "Show similar file(s) for the file in the backup archive"},
    {32802, "Select all files in the current window"},
    {32805, "Refresh the current window\nRefresh (F5)"},
    {32806, "Show all backed up files"},
    {32807, "Show error report"},
    {32808, "Show current backup activity"},
    {32809, "Delete the backup copy of files when no original exists"},
    {32810, "Launch Restore Wizard to guide you through the restore process\nRestore Wizard"},
    {32811, "Restore old revision of a selected file"},
    {32812, "Close Tessarom"},
    {32813, "Open the original file with the associated application"},
    {32814, "Open the original file with the associated application"},
    {32819, "Stop tracking file changes"},
    {32820, "Close backup storage but maintain a list of files to backup"},
    {32821, "Close backup storage and stop tracking file changes"},
    {32822, "Restore normal backup operations"},
    {32833, "Launch Backup Wizard to guide you through the backup process\nBackup Wizard"},
    {32836, "Backup these files right now"},
    {32838, "Backup this file right now"},
    {32840, "Remove all files from the current activity window"},
    {32843, "Toggles the showing of StartWizard at startup"},
    {32844, "Clear selected activity item(s)"},
    {32846, "Rebuilds the backup database"},
    {57604, "Save current window as a text file\nSave as text (Ctrl + S)"},
    {57607, "Print the active window\nPrint (Ctrl + P)"},
    {61316,
     "Backup Wizard is ready to scan your selected list.\n\nPress \"Start\" to begin "
     "scanning."},
    {61317,
     "Backup Wizard is scanning your selected list for file matches.\n\nPress \"Stop\" to "
     "end scanning."},
    {61319, "&Start"},
    {61320, "&Stop"},
    {61321, "Location"},
    {61322, "explorer.exe"},
    {61323, "Location"},
    {61324, "Files"},
    {61325, "Size"},
    {61326, "Comp"},
    {61327,
     "Some files were skipped because either they were excluded by include/exclude lists or "
     "they can't be backed up at all. You can modify include/exclude lists in Setup Wizard "
     "or turn them off in the first page of Backup Wizard.\n\nBackup Wizard will not backup "
     "files stored in its own backup directory, nor will it backup the current Windows "
     "registry. This is done to protect the Windows environment."},
    {61328,
     "Some files were skipped because they can't be backed up at all.\n\nBackup Wizard will "
     "not backup files stored in its own backup directory, nor will it backup the current "
     "Windows registry. This is done to protect the Windows environment."},
    {61350, "Version"},
    {61351, "Time"},
    {61352, "Size"},
    {61370, "This selection is unavailable now"},
};

TEST(ResourceStrings, EveryFixedTextIsVerbatim) {
    for (const FixedText& t : kFixedTexts) {
        EXPECT_EQ(Text(t.id), t.text) << "string " << t.id;
    }
}

TEST(ResourceStrings, ExportTotalsLayOutAsTheExportFileWants) {
    char line[256];
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_FILES).c_str(), 12ul);
    EXPECT_STREQ(line, "\"Total files:\", 12");
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_SIZE).c_str(), 0ul, 0ul);
    EXPECT_STREQ(line, "\"Total size:\", 0,\"M\", 0,\"K\"");
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_SIZE).c_str(), 3ul, 2560ul);
    EXPECT_STREQ(line, "\"Total size:\", 3,\"M\", 2560,\"K\"");
}

TEST(ResourceStrings, RestoreQuestionsOfTheFiveButtonDialogExist) {
    // The dialog shows the path in a control of its own, so the question carries no "%1".
    for (UINT id : {IDS_ASK_ORIGINAL_MISSING, IDS_ASK_RESTORE_OVER_NEWER}) {
        EXPECT_FALSE(Text(id).empty()) << id;
        EXPECT_EQ(Text(id).find("%1"), std::string::npos) << id;
    }
}

}  // namespace
