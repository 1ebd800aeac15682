// Ids of the main program's small dialogs: their templates (resources/AppDialogs.rc) and controls.
// Shared by the templates and the dialog classes in mainui/. The pictures they show (program icon,
// splash bitmap) and the Help button's command id are those of ResourceIds.h.
#pragma once

// Dialog templates.
#define IDD_ABOUTBOX               100
#define IDD_STORAGE_PROPERTIES     135
#define IDD_SPLASH                 143
#define IDD_CONFIRM_ALL            145
#define IDD_UNAVAILABLE_MEDIA      146
#define IDD_FIRST_RUN              154
#define IDD_SETUP_DETECTED         160
#define IDD_READ_ERROR             172

// About box.
#define IDC_ABOUT_ICON             1250
#define IDC_ABOUT_VERSION          1251
#define IDC_ABOUT_COPYRIGHT        1252

// Backup storage properties.
#define IDC_STORAGE_LOCATION_LABEL 1000
#define IDC_STORAGE_LOCATION       1001
#define IDC_STORAGE_ICON           1002
#define IDC_STORAGE_INTRO          1003
#define IDC_STORAGE_LINE           1004
#define IDC_STORAGE_SIZE_LABEL     1005
#define IDC_STORAGE_MAX_LABEL      1007
#define IDC_STORAGE_FREE_LABEL     1008
#define IDC_STORAGE_FILES_LABEL    1009
#define IDC_STORAGE_DB_LABEL       1011
#define IDC_STORAGE_SETUP_WIZARD   1013
#define IDC_STORAGE_SIZE           1024
#define IDC_STORAGE_MAX            1025
#define IDC_STORAGE_FILES          1026
#define IDC_STORAGE_DB_SIZE        1027
#define IDC_STORAGE_FREE           1028

// Splash.
#define IDC_SPLASH_BACKED_UP       1060
#define IDC_SPLASH_PENDING         1061
#define IDC_SPLASH_PICTURE         1166

// Restore question with "to all" answers.
#define IDC_CONFIRM_ICON           1068
#define IDC_CONFIRM_YES_ALL        1069
#define IDC_CONFIRM_NO             1070
#define IDC_CONFIRM_NO_ALL         1071
#define IDC_CONFIRM_YES            1072
#define IDC_CONFIRM_QUESTION       1074
#define IDC_CONFIRM_PATH           1075

// Unavailable media.
#define IDC_MEDIA_INTRO            1089
#define IDC_MEDIA_LOCATION         1090
#define IDC_MEDIA_RETRY_TEXT       1094
#define IDC_MEDIA_NEW_TEXT         1095
#define IDC_MEDIA_LOG_TEXT         1096
#define IDC_MEDIA_STOP_TEXT        1097
#define IDC_MEDIA_RETRY            1098
#define IDC_MEDIA_NEW              1099
#define IDC_MEDIA_LOG              1100
#define IDC_MEDIA_STOP             1101

// First run.
#define IDC_FIRST_RUN_BACKUP       1151
#define IDC_FIRST_RUN_CONTINUE     1152
#define IDC_FIRST_RUN_TEXT         1153
#define IDC_FIRST_RUN_HINT         1191

// Setup program detected.
#define IDC_SETUP_INTRO            1200
#define IDC_SETUP_RESUME_TEXT      1201
#define IDC_SETUP_DETECTION        1202
#define IDC_SETUP_ADVICE           1203
#define IDC_SETUP_PATH             1208

// Read error.
#define IDC_READ_ERROR_ICON        1209
#define IDC_READ_ERROR_TEXT        1210
#define IDC_READ_ERROR_PATH        1211
#define IDC_READ_ERROR_IGNORE      1212

#ifndef IDC_STATIC
#define IDC_STATIC                 (-1)
#endif
