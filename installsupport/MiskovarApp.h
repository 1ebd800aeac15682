// The installer support library's application object: the framework's application class as it
// is. The framework's library entry hands it the library's module handle, so the library's
// dialog and icon always come from its own resources, never from the program that loaded it.
#pragma once

#include "winframe/WinApp.h"

class CMiskovarApp : public CWinApp {
public:
    CMiskovarApp() : CWinApp("Miskovar") {}
};
