#include "CmdUI.h"

#include <commctrl.h>

#include "FrameworkIds.h"
#include "Wnd.h"

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
    if (m_hMenu)
        ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    else if (m_hToolBar)
        ::SendMessageA(m_hToolBar, TB_ENABLEBUTTON, m_nID, MAKELPARAM(on ? TRUE : FALSE, 0));
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
    if (m_hMenu) {
        ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_hToolBar) {
        ::SendMessageA(m_hToolBar, TB_CHECKBUTTON, m_nID, MAKELPARAM(check == 1, 0));
        ::SendMessageA(m_hToolBar, TB_INDETERMINATE, m_nID, MAKELPARAM(check == 2, 0));
    }
}

void CCmdUI::SetText(const char* text)
{
    m_text = text ? text : "";
    if (!m_hMenu)
        return;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = m_text.data();
    ::SetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info);
}

BOOL CCmdUI::DoUpdate(CWnd* target, BOOL disableIfNoHandler)
{
    m_bEnableChanged = FALSE;
    const BOOL handled = target && target->RouteCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (!handled) {
        if (disableIfNoHandler)
            Enable(FALSE);
    } else if (!m_bEnableChanged) {
        Enable(TRUE);
    }
    return handled;
}

void UpdateMenuCmdUI(HMENU popup, CWnd* target)
{
    const int count = ::GetMenuItemCount(popup);
    for (int index = 0; index < count; ++index) {
        const UINT id = ::GetMenuItemID(popup, index);
        // Separators (0), submenus (-1), system commands and the MDI window list are not commands.
        if (id == 0 || id == static_cast<UINT>(-1) || id >= 0xF000)
            continue;
        CCmdUI(id, static_cast<UINT>(index), popup).DoUpdate(target, TRUE);
    }
}

BOOL IsCommandEnabled(CWnd* target, UINT id)
{
    CCmdUI probe(id);
    probe.DoUpdate(target, TRUE);
    return probe.m_bEnabled;
}
