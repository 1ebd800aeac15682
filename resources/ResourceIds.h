// Numeric ids of the main program's resources: menus, accelerator tables, the toolbar, icons,
// bitmaps, commands and the string table. Shared by Tessarom.rc and the C++ code, so it holds
// plain #defines only (the resource compiler reads it too).
//
// A command's string has the same id as the command: its status-bar prompt, then after "\n"
// the toolbar tooltip where the command has a button.
#pragma once

// ---------------------------------------------------------------------------------------------
// Resources addressed by number (one id can name several resource types)
// ---------------------------------------------------------------------------------------------

// Main frame: menu, accelerators, program icon, toolbar (BITMAP and RCDATA), frame title string.
#define IDR_MAINFRAME 128
// Report windows' document template: menu, accelerators, child icon, document string.
#define IDR_REPORTTYPE 129
// Popup menus; each resource holds one popup that is tracked.
#define IDR_TRAY_MENU 134
#define IDR_CONTEXT_FILE 136        // one file selected
#define IDR_ACTIONS_MENU 137        // the file-properties dialog's Actions button
#define IDR_CONTEXT_FOLDER 138      // one folder selected
#define IDR_CONTEXT_SELECTION 139   // several rows or none selected

// Program icon (also shown by the dialogs as "#128").
#define IDI_TESSAROM 128
// Icon of a report window's frame.
#define IDI_REPORT_WINDOW 129
// Tray icons, one per engine state 0 to 4.
#define IDI_STATE_SUSPENDED 163
#define IDI_STATE_ACTIVE 164
#define IDI_STATE_WRITING 165
#define IDI_STATE_LOGGING 166
#define IDI_STATE_STOPPED 167
#define IDI_STATE_FIRST IDI_STATE_SUSPENDED

// Bitmaps.
#define IDB_TOOLBAR 128             // toolbar strip, one 16 x 15 image per button
#define IDB_HEADER_COMPRESSED 131   // list header of the "C" column
#define IDB_SMALL_ICONS 133         // 16-pixel-wide images, white is the mask colour
#define IDB_HEADER_TYPE 148         // list header of the "T" column
#define IDB_SPLASH 158              // start-up splash picture
#define IDB_CHECK_STATES 159        // Backup Wizard result list: unchecked, checked (16 x 16, mask pure red)
#define IDB_TREE_STATES 165         // Restore Wizard: unused, not selected, selected, partly (16 x 16, mask pure red)
#define IDB_RESTORE_WIZARD 167      // Restore Wizard side picture, 160 x 320
#define IDB_BACKUP_WIZARD 168       // Backup Wizard side picture, 160 x 320
#define IDB_VERSION_IMAGES 169      // version list: older version, latest version (16 x 16, mask pure red)

// Images of the small-icon strip (bitmap 133).
#define SMALL_ICON_NOT_COMPRESSED 0
#define SMALL_ICON_COMPRESSED 1
#define SMALL_ICON_WIDTH 16

// Toolbar geometry: each button image is 16 x 15 pixels; RCDATA 128 holds a WORD count and
// then that many command ids, 0 being a separator.
#define TOOLBAR_BUTTON_WIDTH 16
#define TOOLBAR_BUTTON_HEIGHT 15

#ifndef RC_INVOKED
// The start wizard's skin: two bitmaps addressed by name.
#define SKIN_PANEL_BITMAP "Panel"
#define SKIN_CONTENT_BITMAP "CONTENT"
#endif

// ---------------------------------------------------------------------------------------------
// Commands of the main frame and the tray menu
// ---------------------------------------------------------------------------------------------
#define ID_OPEN_TESSAROM 32771
#define ID_SETUP_WIZARD 32772
#define ID_SUMMARY 32773
#define ID_BACKED_UP_FILES 32774            // top level, one folder level (F3)
#define ID_VALIDATE 32775
#define ID_COMPACT 32776
#define ID_BACKUP_ALL_PENDING 32777
#define ID_REPORT_BACKED_UP_FILES 32806     // View > Reports: the whole tree
#define ID_REPORT_EXCEPTIONS 32807
#define ID_CURRENT_ACTIVITY 32808
#define ID_DELETE_IF_ORIGINAL_DELETED 32809
#define ID_RESTORE_WIZARD 32810
#define ID_CLOSE_TESSAROM 32812
#define ID_STATE_SUSPEND 32819
#define ID_STATE_LOGGING_ONLY 32820
#define ID_STATE_STOP 32821
#define ID_STATE_RESUME 32822
#define ID_BACKUP_WIZARD 32833
#define ID_WIZARD_AT_START 32843
#define ID_REBUILD_DATABASE 32846

// ---------------------------------------------------------------------------------------------
// Commands of the report windows (their menu, context menus and keys)
// ---------------------------------------------------------------------------------------------
#define ID_EXPANDED_VIEW 32778
#define ID_COMPARE 32779
#define ID_RESTORE_LATEST_REVISION 32780
#define ID_MOVE_OR_RENAME 32781
#define ID_DELETE_SELECTED 32783
#define ID_DELETE_OLD_REVISIONS 32784
#define ID_BACK 32787
#define ID_FILE_PROPERTIES 32788
#define ID_OPEN_FOLDER 32789
#define ID_SIMILAR_NAME_SEARCH 32800
#define ID_SELECT_ALL 32802
#define ID_CONTEXT_MENU 32804
#define ID_REFRESH 32805
#define ID_RESTORE_OLD_REVISION 32811
#define ID_OPEN_ORIGINAL 32813
#define ID_BACKUP_SELECTED 32836
#define ID_CLEAR_ALL_ACTIVITY 32840
#define ID_CLEAR_SELECTED_ACTIVITY 32844

// Commands of the file-properties dialog's Actions menu (menu 137); they act on the dialog's
// record. Its "Backup all pending files" item is ID_BACKUP_ALL_PENDING.
#define ID_ITEM_BACKUP_THIS_FILE 32838
#define ID_ITEM_OPEN_ORIGINAL 32814
#define ID_ITEM_COMPARE 32793
#define ID_ITEM_SIMILAR_NAME_SEARCH 32801
#define ID_ITEM_RESTORE_LATEST 32794
#define ID_ITEM_RESTORE_SELECTED_VERSION 32799
#define ID_ITEM_MOVE_OR_RENAME 32795
#define ID_ITEM_DELETE 32797
#define ID_ITEM_DELETE_OLD_REVISIONS 32798

// ---------------------------------------------------------------------------------------------
// Commands with the framework's standard numbers
// ---------------------------------------------------------------------------------------------
#define ID_NEW_REPORT_WINDOW 57600
#define ID_SAVE_AS_TEXT 57604
#define ID_PRINT_SETUP 57606
#define ID_PRINT 57607
// The report windows' "&Window" menu, which also lists the open report windows.
#define ID_WINDOW_ARRANGE_ICONS 57649
#define ID_WINDOW_CASCADE 57650
#define ID_WINDOW_TILE 57651
#define ID_ABOUT_TESSAROM 57664
#define ID_EXIT_TESSAROM 57665
#define ID_HELP_CONTENTS 57670              // also every dialog's "&Help" button
#define ID_TOGGLE_TOOLBAR 59392             // also the toolbar's window id
#define ID_TOGGLE_STATUS_BAR 59393          // also the status bar's window id

// ---------------------------------------------------------------------------------------------
// Strings
// ---------------------------------------------------------------------------------------------

// Status-bar message pane when no command is selected.
#define IDS_READY 57345

// Error boxes (stop icon, OK); "%1" is replaced by a path. The start-up ones double as the exit
// codes of a command-line restore.
#define IDS_ERR_DRIVER 5001
#define IDS_ERR_SETUP_WIZARD 5002
#define IDS_ERR_INITIALIZE 5003
#define IDS_ERR_READ_DATABASE_REQUEST 5004
#define IDS_ERR_START_BACKUP_ALL 5005
#define IDS_ERR_START_READ_DIR 5006
#define IDS_ERR_START_VALIDATE 5007
#define IDS_ERR_START_COMPACT 5008
#define IDS_ERR_START_CHECK_LOCATIONS 5009
#define IDS_ERR_START_FIND_SIMILAR 5010
#define IDS_ERR_START_DELETE_OLD_VERSIONS 5011
#define IDS_ERR_START_DELETE 5012
#define IDS_ERR_START_RESTORE 5013
#define IDS_ERR_START_MOVE 5014
#define IDS_ERR_OUT_OF_MEMORY 5015
#define IDS_ERR_READ_FILE 5016
#define IDS_ERR_WRITE_FILE 5017
#define IDS_ERR_NOTHING_TO_DELETE 5018
#define IDS_ERR_BAD_NEW_LOCATION 5019
#define IDS_ERR_START_CHANGE_PARAMETERS 5020
#define IDS_ERR_PRINTER_RASTER 5021
#define IDS_ERR_COMMAND_LINE_WINDOW 5022
#define IDS_ERR_START_CLEAR_ACTIVITY 5023
#define IDS_ERR_START_SCAN_TREE 5024
#define IDS_ERR_START_SCAN_TREE_CONTENTS 5025
#define IDS_ERR_START_TOGGLE_ITEM 5026
#define IDS_ERR_START_RESTORE_SELECTED 5027
#define IDS_ERR_START_VERSION_CHECK 5028
#define IDS_ERR_START_COUNT_SELECTED 5029
#define IDS_ERR_START_FIND_NEXT 5030
#define IDS_ERR_START_BACKUP_FILES 5031
#define IDS_ERR_START_REBUILD 5032
#define IDS_ERR_STORAGE_CHANGED 5033
#define IDS_ERR_DATABASE_CORRUPTED 5034
#define IDS_ERR_COMPRESSED_DAMAGED 5035
#define IDS_ASK_ESTIMATE_OVER_SPACE 5036    // question box of the Backup Wizard

// Questions (Yes and No), offers (information icon, Yes and No) and notices (information, OK).
#define IDS_ASK_DELETE_FILE 7001
#define IDS_ASK_DELETE_OLD_VERSIONS_FILE 7002
#define IDS_ASK_RESTORE_FILE 7003
#define IDS_OFFER_RESTORE_CHECKS 7004
#define IDS_ASK_ORIGINAL_MISSING 7005       // five-button restore question, with the path below it
#define IDS_ASK_RESTORE_OVER_NEWER 7006     // five-button restore question, with the path below it
#define IDS_ASK_RESTORE_SELECTED 7007
#define IDS_OFFER_MOVE_CHECKS 7008
#define IDS_ASK_MOVE_FILE 7009
#define IDS_ASK_DELETE_SELECTED 7010
#define IDS_ASK_DELETE_OLD_VERSIONS_SELECTED 7011
#define IDS_ASK_FREE_SPACE_LIMIT 7012
#define IDS_ASK_RECOMPRESS 7015
#define IDS_ASK_MOVE_STORAGE 7016
#define IDS_ASK_DELETE_ORPHANS 7018
#define IDS_NOTE_COMPARE_NO_MISMATCH 7019
#define IDS_NOTE_COMPARE_MISMATCH 7020
#define IDS_NOTE_VALIDATE_ERRORS 7021
#define IDS_NOTE_VALIDATE_OK 7022
#define IDS_ASK_MAX_SIZE_REACHED 7023
#define IDS_ASK_CONTINUE_ORPHANS 7024
#define IDS_ASK_CONTINUE_CORRUPTED 7025
#define IDS_ASK_LATEST_FOR_REMAINING 7026   // OK and Cancel
#define IDS_ASK_REBUILD 7027
#define IDS_ASK_CONVERT_DATABASE 7028

// Report window titles (list kinds 0 to 3).
#define IDS_TITLE_CURRENT_ACTIVITY 10001
#define IDS_TITLE_EXCEPTIONS 10002
#define IDS_TITLE_BACKED_UP_FILES 10003
#define IDS_TITLE_SIMILAR_NAMES 10004
#define IDS_TOOLBAR_TITLE 10051
#define IDS_BACKUP_WIZARD_CAPTION 10052
#define IDS_RESTORE_WIZARD_CAPTION 10053
#define IDS_BROWSE_RESTORE_FOLDER 10054
// Tray tooltips, one per engine state 0 to 4.
#define IDS_TRAY_SUSPENDED 10056
#define IDS_TRAY_ACTIVE 10057
#define IDS_TRAY_WRITING 10058
#define IDS_TRAY_LOGGING 10059
#define IDS_TRAY_STOPPED 10060
#define IDS_TRAY_FIRST IDS_TRAY_SUSPENDED

// Report list column headers (columns 0 to 6; 0 and 5 show bitmaps).
#define IDS_COLUMN_TYPE 10101
#define IDS_COLUMN_FILE_NAME 10102
#define IDS_COLUMN_LAST_BACKUP 10103
#define IDS_COLUMN_REV 10104
#define IDS_COLUMN_SIZE 10105
#define IDS_COLUMN_COMPRESSED 10106
#define IDS_COLUMN_STATE 10108
// "Save as text" column headers.
#define IDS_EXPORT_FILE_NAME 10109
#define IDS_EXPORT_LAST_BACKUP 10110
#define IDS_EXPORT_VERSIONS 10111
#define IDS_EXPORT_SIZE 10112
#define IDS_EXPORT_COMPRESSED 10113
#define IDS_EXPORT_STATE 10115

// Record state texts.
#define IDS_STATE_BACKED_UP 10201
#define IDS_STATE_NOT_BACKED_UP 10202
#define IDS_STATE_CORRUPTED 10203
#define IDS_STATE_ORIGINAL_DELETED 10204
#define IDS_STATE_DIRECTORY 10205
#define IDS_STATE_COMPRESSED 10206
#define IDS_STATE_NOT_MATCHING 10208
#define IDS_STATE_DEFERRED 10209

// Formats and small texts of the dialogs, the export and the printout.
#define IDS_FMT_MB_AND_KB 15001             // "%luM (%luK)"
#define IDS_FMT_MB 15002                    // "%luM"
#define IDS_FMT_COUNT 15003                 // "%lu"
#define IDS_NOT_LIMITED 15004
#define IDS_FMT_DATE_TIME 15005             // strftime format of backup and version times
#define IDS_FMT_VERSION_COUNT 15006         // "%lu"
#define IDS_FMT_KB_AND_BYTES 15007          // "%luK (%lu bytes)"
#define IDS_FMT_VERSION_NUMBER 15008        // "%lu"
#define IDS_UNAVAILABLE 15009
#define IDS_FMT_EXPORT_TOTAL_SIZE 15010     // MB then KB, both unsigned long
#define IDS_FMT_EXPORT_TOTAL_FILES 15011    // row count, unsigned long
#define IDS_SAVE_AS_FILTER 15012
#define IDS_FMT_PENDING_COUNT 15016         // "%d"
#define IDS_FMT_PAGE 15017                  // "Page %u of %u"
#define IDS_FMT_FOLDER_COUNT 15018          // "%lu"
#define IDS_ALL_FILES 15019
#define IDS_ORIGINAL_DIRECTORY 15020
#define IDS_FMT_MEGABYTES 15023             // "%lu.%luM"
#define IDS_FMT_SETUP_DETECTION 15024       // "%d"
#define IDS_FMT_PERCENT 15025               // "%lu%%"
#define IDS_LATEST_VERSION 15026
#define IDS_USER_DEFINED_VERSION 15027
#define IDS_FMT_SHOW_READ_ERRORS 15030      // "%d"

// Status bar: pane ids with their sizing texts, the storage panes' formats, progress texts.
#define IDS_INDICATOR_USED 20001
#define IDS_INDICATOR_FREE 20002
#define IDS_INDICATOR_PROGRESS 20003
#define IDS_INDICATOR_ABORT 20004
#define IDS_FMT_USED 20041
#define IDS_FMT_FREE 20042
#define IDS_PROGRESS_IDLE 20050             // "Nothing in progress", also operation kind 12
#define IDS_PROGRESS_FIRST 20051            // operation kinds 0 to 11: 20051 + kind
#define IDS_PROGRESS_READ_DATABASE 20051
#define IDS_PROGRESS_VALIDATE 20052
#define IDS_PROGRESS_MOVE 20053
#define IDS_PROGRESS_DELETE 20054
#define IDS_PROGRESS_RESTORE 20055
#define IDS_PROGRESS_READ_FOLDER 20056
#define IDS_PROGRESS_COMPACT 20057
#define IDS_PROGRESS_DELETE_OLD_VERSIONS 20058
#define IDS_PROGRESS_FIND_SIMILAR 20059
#define IDS_PROGRESS_CHANGE_PARAMETERS 20060
#define IDS_PROGRESS_BACKUP_ALL 20061
#define IDS_PROGRESS_COMPARE 20062
#define IDS_PROGRESS_RESTORE_ALL 20063
#define IDS_PROGRESS_COMPARE_ALL 20064
#define IDS_PROGRESS_DELETE_ALL 20065
#define IDS_PROGRESS_CLEAR_ACTIVITY 20066
#define IDS_PROGRESS_RESTORE_SELECTED 20067
#define IDS_PROGRESS_CLEAR_ALL_ACTIVITY 20068
#define IDS_PROGRESS_REBUILD 20069
#define IDS_PROGRESS_AUTO_BACKUP 20070
#define IDS_ABORT_CAPTION 20091

// Backup Wizard and Restore Wizard texts.
#define IDS_SCAN_READY 61316
#define IDS_SCAN_RUNNING 61317
#define IDS_SCAN_START 61319
#define IDS_SCAN_STOP 61320
#define IDS_LOCATION_COLUMN 61321
#define IDS_EXPLORER_PROGRAM 61322
#define IDS_RESULT_LOCATION 61323
#define IDS_RESULT_FILES 61324
#define IDS_RESULT_SIZE 61325
#define IDS_RESULT_COMP 61326
#define IDS_SKIPPED_WITH_LISTS 61327
#define IDS_SKIPPED_WITHOUT_LISTS 61328
#define IDS_VERSION_COLUMN 61350
#define IDS_TIME_COLUMN 61351
#define IDS_SIZE_COLUMN 61352
#define IDS_SELECTION_UNAVAILABLE 61370     // start wizard
