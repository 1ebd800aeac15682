#include "DiskInfoProgressDlg.h"

#include "DriveSurvey.h"
#include "PelandraIds.h"

namespace {
CDiskInfoProgressDlg* g_shown = nullptr;
}  // namespace

CDiskInfoProgressDlg* TheDiskInfoProgressDlg()
{
    return g_shown;
}

bool CDiskInfoProgressDlg::Open()
{
    if (!Create(IDD_DISK_INFO_PROGRESS))
        return false;
    ShowWindow(SW_SHOW);
    UpdateWindow();
    g_shown = this;
    SetDriveSurveyProgressBar(GetDlgItem(IDC_PROGRESS_BAR));
    return true;
}

void CDiskInfoProgressDlg::Close()
{
    if (g_shown == this) {
        SetDriveSurveyProgressBar(nullptr);
        g_shown = nullptr;
    }
    if (m_hWnd)
        DestroyWindow();
}
