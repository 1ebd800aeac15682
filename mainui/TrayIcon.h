// The main frame's icon in the shell's notification area: one icon and tooltip per engine state,
// clicks reported to the frame by its callback message.
#pragma once

#include <windows.h>

#include <string>

class CTrayIcon {
public:
    CTrayIcon() = default;
    ~CTrayIcon() = default;
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // Adds the icon at the first call (with the callback message) and changes its picture and
    // tooltip at later ones. true when the shell took it. A first add that the shell refused
    // is tried again at the next call, so the icon is not lost for the whole run.
    bool Show(HWND window, UINT id, UINT callbackMessage, HICON icon, const std::string& tip);
    // Takes the icon out of the notification area (nothing when it is not there).
    void Remove();

    bool Added() const { return m_added; }
    HICON Icon() const { return m_icon; }
    const std::string& Tip() const { return m_tip; }

private:
    HWND m_window = nullptr;
    UINT m_id = 0;
    bool m_added = false;
    HICON m_icon = nullptr;
    std::string m_tip;
};
