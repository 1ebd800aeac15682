#include "AboutDlg.h"

#include "AppDialogIds.h"

namespace {
constexpr UINT kHelpContext = 101;  // F1 only: the box has no Help button
}

CAboutDlg::CAboutDlg() : CAppDialog(IDD_ABOUTBOX, AppMainWindow(), kHelpContext, false)
{
}
