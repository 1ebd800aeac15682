#include "AppDialogsBase.h"

#include "BackupSettings.h"
#include "ResourceIds.h"
#include "winframe/HelpEngine.h"
#include "winframe/Strings.h"

#include <cstdarg>
#include <cstdio>

CAppDialog::CAppDialog(UINT templateId, CWnd* parent, UINT helpContext, bool helpButton)
    : CDialog(templateId, parent), m_helpContext(helpContext), m_helpButton(helpButton)
{
}

LRESULT CAppDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HELP) {
        OpenHelpContext(m_hWnd, m_helpContext);
        return TRUE;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CAppDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_helpButton && LOWORD(wParam) == ID_HELP_CONTENTS) {
        OpenHelpContext(m_hWnd, m_helpContext);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

CWnd* AppMainWindow()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

std::string FormatStringText(UINT formatId, ...)
{
    std::string format = LoadText(formatId);
    char text[512];
    va_list args;
    va_start(args, formatId);
    int length = vsnprintf(text, sizeof(text), format.c_str(), args);
    va_end(args);
    return length < 0 ? std::string() : std::string(text);
}

std::string LocationWithBackslash(const char* location)
{
    std::string text = location ? location : "";
    if (!text.empty() && text.back() != '\\')
        text += '\\';
    return text;
}

void WriteGeneralKey(const CBackupSettings& settings, const char* key, const std::string& value)
{
    WritePrivateProfileStringA("General", key, value.c_str(), settings.ConfigFilePath);
}
