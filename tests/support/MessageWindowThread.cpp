#include "MessageWindowThread.h"

#include <mutex>

namespace {

constexpr wchar_t kClassName[] = L"TessaromMessageWindow";

void RegisterWindowClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
    });
}

}  // namespace

MessageWindow::MessageWindow(Handler handler, bool messageOnly) : handler_(std::move(handler))
{
    RegisterWindowClass();
    window_ = CreateWindowExW(0, kClassName, L"", messageOnly ? 0 : WS_OVERLAPPED, 0, 0, 10, 10,
                              messageOnly ? HWND_MESSAGE : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
}

MessageWindow::~MessageWindow()
{
    if (IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->handler_ && self->handler_(message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

MessageWindowThread::MessageWindowThread(Handler handler, bool messageOnly) : handler_(std::move(handler))
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready, messageOnly] {
        // WM_CLOSE (from Destroy) ends the window, and its end ends the thread's loop.
        MessageWindow window(
            [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
                if (message == WM_CLOSE) {
                    DestroyWindow(window_);
                    *result = 0;
                    return true;
                }
                if (message == WM_DESTROY) {
                    PostQuitMessage(0);
                    *result = 0;
                    return true;
                }
                return handler_ && handler_(message, wParam, lParam, result);
            },
            messageOnly);
        window_ = window.Handle();
        SetEvent(ready);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

MessageWindowThread::~MessageWindowThread()
{
    Destroy();
}

void MessageWindowThread::Destroy()
{
    if (!thread_.joinable())
        return;
    if (window_)
        PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
}
