// What a program's start costs when it makes a window, step by step: bench_start_window STAGE
//   0  the window library imported, nothing called
//   1  the desktop asked for (the display driver comes up)
//   2  and every top-level window asked once, as a start-up looks for a running instance
//   3  and one hidden top-level window made and destroyed, as a command-line restore makes it
// bench_restore times each stage beside bench_start_empty.
#include <windows.h>

#include <cstdlib>

namespace {

BOOL CALLBACK AskWindow(HWND window, LPARAM message)
{
    DWORD_PTR reply = 0;
    SendMessageTimeoutA(window, static_cast<UINT>(message), 0, 0, SMTO_NORMAL, 2000, &reply);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv)
{
    const int stage = argc > 1 ? std::atoi(argv[1]) : 0;
    if (stage >= 1)
        GetDesktopWindow();
    if (stage >= 2)
        EnumWindows(AskWindow, static_cast<LPARAM>(RegisterWindowMessageA("bench start probe")));
    if (stage >= 3) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "BenchStartProbe";
        RegisterClassA(&windowClass);
        const HWND window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                            windowClass.hInstance, nullptr);
        if (!window)
            return 1;
        DestroyWindow(window);
    }
    return 0;
}
