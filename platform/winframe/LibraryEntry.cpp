// The entry of a library that carries its own application object (one global object of a class
// derived from CWinApp, constructed before this runs). The object takes the library's module
// handle, so the library's dialogs, icons and texts are loaded from the library itself and never
// from the program that loaded it. Loading always succeeds.
#include <windows.h>

#include "WinApp.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        if (CWinApp* app = AfxGetApp())
            app->m_hInstance = instance;
    }
    return TRUE;
}
