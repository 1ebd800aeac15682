// A real window on a thread of its own that receives the engine's messages, records them, and
// answers the sent ones; tests can hold a sent message in its handler (the engine thread then
// waits in the send) until they release it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BackupEngine.h"
#include "MessageWindowThread.h"

namespace enginerig {

struct EngineMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool sent = false;      // arrived by SendMessage
    std::wstring path;      // a sent item removal: the record's path, read during the send
    uint16_t flags = 0;     // ... and its flags
};

class EngineTestWindow {
public:
    EngineTestWindow();
    ~EngineTestWindow();
    EngineTestWindow(const EngineTestWindow&) = delete;
    EngineTestWindow& operator=(const EngineTestWindow&) = delete;

    HWND Handle() const { return m_window; }
    // Destroys the window (its thread ends); later sends to the handle fail.
    void Destroy();

    // The reply to a question of this type (default 1, "No"; the storage question: Stopped).
    void SetAnswer(int questionType, LRESULT reply);
    // The next sent message with this number (and wParam, unless any) is held in the handler.
    void HoldNext(UINT message, WPARAM wParam = kAnyWParam);
    // Waits until the held message arrived; false on time-out.
    bool WaitHeld(DWORD timeoutMs = 30000);
    void Release();

    std::vector<EngineMessage> Messages() const;
    void ClearMessages();
    // Waits until the recorded messages satisfy the predicate; false on time-out.
    bool WaitFor(const std::function<bool(const std::vector<EngineMessage>&)>& done,
                 DWORD timeoutMs = 30000) const;
    // Waits for a message with this number and wParam (any when kAnyWParam).
    bool WaitForMessage(UINT message, WPARAM wParam = kAnyWParam, DWORD timeoutMs = 30000) const;

    static constexpr WPARAM kAnyWParam = static_cast<WPARAM>(-1);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

    HWND m_window = nullptr;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<EngineMessage> m_messages;
    LRESULT m_answers[4] = {1, 1, REPLY_SWITCH_TO_STOPPED, 1};  // never "try again" for ever
    bool m_holdArmed = false;
    UINT m_holdMessage = 0;
    WPARAM m_holdWParam = kAnyWParam;
    bool m_holding = false;
    bool m_released = false;
    // Last: its thread starts when everything its handler uses is there, and ends first.
    MessageWindowThread m_host;
};

// Counts of recorded messages with this number (and wParam).
size_t CountMessages(const std::vector<EngineMessage>& messages, UINT message,
                     WPARAM wParam = EngineTestWindow::kAnyWParam);

}  // namespace enginerig
