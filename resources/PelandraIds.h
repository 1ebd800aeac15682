// Numeric ids of the setup wizard Pelandra's resources. Shared by Pelandra.rc and the C++ code,
// so it holds plain #defines only (the resource compiler reads it too).
#pragma once

// Captions of Pelandra's message boxes.
#define IDS_CAPTION_ERROR 104
#define IDS_CAPTION_WIZARD 105
#define IDS_CAPTION_WARNING 106

// Message texts.
#define IDS_NO_MEMORY 123
#define IDS_ASK_CLEAR_CONFIG 127
#define IDS_ERR_VWIN32 128
#define IDS_WARN_CHECK_ARCHIVE 129
#define IDS_WARN_USER_ID 130
#define IDS_ASK_OTHER_ARCHIVE 131     // "%s": the recorded owner
#define IDS_ERR_OTHER_ARCHIVE 132     // "%s": the recorded owner, the archive may not be taken
#define IDS_ASK_UNKNOWN_ARCHIVE 133
#define IDS_ERR_UNKNOWN_ARCHIVE 134

// Units after a drive's free space.
#define IDS_UNIT_MB 150
#define IDS_UNIT_KB 151
#define IDS_UNIT_BYTES 152

// The content of README.TXT in a backup location.
#define IDS_README_TEXT 174

// Category tables: name of category n at FIRST + n - 1, include name i, description and pattern
// of known pattern n, member m (from 0) of category n at FIRST + 100 x (n - 1) + m.
#define IDS_CATEGORY_NAME_FIRST 10001
#define IDS_INCLUDE_NAME_FIRST 11001
#define IDS_PATTERN_DESCRIPTION_FIRST 12001
#define IDS_KNOWN_PATTERN_FIRST 13001
#define IDS_CATEGORY_MEMBER_FIRST 14001

// The program flow: the About item of the main dialog's system menu, the version warning, the
// command-line and end-of-run messages, the notices of the repair switches and the cancel
// confirmation of an installation.
#define IDS_ABOUT_MENU_ITEM 101
#define IDS_WRONG_WINDOWS 102
#define IDS_CAPTION_WRONG_WINDOWS 103
#define IDS_EMPTY_COMMAND_LINE 107
#define IDS_INVALID_COMMAND 108
#define IDS_LOCATION_NOT_WRITABLE 109
#define IDS_ASK_UNDO_CHANGES 110
#define IDS_WRONG_BACKUP_LOCATION 111
#define IDS_WRONG_EXTENSION_LIST 112
#define IDS_WRONG_TIME_WINDOW 113
#define IDS_WRONG_MAX_VERSIONS 114
#define IDS_WRONG_COMPRESSION 115
#define IDS_CONFIRM_ABORT_INSTALL 116

// Templates, pictures and the icon of the program flow.
#define IDD_WIZARD_ABOUT 100
#define IDD_WIZARD_MAIN 102
#define IDD_DISK_INFO_PROGRESS 211
#define IDI_WIZARD 128
#define IDB_WIZARD_SIDE 1004

// Controls of the chained dialogs and of the progress dialog.
#define IDC_WIZARD_HELP 1000
#define IDC_WIZARD_CANCEL 1001
#define IDC_WIZARD_NEXT 1002
#define IDC_WIZARD_FINISH 1003
#define IDC_WIZARD_PICTURE 1004
#define IDC_WIZARD_SEPARATOR 1007
#define IDC_WIZARD_RADIO_FIRST 1008
#define IDC_WIZARD_RADIO_SECOND 1009
#define IDC_WIZARD_TEXT 1012
#define IDC_WIZARD_BACK 1013
#define IDC_PROGRESS_TEXT 1165
#define IDC_PROGRESS_BAR 1166

// The system-menu command of the About item (its low four bits are the system's).
#define IDM_WIZARD_ABOUT 16
