#include "PelandraApp.h"

#include "ArchiveOwner.h"
#include "BackupLocation.h"
#include "CategoryTables.h"
#include "CommandLine.h"
#include "DiskInfoProgressDlg.h"
#include "MessageTexts.h"
#include "CommandWords.h"
#include "PelandraIds.h"
#include "PelandraMessages.h"
#include "WizardMainDlg.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

namespace {

// The one application object.
CPelandraApp g_pelandraApp;

}  // namespace

BOOL CPelandraApp::InitInstance()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    bool runningOnNT = true;
    if (!RunsOnWindowsVersion(version.dwMajorVersion, version.dwMinorVersion, version.dwPlatformId, &runningOnNT)) {
        LoadMessageText(IDS_WRONG_WINDOWS);
        ShowLoadedMessage(IDS_WRONG_WINDOWS, IDS_CAPTION_WRONG_WINDOWS, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    TheWizard().RunningOnNT = runningOnNT;
    TheCategoryTables();
    RegisterPelandraMessages();
    if (AnotherWizardIsOpen())
        return FALSE;

    const int split = SplitCommandLine(m_lpCmdLine ? m_lpCmdLine : "");
    if (split == 0) {
        LoadMessageText(IDS_EMPTY_COMMAND_LINE);
        if (ShowLoadedMessage(IDS_EMPTY_COMMAND_LINE, IDS_CAPTION_WARNING, MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return FALSE;
    } else if (split > 0 && (CommandWordIs("CLI") || CommandWordIs("CLE"))) {
        AddPathFromCommandLine();
        return FALSE;
    } else if (split < 0 || !IsKnownSwitch()) {
        // The command line as given, in a buffer of its own, followed by the message.
        const std::string text = std::string(m_lpCmdLine ? m_lpCmdLine : "") + LoadWizardString(IDS_INVALID_COMMAND);
        ShowWizardText(IDS_INVALID_COMMAND, text, IDS_CAPTION_WIZARD, MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (CommandWordIs("/CheckNewExtensions"))
        return FALSE;
    RunWizard();
    return FALSE;
}

void CPelandraApp::RunWizard()
{
    Enable3dControlsStatic();
    {
        CDiskInfoProgressDlg progress;
        progress.Open();
        InitConfiguration();
        progress.Close();
    }
    WizardState& w = TheWizard();
    SetHelpFilePath(w.HelpFilePath);
    SetFileAttributesA(w.ConfigFilePath.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(w.ConfigFilePath.c_str(), w.ConfigBackupPath.c_str(), FALSE);

    if (PrepareBackupLocation(w.BackupLocation)) {
        CheckArchiveOwner(w.BackupLocation, w.OwnerName);
    } else {
        if (InstallationMode())
            CheckArchiveOwner(w.BackupLocation, w.OwnerName);
        else
            ShowWizardMessage(IDS_LOCATION_NOT_WRITABLE, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
    }

    int result = WIZARD_CANCELLED;
    {
        CWizardMainDlg mainDialog;
        m_pMainWnd = &mainDialog;
        result = static_cast<int>(mainDialog.DoModal());
        m_pMainWnd = nullptr;
    }
    // The end of the main window asked the message loop to quit; the question of the end of the
    // run must not take that request and end at once.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    EndOfRun(result);
}

void CPelandraApp::EndOfRun(int result)
{
    WizardState& w = TheWizard();
    if (result == WIZARD_CANCELLED) {
        if (w.ConfigWritten &&
            ShowWizardMessage(IDS_ASK_UNDO_CHANGES, IDS_CAPTION_WIZARD, MB_YESNO | MB_ICONWARNING) == IDYES) {
            if (!w.KeepConfigOnCancel)
                CopyFileA(w.ConfigBackupPath.c_str(), w.ConfigFilePath.c_str(), FALSE);
            BroadcastConfigChanged();
        }
        DeleteFileA(w.ConfigBackupPath.c_str());
        FreeExtensionLists();
        return;
    }
    FreeExtensionLists();
    if (w.ConfigWritten)
        BroadcastConfigChanged();
    DeleteFileA(w.ConfigBackupPath.c_str());
}
