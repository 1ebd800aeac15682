// Where the main frame meets windows that later parts of the program bring: the two item
// dialogs (file properties, move or rename). Until they exist the frame goes on as though none
// of them were open.
#include "UIState.h"

void RefreshItemDialogsFor(const BackupRecord* /*record*/)
{
}

void CloseItemDialogsFor(const BackupRecord* /*record*/)
{
}

void CloseItemDialogsOfView(const CActiveView* /*view*/)
{
}
