// The main frame's handlers of the engine's messages: list items, operation progress, storage
// limits, errors and questions, and the two registered messages of the other programs.
#include "MainFrame.h"

#include <cstring>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "ConfirmAllDlg.h"
#include "DriverDevice.h"
#include "EngineTypes.h"
#include "FirstRunDlg.h"
#include "FrameReports.h"
#include "ItemRoutines.h"
#include "ReadErrorDlg.h"
#include "ResourceIds.h"
#include "SplashWnd.h"
#include "TessaromApp.h"
#include "UnavailableMediaDlg.h"
#include "UIState.h"

namespace {

// The engine's paths reach the boxes as at most 259 bytes of ANSI text.
constexpr size_t kBoxPathBytes = MAX_PATH - 1;

std::string AnsiFromEngine(LPARAM path)
{
    const char* text = reinterpret_cast<const char*>(path);
    return std::string(text, strnlen(text, kBoxPathBytes));
}

std::string AnsiFromWide(LPARAM path)
{
    std::string text = WideToAnsi(reinterpret_cast<const WCHAR*>(path));
    if (text.size() > kBoxPathBytes)
        text.resize(kBoxPathBytes);
    return text;
}

void ShowPathError(UINT textId, const std::string& path)
{
    ShowErrorBox(ReplaceFirst(LoadText(textId), "%1", path));
}

// The configured backup location with "\" at its end.
std::string LocationWithBackslash(const CBackupSettings& settings)
{
    std::string location = settings.BackupLocation ? settings.BackupLocation : "";
    if (location.empty() || location.back() != '\\')
        location += '\\';
    return location;
}

// The list kind of a view, or -1 when it has none of the four.
int ViewKind(CActiveView* view)
{
    CActiveDoc* document = view ? view->GetDocument() : nullptr;
    const int kind = document ? document->GetKind() : -1;
    return kind >= LIST_ACTIVITY && kind <= LIST_SIMILAR ? kind : -1;
}

}  // namespace

// ---- list items ----

namespace {

// How long the thread lets a burst of posted item messages gather before it takes them.
constexpr DWORD kItemBurstPauseMs = 10;
ULONGLONG g_lastItemPauseEnd = 0;

}  // namespace

// The engine announces every file of a batch by a message of its own, a millisecond or two
// apart. Waking for each costs the thread far more than handling it, so after a posted item
// message it waits once per pause length for the next ones to gather, and then takes all that
// came in one go. Input and sent messages (a removal's sender waits for the answer) end the wait
// at once; nothing is left out or taken out of order.
void CMainFrame::PaceItemBurst()
{
    if (InSendMessage())
        return;
    const ULONGLONG now = GetTickCount64();
    if (now - g_lastItemPauseEnd < kItemBurstPauseMs)
        return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kItemBurstPauseMs, QS_SENDMESSAGE | QS_INPUT);
    g_lastItemPauseEnd = GetTickCount64();
}

// A queued message of a list that a refill has emptied names a freed record.
static bool RefillDrops(int list)
{
    return list >= 0 && list < REFILL_LIST_COUNT && RefillPending[list];
}

void CMainFrame::OnItemAdded(int list, BackupRecord* record)
{
    if (RefillDrops(list))
        return;
    CActiveView* view = FindReportView(list);
    if (!view || !TheEngine() || !record)
        return;
    view->TakeNewItem(record);
}

void CMainFrame::OnItemChanged(int list, BackupRecord* record)
{
    if (RefillDrops(list))
        return;
    RefreshItemDialogsFor(record);
    CActiveView* view = FindReportView(list);
    if (view && record)
        view->UpdateItem(record);
}

void CMainFrame::OnItemRemoved(int list, BackupRecord* record)
{
    // The record may already be freed (a cleared list): its pointer is compared, never read.
    CloseItemDialogsFor(record);
    if (OperationSequence.targetItem == record)
        OperationSequence.targetItem = nullptr;
    CActiveView* view = FindReportView(list);
    if (!view)
        return;
    view->RemoveItem(record);
    // Only a sent removal overtakes the posted announcements of its record; a posted one comes
    // after them and may even precede a new announcement of the same pointer, which must stay.
    if (!InSendMessage())
        return;
    const int kind = ViewKind(view);
    if (kind < 0)
        return;
    MSG message;
    const UINT added = ItemMessage(WM_ENGINE_ITEM_ADDED, kind);
    while (PeekMessageA(&message, m_hWnd, added, added, PM_REMOVE)) {
        BackupRecord* queued = reinterpret_cast<BackupRecord*>(message.lParam);
        if (queued != record)
            OnItemAdded(kind, queued);
    }
    const UINT changed = ItemMessage(WM_ENGINE_ITEM_CHANGED, kind);
    while (PeekMessageA(&message, m_hWnd, changed, changed, PM_REMOVE)) {
        BackupRecord* queued = reinterpret_cast<BackupRecord*>(message.lParam);
        if (queued != record)
            OnItemChanged(kind, queued);
    }
}

// ---- operation progress ----

void CMainFrame::OnOperationStart(int kind, LPARAM total)
{
    // The engine has emptied the list it refills: what it announces from now on is new.
    if (kind == OP_READ_FOLDER)
        RefillPending[LIST_BACKED_UP] = false;
    else if (kind == OP_FIND_SIMILAR)
        RefillPending[LIST_SIMILAR] = false;
    ProgressState.kind = kind;
    ProgressState.total = static_cast<uint32_t>(total) ? static_cast<uint32_t>(total) : 1;
    ProgressState.position = 0;
    OperationRunning = true;
    NoteOperationStarted();
    InvalidateProgress(true);
}

void CMainFrame::OnOperationProgress(int kind, LPARAM position)
{
    ProgressState.kind = kind;
    ProgressState.position = static_cast<uint32_t>(position);
    // Once per pixel of bar growth; the painter sets step and threshold.
    if (ProgressState.position > ProgressState.repaintThreshold + ProgressState.repaintStep)
        InvalidateProgress(false);
}

void CMainFrame::ResortReportViews()
{
    // The list a sequence walks by row keeps its order until the sequence has finished:
    // re-sorting it would move rows under the walk's cursor.
    static const int kOrder[] = {LIST_ACTIVITY, LIST_BACKED_UP, LIST_SIMILAR, LIST_EXCEPTIONS};
    for (int list : kOrder) {
        CActiveView* view = FindReportView(list);
        if (!view)
            continue;
        if (OperationSequence.active && OperationSequence.targetList && view->m_hWnd == OperationSequence.targetList)
            continue;
        view->ResortIfDirty();
    }
}

void CMainFrame::OnOperationEnd(int kind)
{
    ResortReportViews();
    if (!OperationRunning)
        return;
    if (m_firstReadPending && ProgressState.kind == OP_READ_DATABASE) {
        m_firstReadPending = false;
        if (CBackupEngine* engine = TheEngine())
            engine->ResumeDriverThread();
        if (m_firstShowPending)
            CSplashWnd::Show(TheBackupSettings(), TheEngine());
        // A total below one record after the header: the database is empty.
        if (ProgressState.total < RECORD_FIXED_SIZE) {
            CFirstRunDlg dialog(this);
            if (dialog.DoModal() == ID_BACKUP_WIZARD) {
                OpenMainWindow(false);
                CloseAllReportWindows();
                PostMessage(WM_COMMAND, ID_BACKUP_WIZARD, 0);
            }
        }
    }
    OperationRunning = false;
    if (!OperationSequence.active) {
        ProgressState.kind = -1;
        InvalidateProgress(true);
        if (kind == OP_VALIDATE)
            ShowNoticeBox(LoadText(CountExceptions(RF_CORRUPTED) ? IDS_NOTE_VALIDATE_ERRORS : IDS_NOTE_VALIDATE_OK));
        else if (kind == OP_COMPARE)
            ShowNoticeBox(LoadText(CountExceptions(RF_NOT_MATCHING | RF_ORIGINAL_DELETED) ? IDS_NOTE_COMPARE_MISMATCH
                                                                                        : IDS_NOTE_COMPARE_NO_MISMATCH));
    }
    if (kind != OP_AUTO_BACKUP)
        RunSequence();
    if (!OperationSequence.active && ProgressState.kind != -1) {
        ProgressState.kind = -1;
        InvalidateProgress(true);
    }
    StartDeferredWork();
}

void CMainFrame::StartDeferredWork()
{
    if (EngineBusyForRequests())
        return;
    // One request per operation end: the engine's slot holds one waiting request and drops a
    // second, so a deferred parameter change waits for the end of the deletion.
    if (DeferredWork.deleteOldVersions) {
        DeferredWork.deleteOldVersions = false;
        if (RequestDeleteOldVersionsNow())
            return;
    }
    if (DeferredWork.parameterChange)
        RequestDeferredParameterChange();
}

void CMainFrame::DeferParameterChange(int encryptionChanged, int recompress, int move)
{
    DeferredWork.parameterChange = true;
    DeferredWork.encryptionChanged |= encryptionChanged;
    DeferredWork.recompress |= recompress;
    DeferredWork.move |= move;
}

void CMainFrame::RequestDeferredParameterChange()
{
    const DeferredWorkRecord work = DeferredWork;
    DeferredWork.parameterChange = false;
    DeferredWork.encryptionChanged = DeferredWork.recompress = DeferredWork.move = 0;
    RequestParameterChangeNow(work.encryptionChanged, work.recompress, work.move);
}

bool CMainFrame::RequestDeleteOldVersionsNow()
{
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestDeleteOldVersions(nullptr) != REQUEST_QUEUED) {
        ShowErrorBox(LoadText(IDS_ERR_START_DELETE_OLD_VERSIONS));
        return false;
    }
    return true;
}

void CMainFrame::RequestParameterChangeNow(int encryptionChanged, int recompress, int move)
{
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestChangeParameters(encryptionChanged, recompress, move) != REQUEST_QUEUED)
        ShowErrorBox(LoadText(IDS_ERR_START_CHANGE_PARAMETERS));
}

// ---- storage limits ----

void CMainFrame::OnStorageFull(WPARAM reason)
{
    if (FrameGuards.storageFullShown)
        return;
    bool deleteOld = TheBackupSettings().DeleteOnOutOfSpace != 0;
    if (!deleteOld) {
        FrameGuards.storageFullShown = true;
        const UINT question = reason == STORAGE_FULL_TOTAL_SIZE ? IDS_ASK_MAX_SIZE_REACHED : IDS_ASK_FREE_SPACE_LIMIT;
        deleteOld = ShowQuestionBox(LoadText(question)) == IDYES;
        FrameGuards.storageFullShown = false;
    }
    if (!deleteOld)
        return;
    if (EngineBusyForRequests())
        DeferredWork.deleteOldVersions = true;
    else
        RequestDeleteOldVersionsNow();
}

void CMainFrame::OnNothingToDelete()
{
    if (FrameGuards.nothingToDeleteShown)
        return;
    FrameGuards.nothingToDeleteShown = true;
    ShowErrorBox(LoadText(IDS_ERR_NOTHING_TO_DELETE));
    FrameGuards.nothingToDeleteShown = false;
}

// ---- errors and questions ----

void CMainFrame::OnEngineError(int code, LPARAM path)
{
    CBackupSettings& settings = TheBackupSettings();
    switch (code) {
    case ERR_OUT_OF_MEMORY:
        if (!FrameGuards.outOfMemoryShown) {
            FrameGuards.outOfMemoryShown = true;
            ShowErrorBox(LoadText(IDS_ERR_OUT_OF_MEMORY));
            FrameGuards.outOfMemoryShown = false;
        }
        break;
    case ERR_READ_FILE:
        if (settings.ShowReadAccessErrors && path) {
            CReadErrorDlg dialog(this, AnsiFromWide(path).c_str(), settings);
            dialog.DoModal();
        }
        break;
    case ERR_READ_DATABASE:
        if (path)
            ShowPathError(IDS_ERR_READ_FILE, AnsiFromEngine(path));
        break;
    case ERR_WRITE_FILE:
        if (path)
            ShowPathError(IDS_ERR_WRITE_FILE, AnsiFromWide(path));
        break;
    case ERR_WRITE_DATABASE:
        if (path)
            ShowPathError(IDS_ERR_WRITE_FILE, AnsiFromEngine(path));
        break;
    case ERR_STORAGE_CHANGED:
        ShowPathError(IDS_ERR_STORAGE_CHANGED, LocationWithBackslash(settings));
        break;
    case ERR_DATABASE_CORRUPTED:
        if (path)
            ShowPathError(IDS_ERR_DATABASE_CORRUPTED, AnsiFromEngine(path));
        break;
    case ERR_COMPRESSED_DAMAGED:
        if (path)
            ShowPathError(IDS_ERR_COMPRESSED_DAMAGED, AnsiFromWide(path));
        break;
    default:
        break;
    }
}

LRESULT CMainFrame::OnEngineQuestion(int type, LPARAM path)
{
    switch (type) {
    case Q_RESTORE_OVER_NEWER:
    case Q_ORIGINAL_MISSING: {
        CConfirmAllDlg& question = type == Q_RESTORE_OVER_NEWER ? RestoreOverNewerQuestion() : OriginalMissingQuestion();
        const int answer = question.Ask(reinterpret_cast<const WCHAR*>(path));
        if (answer == IDYES)
            return 0;
        if (answer == IDCANCEL) {
            if (CBackupEngine* engine = TheEngine())
                engine->Abort();
            OperationSequence.cancel = true;
        }
        return 1;
    }
    case Q_STORAGE_UNAVAILABLE: {
        CBackupSettings& settings = TheBackupSettings();
        if (GetPrivateProfileIntA("General", "AutoLogging", 0, settings.ConfigFilePath) != 0)
            return REPLY_SWITCH_TO_LOGGING;
        CUnavailableMediaDlg dialog(this, settings);
        const INT_PTR answer = dialog.DoModal();
        // Anything but the three choices (a dialog that could not be shown) logs: "try again"
        // would only bring the question straight back.
        if (answer == MEDIA_TRY_AGAIN || answer == MEDIA_LOG || answer == MEDIA_STOP)
            return answer;
        return REPLY_SWITCH_TO_LOGGING;
    }
    case Q_OLD_DATABASE:
        return ShowQuestionBox(LoadText(IDS_ASK_CONVERT_DATABASE)) == IDYES ? 0 : 1;
    default:
        return 1;
    }
}

// ---- the other programs ----

LRESULT CMainFrame::OnInstanceCheck(WPARAM wParam, LPARAM lParam)
{
    // A second start of this program opens this one's window; the installer only asks.
    if (wParam == 0 && lParam != INSTALLER_PROBE_MARKER)
        PostMessage(WM_COMMAND, ID_OPEN_TESSAROM, 0);
    return INSTANCE_CHECK_REPLY;
}

void CMainFrame::OnParametersChanged()
{
    // A repair run inside the re-read waits while it answers messages sent to this thread, so a
    // further broadcast can arrive in the middle of this one: it is handled once this one ends.
    if (m_parametersBusy) {
        m_parametersAgain = true;
        return;
    }
    m_parametersBusy = true;
    do {
        m_parametersAgain = false;
        ApplyParametersChange();
    } while (m_parametersAgain);
    m_parametersBusy = false;
}

void CMainFrame::ApplyParametersChange()
{
    CBackupSettings& settings = TheBackupSettings();
    const int32_t oldCompression = settings.Compression;
    const std::string oldLocation = LocationWithBackslash(settings);

    int encryptionChanged = 0;
    int compressionChanged = 0;
    if (settings.Reread(&encryptionChanged, &compressionChanged)) {
        ShowErrorBox(LoadText(IDS_ERR_SETUP_WIZARD));
        return;
    }
    SetAccessTimer();
    {
        CDriverDevice device;
        if (device.Open(FALSE) == DRIVER_OK) {
            device.SetBackupOnlyIfDateChange(static_cast<DWORD>(settings.BackupOnlyIfDateChange));
            device.SetPreventOpenFileBackup(static_cast<DWORD>(settings.PreventOpenFileBackup));
            device.Close();
        }
    }

    CBackupEngine* engine = TheEngine();
    const int32_t newCompression = settings.Compression;
    const bool formChanged = compressionChanged && ((oldCompression == 0) != (newCompression == 0));
    const int state = CurrentEngineState();
    if (state == ENGINE_LOGGING || state == ENGINE_STOPPED) {
        // The storage is closed: no questions now. The change still has to reach the stored
        // files (their form, the number of versions), so it waits for the storage to be open
        // again, with the form kept when it changed between stored and compressed.
        DeferParameterChange(encryptionChanged, formChanged ? 1 : 0, 0);
        if (engine)
            engine->RequestState(ENGINE_ACTIVE);
        return;
    }

    int recompress = compressionChanged;
    if (compressionChanged && oldCompression != 0 && newCompression != 0 &&
        ShowQuestionBox(LoadText(IDS_ASK_RECOMPRESS)) != IDYES)
        recompress = 0;
    int move = 0;
    if (_stricmp(LocationWithBackslash(settings).c_str(), oldLocation.c_str()) != 0 &&
        ShowQuestionBox(LoadText(IDS_ASK_MOVE_STORAGE)) == IDYES)
        move = 1;

    // A change deferred earlier and this one become one request; its flags add up, so the
    // user's earlier Yes to moving the storage or a change of form is not lost.
    DeferParameterChange(encryptionChanged, recompress, move);
    if (!EngineBusyForRequests())
        RequestDeferredParameterChange();
}
