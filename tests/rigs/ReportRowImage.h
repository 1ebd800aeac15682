// The image a report view's row holds, read without the reading itself looking the row's icon up
// (namespace framerig).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ActiveView.h"

namespace framerig {

// I_IMAGECALLBACK while the row's icon has not been looked up.
inline int StoredRowImage(CActiveView* view, int row)
{
    view->HoldIconLookups(true);
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageA(view->m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    view->HoldIconLookups(false);
    return item.iImage;
}

}  // namespace framerig
