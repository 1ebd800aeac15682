#include "ProgramRigStartWizard.h"

#include <cstdio>

#include "ProgramRigApp.h"
#include "EngineRigStarted.h"

namespace programrig {

namespace {

POINT ScreenPoint(HWND window, POINT at)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return {r.left + at.x, r.top + at.y};
}

void SendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
    Sleep(60);
}

bool IsStartWizard(HWND window)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
        return false;
    // Both forms hold the "&Current Activity" button 1140; message boxes do not.
    return GetDlgItem(window, 1140) != nullptr;
}

}  // namespace

POINT RowPoint(int row)
{
    return {284, kRowTops[row] + 24};
}

HWND FindStartWizard(DWORD processId)
{
    for (HWND window : programrig::ProcessWindows(processId))
        if (IsStartWizard(window))
            return window;
    return nullptr;
}

HWND WaitForStartWizard(DWORD processId, DWORD timeoutMs)
{
    HWND found = nullptr;
    enginerig::WaitUntil([&] { return (found = FindStartWizard(processId)) != nullptr; }, timeoutMs);
    return found;
}

bool WaitUntilGone(HWND window, DWORD timeoutMs)
{
    return enginerig::WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

void MoveTo(HWND window, POINT at)
{
    const POINT p = ScreenPoint(window, at);
    SetCursorPos(p.x, p.y);
    // A relative move of nothing, so the window under the pointer hears of it as input.
    SendMouse(MOUSEEVENTF_MOVE);
}

void Press(HWND window, POINT at)
{
    MoveTo(window, at);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
}

void Release(HWND window, POINT at)
{
    MoveTo(window, at);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

void Click(HWND window, POINT at)
{
    Press(window, at);
    Release(window, at);
}

void Key(WORD virtualKey)
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = virtualKey;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof inputs[0]);
    Sleep(60);
}

COLORREF ScreenColour(HWND window, POINT at)
{
    const POINT p = ScreenPoint(window, at);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

void SaveScreenshot(const std::wstring& name)
{
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"TESSAROM_SCREENSHOTS", folder, MAX_PATH))
        return;
    Sleep(300);  // the last paint settles
    HDC screen = GetDC(nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP shot = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, shot);
    BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    const DWORD stride = ((w * 3 + 3) & ~3);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * h;
    const std::wstring path = std::wstring(folder) + L"\\" + name + L".bmp";
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        fwrite(&file, sizeof file, 1, out);
        fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        fwrite(bits, stride, h, out);
        fclose(out);
    }
    DeleteDC(memory);
    DeleteObject(shot);
    ReleaseDC(nullptr, screen);
}

bool ControlEnabled(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

std::vector<HWND> VisibleChildren(HWND window)
{
    std::vector<HWND> found;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child))
            found.push_back(child);
    return found;
}

}  // namespace programrig
