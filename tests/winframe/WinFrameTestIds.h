// Resource ids of the window framework's tests (plain #defines: the resource compiler reads them).
#pragma once

#define IDR_TEST_FRAME 100          // menu, accelerators, title, toolbar of the test main frame
#define IDR_TEST_DOCUMENT 200       // menu, accelerators and document strings of the test template
#define IDR_TOOLBAR_FEW_IMAGES 101  // more buttons than its bitmap has images
#define IDR_TOOLBAR_SHORT 102       // a count larger than the ids that follow

#define IDD_TEST_DIALOG 400
#define IDC_TEST_EDIT 401
#define IDC_TEST_CHECK 402
#define IDC_TEST_RADIO_FIRST 403
#define IDC_TEST_RADIO_SECOND 404
#define IDC_TEST_RADIO_THIRD 405
#define IDC_TEST_COMBO 406
#define IDC_TEST_AFTER_GROUP 407

#define ID_TEST_FIRST 1001
#define ID_TEST_SECOND 1002
#define ID_TEST_UNHANDLED 1003
#define ID_TEST_CHILD_ONLY 1004

#define IDS_PANE_SHORT 301
#define IDS_PANE_LONG 302
#define IDS_PANE_PROGRESS 303
#define IDS_LONG_TEXT 310
#define IDS_IDLE 57345

// The three-page wizard of the property sheet tests.
#define IDS_TEST_SHEET_CAPTION 320
#define IDD_TEST_PAGE_FIRST 410
#define IDD_TEST_PAGE_SECOND 411
#define IDD_TEST_PAGE_THIRD 412
#define IDC_TEST_PAGE_EDIT 413
#define IDC_TEST_PAGE_BUTTON 414
