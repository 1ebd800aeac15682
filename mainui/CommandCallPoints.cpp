// Where the commands meet the report windows' listings and the windows that later parts of the
// program bring: the Backup Wizard (until it exists its command opens nothing). The Restore
// Wizard's run is RestoreWizardRun.cpp.
#include "ActiveView.h"
#include "FrameReports.h"
#include "WizardRuns.h"

void ShowFolderInView(CActiveView* view, const BackupRecord* folder, bool namesOnly, int sortKey)
{
    if (view)
        view->ShowFolder(folder, namesOnly, sortKey);
}

void ShowSimilarFilesInView(CActiveView* view, const BackupRecord* record)
{
    if (view)
        view->ShowSimilarFiles(record);
}

void RunBackupWizard(CMainFrame* /*frame*/)
{
}
