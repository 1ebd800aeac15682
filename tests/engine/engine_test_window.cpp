#include "engine_test_window.h"

namespace enginetest {

namespace {

constexpr wchar_t kClassName[] = L"TessaromEngineTestWindow";
constexpr UINT kFirstEngineMessage = WM_ENGINE_ITEM_ADDED;
constexpr UINT kLastEngineMessage = WM_ENGINE_TREE_ITEM_STATE;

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

EngineTestWindow::EngineTestWindow()
{
    RegisterWindowClass();
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready; });
}

EngineTestWindow::~EngineTestWindow()
{
    Release();
    Destroy();
}

void EngineTestWindow::Run()
{
    HWND window = CreateWindowExW(0, kClassName, L"engine test", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = window;
        m_ready = true;
    }
    m_changed.notify_all();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

void EngineTestWindow::Destroy()
{
    if (!m_thread.joinable())
        return;
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    m_thread.join();
}

LRESULT CALLBACK EngineTestWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam)
{
    auto* self = reinterpret_cast<EngineTestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    bool handled = false;
    LRESULT result = self ? self->OnMessage(message, wParam, lParam, &handled) : 0;
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT EngineTestWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    if (message < kFirstEngineMessage || message > kLastEngineMessage)
        return 0;
    *handled = true;
    EngineMessage record;
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    record.sent = InSendMessage() != FALSE;
    if (record.sent && ItemMessageList(message) >= 0 &&
        ItemMessageBase(message) == WM_ENGINE_ITEM_REMOVED && lParam) {
        const auto* item = reinterpret_cast<const BackupRecord*>(lParam);
        record.path.assign(item->path, item->length);
        record.flags = item->flags;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_messages.push_back(record);
    LRESULT reply = 0;
    if (message == WM_ENGINE_QUESTION && wParam < 4)
        reply = m_answers[wParam];
    if (record.sent && m_holdArmed && message == m_holdMessage &&
        (m_holdWParam == kAnyWParam || m_holdWParam == wParam)) {
        m_holdArmed = false;
        m_holding = true;
        m_released = false;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_holding = false;
        if (message == WM_ENGINE_QUESTION && wParam < 4)
            reply = m_answers[wParam];  // the test may have changed its mind while holding
    }
    m_changed.notify_all();
    return reply;
}

void EngineTestWindow::SetAnswer(int questionType, LRESULT reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[questionType] = reply;
}

void EngineTestWindow::HoldNext(UINT message, WPARAM wParam)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdArmed = true;
    m_holdMessage = message;
    m_holdWParam = wParam;
}

bool EngineTestWindow::WaitHeld(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_holding; });
}

void EngineTestWindow::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdArmed = false;
        m_released = true;
    }
    m_changed.notify_all();
}

std::vector<EngineMessage> EngineTestWindow::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

void EngineTestWindow::ClearMessages()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

bool EngineTestWindow::WaitFor(const std::function<bool(const std::vector<EngineMessage>&)>& done,
                               DWORD timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return done(m_messages); });
}

bool EngineTestWindow::WaitForMessage(UINT message, WPARAM wParam, DWORD timeoutMs) const
{
    return WaitFor([&](const std::vector<EngineMessage>& messages) {
        return CountMessages(messages, message, wParam) > 0;
    }, timeoutMs);
}

size_t CountMessages(const std::vector<EngineMessage>& messages, UINT message, WPARAM wParam)
{
    size_t count = 0;
    for (const EngineMessage& m : messages)
        if (m.message == message && (wParam == EngineTestWindow::kAnyWParam || m.wParam == wParam))
            ++count;
    return count;
}

}  // namespace enginetest
