// Control ids of the start wizard's dialog template (StartWizard.rc).
#pragma once

#define IDD_START_WIZARD                153
#define IDC_START_ICON                  128
#define IDC_START_CURRENT_ACTIVITY      1140
#define IDC_START_BACKUP_WIZARD         1141
#define IDC_START_RESTORE_WIZARD        1142
#define IDC_START_SETUP_WIZARD          1143
#define IDC_START_SHOW_AT_STARTUP       1144
#define IDC_START_ACTIVITY_TEXT         1145
#define IDC_START_BACKUP_TEXT           1146
#define IDC_START_SETUP_TEXT            1147
#define IDC_START_RESTORE_TEXT          1148
