// The functions the installation script calls, exported under their plain names by Miskovar.def
// with the standard Windows calling convention and 32-bit integer results.
#include <windows.h>

#include "InstallerCopies.h"
#include "InstanceProbe.h"
#include "SetupWarningDlg.h"

extern "C" {

// 0: Tessarom runs and the user chose to stop the setup; 1: go on with the setup.
INT32 WINAPI LookForTessarom(INT32)
{
    CSetupWarningDlg warning;
    if (!FindRunningTessarom())
        return 1;
    return warning.DoModal() == IDOK ? 0 : 1;
}

INT32 WINAPI CopyImageFiles(LPCSTR sourceFolder, LPCSTR targetFolder)
{
    CopyImageFileSet(sourceFolder, targetFolder);
    return 1;
}

INT32 WINAPI CopyClientFiles(LPCSTR sourceFolder, LPCSTR targetFolder, INT32)
{
    CopyClientFileSet(sourceFolder, targetFolder);
    return 1;
}

}  // extern "C"
