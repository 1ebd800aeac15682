// Ids of the two item dialogs of the report windows (file properties, rename or move): their
// templates (resources/ItemDialogs.rc) and controls, shared with the dialog classes in mainui/.
// The Actions button's menu and the Help button's command id are those of ResourceIds.h.
#pragma once

// Dialog templates.
#define IDD_FILE_PROPERTIES        137
#define IDD_MOVE_FILE              138

// Controls both dialogs have.
#define IDC_ITEM_ICON              1014
#define IDC_ITEM_INTRO             1003
#define IDC_ITEM_ORIGINAL_LABEL    1016
#define IDC_ITEM_ORIGINAL          1017

// File properties.
#define IDC_PROPS_TOTAL_SIZE_LABEL 1018
#define IDC_PROPS_TOTAL_SIZE       1028
#define IDC_PROPS_VERSIONS_LABEL   1022
#define IDC_PROPS_VERSIONS         1030
#define IDC_PROPS_STATE_LABEL      1020
#define IDC_PROPS_STATE            1029
#define IDC_PROPS_VERSION_LABEL    1032
#define IDC_PROPS_VERSION_LIST     1033
#define IDC_PROPS_VERSION_HINT     1042
#define IDC_PROPS_LOCATION_LABEL   1034
#define IDC_PROPS_LOCATION         1035
#define IDC_PROPS_SIZE_LABEL       1036
#define IDC_PROPS_SIZE             1037
#define IDC_PROPS_TIME_LABEL       1038
#define IDC_PROPS_TIME             1039
#define IDC_PROPS_ACTIONS          1043

// Rename or move.
#define IDC_MOVE_HINT              1044
#define IDC_MOVE_NEW_LABEL         1046
#define IDC_MOVE_NEW_LOCATION      1018
#define IDC_MOVE_SIMILAR           1049
