// Where the commands meet the report windows' listings and the windows that later parts of the
// program bring: the Restore and Backup Wizards (until they exist their commands open nothing).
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

void RunRestoreWizard(CMainFrame* /*frame*/)
{
}

void RunBackupWizard(CMainFrame* /*frame*/)
{
}
