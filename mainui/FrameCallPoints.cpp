// Where the main frame meets windows that later parts of the program bring: the start wizard
// and the two item dialogs (file properties, move or rename). Until they exist the frame goes on
// as though none of them were open.
#include "UIState.h"

INT_PTR RunStartWizard(CWnd* /*parent*/)
{
    return START_WIZARD_ABSENT;
}

void RefreshItemDialogsFor(const BackupRecord* /*record*/)
{
}

void CloseItemDialogsFor(const BackupRecord* /*record*/)
{
}
