#include "EngineRigWindow.h"

namespace enginerig {

namespace {

constexpr UINT kFirstEngineMessage = WM_ENGINE_ITEM_ADDED;
constexpr UINT kLastEngineMessage = WM_ENGINE_TREE_ITEM_STATE;

}  // namespace

EngineTestWindow::EngineTestWindow()
    : m_host(
          [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
              bool handled = false;
              *result = OnMessage(message, wParam, lParam, &handled);
              return handled;
          },
          false)
{
    m_window = m_host.Handle();
}

EngineTestWindow::~EngineTestWindow()
{
    Release();
    Destroy();
}

void EngineTestWindow::Destroy()
{
    m_host.Destroy();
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

}  // namespace enginerig
