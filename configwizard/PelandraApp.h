// CPelandraApp: the setup wizard's application object. Its start-up is the whole run: version
// check, tables, messages, the single-instance probe, the command line, the configuration with
// its backup copy, the location, the main dialog and the end of the run. The process ends with
// exit code 0 on every path.
#pragma once

#include "winframe/WinFrame.h"

class CPelandraApp : public CWinApp {
public:
    CPelandraApp() : CWinApp("Pelandra") {}

    // Runs the wizard; always FALSE, so the process ends when it returns.
    BOOL InitInstance() override;
    int ExitInstance() override { return 0; }

private:
    // Steps 8 to 15: progress dialog and configuration, backup copy, location, main dialog, end.
    void RunWizard();
    void EndOfRun(int result);
};
