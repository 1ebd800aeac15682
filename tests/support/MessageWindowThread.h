// MessageWindowThread: a window on a thread of its own that hands every message to a handler,
// for the tests and benchmarks that stand in for the engine's notification window. The engine
// posts and sends to it from its threads; the handler runs on the window's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <thread>

class MessageWindowThread {
public:
    // Handles one message: true with *result when it was handled, false to leave it to the
    // default handling.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

    // messageOnly: a message-only window (HWND_MESSAGE); otherwise a small top-level one.
    explicit MessageWindowThread(Handler handler, bool messageOnly = true);
    ~MessageWindowThread();
    MessageWindowThread(const MessageWindowThread&) = delete;
    MessageWindowThread& operator=(const MessageWindowThread&) = delete;

    HWND Handle() const { return window_; }
    // Destroys the window and ends its thread; later messages to the handle fail. Safe to call
    // twice.
    void Destroy();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    HWND window_ = nullptr;
    std::thread thread_;
};
