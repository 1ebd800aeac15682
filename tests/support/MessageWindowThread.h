// The message windows of the tests and benchmarks that stand in for the engine's notification
// window: MessageWindow hands every message to a handler on the thread that made it;
// MessageWindowThread is such a window on a thread of its own, so the engine can post and send
// to it from its threads while the handler runs on the window's thread.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>

class MessageWindow {
public:
    // Handles one message: true with *result when it was handled, false to leave it to the
    // default handling.
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)>;

    // messageOnly: a message-only window (HWND_MESSAGE); otherwise a small top-level one.
    explicit MessageWindow(Handler handler, bool messageOnly = true);
    // Destroys the window unless it is gone already (on the thread that made it).
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    HWND window_ = nullptr;
};

class MessageWindowThread {
public:
    using Handler = MessageWindow::Handler;

    explicit MessageWindowThread(Handler handler, bool messageOnly = true);
    ~MessageWindowThread();
    MessageWindowThread(const MessageWindowThread&) = delete;
    MessageWindowThread& operator=(const MessageWindowThread&) = delete;

    HWND Handle() const { return window_; }
    // Destroys the window and ends its thread; later messages to the handle fail. Safe to call
    // twice.
    void Destroy();

private:
    Handler handler_;
    HWND window_ = nullptr;
    std::thread thread_;
};
