// Where the commands meet windows that later parts of the program bring: the listing of a
// Backed up files or Similar name search results window, and the Backup Wizard. Until they
// exist a report window only takes the way it is to be shown, and the wizard command opens
// nothing. (The Restore Wizard's run is RestoreWizardRun.cpp.)
#include "ActiveView.h"
#include "FrameReports.h"
#include "WizardRuns.h"

void ShowFolderInView(CActiveView* view, const BackupRecord* /*folder*/, bool namesOnly, int sortKey)
{
    if (!view)
        return;
    view->SetNamesOnly(namesOnly);
    view->SetSortKey(sortKey);
}

void ShowSimilarFilesInView(CActiveView* /*view*/, const BackupRecord* /*record*/)
{
}

void RunBackupWizard(CMainFrame* /*frame*/)
{
}
