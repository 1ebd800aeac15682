#include "MessageBoxes.h"

#include "ModalState.h"
#include "WinApp.h"
#include "Wnd.h"

namespace {
std::string g_caption;
bool g_captionSet = false;
}

UINT MessageBoxFlags(BoxKind kind)
{
    const UINT always = MB_TOPMOST | MB_SETFOREGROUND;
    switch (kind) {
    case BoxKind::Error:
        return always | MB_OK | MB_ICONSTOP;
    case BoxKind::Question:
        return always | MB_YESNO | MB_ICONQUESTION;
    case BoxKind::Notice:
        return always | MB_OK | MB_ICONINFORMATION;
    case BoxKind::Offer:
        return always | MB_YESNO | MB_ICONINFORMATION;
    }
    return always | MB_OK;
}

HWND MessageBoxOwner()
{
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd))
        return main->m_hWnd;
    return nullptr;
}

void SetMessageBoxCaption(const std::string& caption)
{
    g_caption = caption;
    g_captionSet = true;
}

std::string MessageBoxCaption()
{
    if (g_captionSet)
        return g_caption;
    CWinApp* app = AfxGetApp();
    return app ? app->m_strAppName : std::string();
}

int ShowMessageBox(BoxKind kind, const std::string& text)
{
    CModalScope modal;
    return ::MessageBoxA(MessageBoxOwner(), text.c_str(), MessageBoxCaption().c_str(), MessageBoxFlags(kind));
}

std::string ReplaceFirst(std::string text, const std::string& marker, const std::string& value)
{
    if (marker.empty())
        return text;
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
    return text;
}

std::string ReplaceFirstTwo(const std::string& text, const std::string& first, const std::string& second)
{
    const size_t at1 = text.find("%1");
    const size_t at2 = text.find("%2");
    std::string result;
    size_t from = 0;
    // The two markers in the order they stand in the text.
    const bool firstComesFirst = at1 != std::string::npos && (at2 == std::string::npos || at1 < at2);
    const size_t positions[2] = {firstComesFirst ? at1 : at2, firstComesFirst ? at2 : at1};
    const std::string* values[2] = {firstComesFirst ? &first : &second, firstComesFirst ? &second : &first};
    for (int i = 0; i < 2; ++i) {
        if (positions[i] == std::string::npos)
            continue;
        result.append(text, from, positions[i] - from);
        result.append(*values[i]);
        from = positions[i] + 2;
    }
    result.append(text, from, std::string::npos);
    return result;
}
