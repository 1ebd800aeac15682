// The modal runs of the Restore Wizard and the Backup Wizard from the frame's commands, with
// what follows a finished run (the restore of the chosen files, the backup of the checked lists).
#pragma once

class CMainFrame;

void RunRestoreWizard(CMainFrame* frame);
void RunBackupWizard(CMainFrame* frame);
