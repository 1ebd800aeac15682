// Shell side of the tray icon.
#include "TrayIcon.h"

#include <shellapi.h>

#include <cstring>

namespace {

NOTIFYICONDATAA IconData(HWND window, UINT id)
{
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = id;
    return data;
}

}  // namespace

bool CTrayIcon::Show(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::string& tip)
{
    NOTIFYICONDATAA data = IconData(window, id);
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = icon;
    strncpy(data.szTip, tip.c_str(), sizeof(data.szTip) - 1);
    m_icon = icon;
    m_tip = tip;
    if (m_added)
        return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    data.uFlags |= NIF_MESSAGE;
    data.uCallbackMessage = callbackMessage;
    if (!Shell_NotifyIconA(NIM_ADD, &data))
        return false;
    m_window = window;
    m_id = id;
    m_added = true;
    return true;
}

void CTrayIcon::Remove()
{
    if (!m_added)
        return;
    NOTIFYICONDATAA data = IconData(m_window, m_id);
    Shell_NotifyIconA(NIM_DELETE, &data);
    m_added = false;
}
