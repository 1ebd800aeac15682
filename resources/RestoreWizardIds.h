// Ids of the Restore Wizard: its six page templates (resources/RestoreWizard.rc), their
// controls and the help contexts of the pages. The bitmaps (side picture, check states,
// version images) and the strings are those of ResourceIds.h.
#pragma once

// Page templates, in the sheet's order.
#define IDD_RW_GENERAL         141
#define IDD_RW_SELECTION       155
#define IDD_RW_LOCATION        142
#define IDD_RW_VERSION         156
#define IDD_RW_LAST_VERSION    157
#define IDD_RW_FINISH          144

// Help contexts of the pages.
#define HELP_RW_GENERAL        110
#define HELP_RW_SELECTION      111
#define HELP_RW_LOCATION       112
#define HELP_RW_VERSION        113
#define HELP_RW_LAST_VERSION   114
#define HELP_RW_FINISH         115

// Shared by several pages.
#define IDC_RW_PICTURE         1051
#define IDC_RW_QUESTION        1052
#define IDC_RW_NOTE            1167

// All files or chosen items.
#define IDC_RW_ALL_FILES       1053
#define IDC_RW_CHOSEN_ITEMS    1054

// Selection.
#define IDC_RW_INSTRUCTION     1183
#define IDC_RW_TREE            1154
#define IDC_RW_LIST            1155
#define IDC_RW_OPEN_FOLDER     1182

// Location.
#define IDC_RW_ORIGINAL_PLACES 1055
#define IDC_RW_OTHER_FOLDER    1056
#define IDC_RW_FOLDER          1058
#define IDC_RW_BROWSE          1059

// Latest or picked versions.
#define IDC_RW_LATEST          1156
#define IDC_RW_PICK_VERSIONS   1157

// Version walk.
#define IDC_RW_OVERALL_FRAME   1170
#define IDC_RW_OVERALL_LABEL   1171
#define IDC_RW_TOTAL_LABEL     1158
#define IDC_RW_TOTAL           1168
#define IDC_RW_LEFT_LABEL      1175
#define IDC_RW_LEFT            1176
#define IDC_RW_PROGRESS        1159
#define IDC_RW_PERCENT         1172
#define IDC_RW_FILE_FRAME      1173
#define IDC_RW_FILE_LABEL      1174
#define IDC_RW_CURRENT_FILE    1161
#define IDC_RW_VERSIONS        1162
#define IDC_RW_VERSION_HINT    1177
#define IDC_RW_RESTORE_VERSION 1163

// Summary.
#define IDC_RW_READY           1081
#define IDC_RW_COUNT_LABEL     1009
#define IDC_RW_COUNT           1067
#define IDC_RW_VERSION_LABEL   1077
#define IDC_RW_VERSION_TEXT    1068
#define IDC_RW_TARGET_LABEL    1079
#define IDC_RW_TARGET          1078
#define IDC_RW_PRESS_FINISH    1189
#define IDC_RW_CLOSE_HINT      1188
#define IDC_RW_BACKGROUND_HINT 1186
#define IDC_RW_ABORT_HINT      1190
