// A program made of the window framework alone, for the test of WinMain, the message loop and
// ExitInstance. Its command line chooses the run:
//   fail  InitInstance refuses; the exit code is ExitInstance's 7.
//   run   a main frame is made and shown; F2 is pressed through the message loop (the frame's
//         accelerator runs command 1001); once idle has been seen after that, Exit (57665)
//         closes the frame, which ends the loop. The exit code sums 1, 2 when idle work ran,
//         4 when the accelerator's command ran, and 8 when the main window was gone at the end.
#include <windows.h>

#include <cstring>

#include "winframe/WinFrame.h"
#include "../WinFrameTestIds.h"

namespace {

bool g_commandRan = false;
bool g_idleSeen = false;

class FixtureFrame : public CMDIFrameWnd {
public:
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override
    {
        if (id == ID_TEST_FIRST) {
            if (code == CN_UPDATE_COMMAND_UI && cmdUI)
                cmdUI->Enable(TRUE);
            else if (code == CN_COMMAND)
                g_commandRan = true;
            return code == CN_UPDATE_COMMAND_UI || code == CN_COMMAND;
        }
        return CMDIFrameWnd::OnCmdMsg(id, code, cmdUI);
    }
};

class FixtureApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        if (std::strstr(m_lpCmdLine, "fail"))
            return FALSE;
        auto* frame = new FixtureFrame;
        if (!frame->LoadFrame(IDR_TEST_FRAME)) {
            delete frame;
            return FALSE;
        }
        m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOW);
        frame->PostMessage(WM_KEYDOWN, VK_F2, 1);
        return TRUE;
    }
    BOOL OnIdle(LONG count) override
    {
        CWinApp::OnIdle(count);
        if (g_commandRan && !g_idleSeen && m_pMainWnd) {
            g_idleSeen = true;
            m_pMainWnd->PostMessage(WM_COMMAND, MAKEWPARAM(CMD_APP_EXIT, 0), 0);
        }
        return FALSE;
    }
    int ExitInstance() override
    {
        if (std::strstr(m_lpCmdLine, "fail"))
            return 7;
        return 1 + (g_idleSeen ? 2 : 0) + (g_commandRan ? 4 : 0) + (m_pMainWnd == nullptr ? 8 : 0) +
               CWinApp::ExitInstance();
    }
};

FixtureApp theApp;

}  // namespace
