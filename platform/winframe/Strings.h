// Texts of the string table and conversions between the ANSI code page and UTF-16.
#pragma once

#include <windows.h>

#include <string>

// The module whose resources (strings, menus, dialogs, bitmaps) the framework loads: the
// program's own file unless set otherwise.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
// The program's instance (the application's m_hInstance, or the program's own module).
HINSTANCE AfxGetInstanceHandle();

// The string-table text of an id, whole (no length limit); empty when there is none.
std::string LoadText(UINT id);
std::wstring LoadWideText(UINT id);

// Part `index` (from 0) of a text whose parts are separated by "\n", as command strings are
// (prompt, then tooltip) and frame strings are (title, document name, ...); empty when missing.
std::string TextPart(const std::string& text, size_t index);

// Conversions through the ANSI code page; a null pointer gives an empty text.
std::string WideToAnsi(const WCHAR* text);
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const char* text);
std::wstring AnsiToWide(const std::string& text);
