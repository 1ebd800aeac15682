// Ends dialogs and message boxes that a test left unanswered, so that a test whose answer went
// wrong fails instead of hanging in the dialog's modal loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// While it lives, a thread of its own looks at the visible dialogs and message boxes of this
// process; one that has been up for longer than the limit is ended as a user would end it
// (Cancel, No or OK, then its other buttons, then a close), one step every two seconds, and noted.
class StrayDialogCloser {
public:
    explicit StrayDialogCloser(DWORD limitMs = 30000);
    ~StrayDialogCloser();
    StrayDialogCloser(const StrayDialogCloser&) = delete;
    StrayDialogCloser& operator=(const StrayDialogCloser&) = delete;

    // The windows it had to end, one line each: "[caption] texts".
    std::string Closed() const;

private:
    void Run();

    const DWORD m_limitMs;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_closed;
    std::thread m_thread;
};

}  // namespace testsupport
