// CCmdUI: the state of one user-interface item of a command (a menu item or a toolbar button)
// while the command's update handler fills it. Menus are updated when they open
// (WM_INITMENUPOPUP), toolbar buttons when the message queue runs empty. The handler is found
// by routing the command with code CN_UPDATE_COMMAND_UI; a command that no object along the
// route has an update handler for is disabled. A handler that does not call Enable leaves the
// item enabled.
#pragma once

#include <windows.h>

#include <string>

class CWnd;

class CCmdUI {
public:
    CCmdUI() = default;
    // The item of command id: position index of menu, or a button of toolBar, or neither.
    explicit CCmdUI(UINT id, UINT index = 0, HMENU menu = nullptr, HWND toolBar = nullptr)
        : m_nID(id), m_nIndex(index), m_hMenu(menu), m_hToolBar(toolBar)
    {
    }

    UINT m_nID = 0;
    UINT m_nIndex = 0;            // position in the menu
    HMENU m_hMenu = nullptr;      // the item is a menu item ...
    HWND m_hToolBar = nullptr;    // ... or a toolbar button (neither: only the state is kept)

    // What the handler asked, also for an item of neither kind.
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    std::string m_text;
    BOOL m_bEnableChanged = FALSE;

    void Enable(BOOL on = TRUE);
    // 0 unchecked, 1 checked, 2 indeterminate (toolbar buttons).
    void SetCheck(int check = 1);
    void SetText(const char* text);

    // Routes CN_UPDATE_COMMAND_UI from target and applies the default rules. TRUE: a handler
    // was found.
    BOOL DoUpdate(CWnd* target, BOOL disableIfNoHandler = TRUE);
};

// Updates every command item of a popup menu (not separators, submenus, system or MDI window
// items) through target's routing.
void UpdateMenuCmdUI(HMENU popup, CWnd* target);

// Whether a command is enabled now by target's routing (the same rules, no item).
BOOL IsCommandEnabled(CWnd* target, UINT id);
