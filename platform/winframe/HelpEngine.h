// Opens the program's help file at a numbered context. When the environment variable
// TESSAROM_HELP_LOG names a file, each call is appended to that file as one line instead
// ("context <n> <help file>" or "contents 0 <help file>"), so tests see the calls without a
// help window.
#pragma once

#include <windows.h>

#include <string>

// The help file: the program folder's "TESSAROM.HLP" unless set otherwise.
std::string HelpFilePath();
void SetHelpFilePath(const std::string& path);

// TRUE when the help engine was asked (or the call logged). A missing help file opens nothing
// and gives FALSE: the help engine would block behind its own question.
BOOL OpenHelpContext(HWND owner, UINT context);
BOOL OpenHelpContents(HWND owner);
