#include "CmdLineRestoreWnd.h"

#include "BackupEngine.h"
#include "EngineTypes.h"
#include "ResourceIds.h"
#include "TessaromApp.h"

namespace {

// The engine's restore takes the destination in a path buffer of this many characters.
constexpr int RESTORE_DESTINATION_CHARS = MAX_PATH;

}  // namespace

BOOL CCmdLineRestoreWnd::CreateHidden()
{
    return CreateEx(0, nullptr, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr);
}

LRESULT CCmdLineRestoreWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A normal start while this run works must find it and end, or two engines would share
    // the storage; this window never opens anything.
    if (message != 0 && message == WM_INSTANCE_CHECK)
        return INSTANCE_CHECK_REPLY;
    switch (message) {
    case WM_ENGINE_OP_FINISHED:
        return OnOperationEnd(static_cast<int>(wParam), lParam);
    case WM_ENGINE_ERROR:
        return OnEngineError(static_cast<int>(wParam), lParam);
    case WM_ENGINE_QUESTION:
        return OnEngineQuestion(static_cast<int>(wParam), lParam);
    case WM_ENGINE_STATE:
        return OnEngineState(static_cast<int>(wParam), lParam);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

LRESULT CCmdLineRestoreWnd::OnOperationEnd(int kind, LPARAM)
{
    if (kind == OP_RESTORE) {
        EndRun();
    } else if (kind == OP_READ_DATABASE && !m_ending) {
        if (StartRestore() != 0)
            EndRun();
    }
    return 0;
}

LRESULT CCmdLineRestoreWnd::OnEngineError(int code, LPARAM)
{
    CTessaromApp& app = TheApp();
    switch (code) {
    case ERR_OUT_OF_MEMORY:
        app.SetRestoreExitCode(IDS_ERR_OUT_OF_MEMORY, true);
        break;
    case ERR_READ_FILE:
    case ERR_READ_DATABASE:
    // A stored copy that fails its checks is not restored: as much a failed read as one the
    // system refused.
    case ERR_COMPRESSED_DAMAGED:
        app.SetRestoreExitCode(IDS_ERR_READ_FILE, true);
        break;
    case ERR_WRITE_FILE:
    case ERR_WRITE_DATABASE:
        app.SetRestoreExitCode(IDS_ERR_WRITE_FILE, true);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CCmdLineRestoreWnd::OnEngineQuestion(int type, LPARAM)
{
    switch (type) {
    case Q_STORAGE_UNAVAILABLE:
        // Trying again would ask again for as long as the window lives, and Logging would keep
        // the restore waiting in the request slot: stop, and end the run as a database that
        // cannot be read.
        TheApp().SetRestoreExitCode(IDS_ERR_READ_DATABASE_REQUEST, false);
        EndRun();
        return REPLY_SWITCH_TO_STOPPED;
    case Q_RESTORE_OVER_NEWER:
    case Q_ORIGINAL_MISSING:
    case Q_OLD_DATABASE:
    default:
        // Restore over a newer file, restore a file whose original is gone, convert an old
        // database: a restore of everything without questions.
        return 0;
    }
}

LRESULT CCmdLineRestoreWnd::OnEngineState(int state, LPARAM displayOnly)
{
    if (displayOnly != STATE_REAL_CHANGE)
        return 0;
    if (state == ENGINE_LOGGING || state == ENGINE_STOPPED) {
        // The storage is closed: a waiting restore would wait for ever, a running one has been
        // aborted by the switch.
        TheApp().SetRestoreExitCode(IDS_ERR_READ_DATABASE_REQUEST, false);
        EndRun();
    }
    return 0;
}

int CCmdLineRestoreWnd::StartRestore()
{
    CTessaromApp& app = TheApp();
    CBackupEngine* engine = TheEngine();
    int result = 1;
    if (engine) {
        const std::string& destination = app.RestoreDestination();
        if (destination.empty()) {
            result = engine->RequestRestore(nullptr, 0, 0, nullptr);
        } else {
            // A folder that does not fit is refused rather than cut: a cut one would put every
            // file into another folder.
            WCHAR wide[RESTORE_DESTINATION_CHARS];
            const int chars = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, destination.c_str(), -1, wide,
                                                  RESTORE_DESTINATION_CHARS);
            if (chars > 0)
                result = engine->RequestRestore(nullptr, 0, 0, wide);
        }
    }
    if (result != 0)
        app.SetRestoreExitCode(RESTORE_EXIT_NOT_QUEUED, false);
    return result;
}

void CCmdLineRestoreWnd::EndRun()
{
    if (m_ending)
        return;
    m_ending = true;
    // Closing the main window ends the message loop; the application then stops the engine.
    PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}
