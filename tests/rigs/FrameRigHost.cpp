// The main program's user interface brought up in a test process by the program's own
// application object: its windows as its start-up makes them, with an engine the test starts.
#include <windows.h>

#include "MainFrame.h"
#include "TessaromApp.h"
#include "FrameRig.h"

namespace framerig {

void SetHostEngine(CBackupEngine* engine)
{
    // The fixture told the driver that its client starts before it made the engine.
    TheApp().AdoptEngine(engine, engine != nullptr);
}

CMainFrame* CreateHostFrame()
{
    RegisterProgramMessages();
    // The program's boxes carry its name, which the application takes from its file's name.
    TheApp().m_strAppName = "Tessarom";
    return TheApp().CreateMainFrame();
}

void DestroyHostFrame()
{
    CTessaromApp& app = TheApp();
    // As the program's end closes the main window: every report document goes, then the frame.
    // The template outlives the frame here, and must not keep documents of windows gone.
    app.CloseAllDocuments(FALSE);
    // Not the application's main window any more, so its end does not end the test's loop.
    app.m_pMainWnd = nullptr;
    if (CMainFrame* frame = TheMainFrame())
        frame->DestroyWindow();
    // The store views' windows went with the frame; the next test's frame makes its own.
    ReleaseStoreViews();
}

}  // namespace framerig
