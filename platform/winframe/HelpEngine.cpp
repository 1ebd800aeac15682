#include "HelpEngine.h"

#include <string>

namespace {

std::string g_helpFile;

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of('\\');
    return slash == std::string::npos ? std::string(".\\") : folder.substr(0, slash + 1);
}

// Appends one line to the file the environment names; false when no file is named.
bool LogHelpCall(const char* what, UINT context)
{
    char logPath[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableA("TESSAROM_HELP_LOG", logPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    const std::string line = std::string(what) + " " + std::to_string(context) + " " + HelpFilePath() + "\r\n";
    HANDLE file = ::CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ::CloseHandle(file);
    }
    return true;
}

BOOL OpenHelp(HWND owner, UINT command, const char* what, UINT context)
{
    if (LogHelpCall(what, context))
        return TRUE;
    const std::string file = HelpFilePath();
    if (::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    return ::WinHelpA(owner, file.c_str(), command, context);
}

}  // namespace

std::string HelpFilePath()
{
    return g_helpFile.empty() ? ProgramFolder() + "TESSAROM.HLP" : g_helpFile;
}

void SetHelpFilePath(const std::string& path)
{
    g_helpFile = path;
}

BOOL OpenHelpContext(HWND owner, UINT context)
{
    return OpenHelp(owner, HELP_CONTEXT, "context", context);
}

BOOL OpenHelpContents(HWND owner)
{
    return OpenHelp(owner, HELP_FINDER, "contents", 0);
}
