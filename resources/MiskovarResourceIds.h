// Ids of the installer support library Miskovar.dll: its one dialog, the dialog's picture and
// controls (resources/Miskovar.rc, installsupport/).
#pragma once

#define IDD_SETUP_WARNING          1003
#define IDI_SETUP_WARNING          1005

#define IDC_SETUP_WARNING_ICON     1010
#define IDC_SETUP_WARNING_RUNNING  1011
#define IDC_SETUP_WARNING_CHOICE   1012
