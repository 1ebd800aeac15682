// CCmdLineRestoreWnd: the hidden window of a command-line restore. It is the engine's
// notification window for the run: when the first database read has finished it asks for the
// restore of every file, and when the restore has finished it closes, which ends the program. It
// turns the engine's error reports into the run's exit code and answers the engine's questions
// itself, so the run never shows a box.
#pragma once

#include <windows.h>

#include "winframe/WinFrame.h"

class CCmdLineRestoreWnd : public CWnd {
public:
    // Creates the window hidden, top-level, without caption, size or parent. TRUE when made.
    BOOL CreateHidden();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // WM_ENGINE_OP_FINISHED: after the database read the restore is requested, after the restore
    // the run ends.
    LRESULT OnOperationEnd(int kind, LPARAM total);
    // WM_ENGINE_ERROR: the failures that leave files unrestored become the exit code.
    LRESULT OnEngineError(int code, LPARAM path);
    // WM_ENGINE_QUESTION: the reply.
    LRESULT OnEngineQuestion(int type, LPARAM path);
    // WM_ENGINE_STATE: a switch to Logging or Stopped closes the storage for good.
    LRESULT OnEngineState(int state, LPARAM displayOnly);
    // Asks the engine to restore every file's latest version. 0 queued; 1 not (also for a
    // destination that does not fit the engine's path buffer), which becomes the exit code
    // unless another one is set already.
    int StartRestore();

private:
    // Posts SC_CLOSE once; nothing is asked of the engine afterwards.
    void EndRun();

    bool m_ending = false;
};
