// The Restore Wizard command's modal run and what follows it: the restore of all files through
// the sequencer, or of the selected files in their chosen versions by the engine; after a cancel
// the engine lets its tree lists go.
#include "BackupEngine.h"
#include "ConfirmAllDlg.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "RestoreWizard.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "UIState.h"
#include "WizardRuns.h"

void RunRestoreWizard(CMainFrame* frame)
{
    CRestoreWizard wizard(frame);
    const INT_PTR result = wizard.DoModal();
    CBackupEngine* engine = TheEngine();
    if (!engine)
        return;
    if (result != ID_WIZFINISH) {
        engine->ClearTreeLists();
        return;
    }
    WCHAR folder[MAX_PATH] = {};
    const WCHAR* destination = nullptr;
    if (!wizard.Destination.empty()) {
        MultiByteToWideChar(CP_ACP, 0, wizard.Destination.c_str(), -1, folder, MAX_PATH);
        folder[MAX_PATH - 1] = L'\0';
        destination = folder;
    }
    if (wizard.AllFiles) {
        StartRestoreListSequence(nullptr, static_cast<uint32_t>(engine->Counters().filesStored), false, false, 0,
                                 destination);
        return;
    }
    ArmRestoreQuestions();
    // Into another folder a file whose original is gone is restored without asking.
    if (destination)
        OriginalMissingQuestion().Preset(IDYES, true);
    if (engine->RequestRestoreSelected(destination) != 0)
        ShowErrorBox(LoadText(IDS_ERR_START_RESTORE_SELECTED));
}
