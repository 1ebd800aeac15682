#include "FirstRunDlg.h"

#include "AppDialogIds.h"
#include "ResourceIds.h"

namespace {
constexpr UINT kHelpContext = 109;
}

CFirstRunDlg::CFirstRunDlg(CWnd* parent) : CAppDialog(IDD_FIRST_RUN, parent, kHelpContext, true)
{
}

INT_PTR CFirstRunDlg::DoModal()
{
    INT_PTR result = CAppDialog::DoModal();
    return result == -1 ? INT_PTR(FIRST_RUN_CONTINUE) : result;
}

BOOL CFirstRunDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_FIRST_RUN_CONTINUE:
            EndDialog(FIRST_RUN_CONTINUE);
            return TRUE;
        case IDC_FIRST_RUN_BACKUP:
            EndDialog(ID_BACKUP_WIZARD);
            return TRUE;
        default:
            break;
        }
    }
    return CAppDialog::OnCommand(wParam, lParam);
}
