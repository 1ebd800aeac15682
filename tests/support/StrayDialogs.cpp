#include "StrayDialogs.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A window's text without a message to its thread, which may be busy or blocked.
std::string TextOf(HWND window)
{
    wchar_t text[1024] = {};
    const int length = InternalGetWindowText(window, text, 1024);
    char narrow[4096] = {};
    WideCharToMultiByte(CP_ACP, 0, text, length, narrow, sizeof narrow - 1, nullptr, nullptr);
    return narrow;
}

bool IsClass(HWND window, const char* name)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    return _stricmp(className, name) == 0;
}

BOOL CALLBACK CollectDialog(HWND window, LPARAM lParam)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && IsClass(window, "#32770"))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM lParam)
{
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(child);
    return TRUE;
}

std::vector<HWND> ChildrenOf(HWND window)
{
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::string Describe(HWND dialog)
{
    std::string line = "[" + TextOf(dialog) + "]";
    for (HWND child : ChildrenOf(dialog)) {
        if (IsClass(child, "Static") || IsClass(child, "Edit")) {
            const std::string text = TextOf(child);
            if (!text.empty())
                line += " " + text;
        }
    }
    return line;
}

// The buttons to try, the ones that decline first; zero stands for a close.
std::vector<HWND> ButtonsToTry(HWND dialog)
{
    std::vector<HWND> buttons;
    for (int id : {IDCANCEL, IDNO, IDOK}) {
        if (HWND button = GetDlgItem(dialog, id))
            buttons.push_back(button);
    }
    for (HWND child : ChildrenOf(dialog)) {
        if (IsClass(child, "Button") && IsWindowEnabled(child) &&
            std::find(buttons.begin(), buttons.end(), child) == buttons.end())
            buttons.push_back(child);
    }
    buttons.push_back(nullptr);
    return buttons;
}

}  // namespace

StrayDialogCloser::StrayDialogCloser(DWORD limitMs) : m_limitMs(limitMs), m_thread([this] { Run(); })
{
}

StrayDialogCloser::~StrayDialogCloser()
{
    m_stop = true;
    m_thread.join();
}

std::string StrayDialogCloser::Closed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

void StrayDialogCloser::Run()
{
    struct Seen {
        Clock::time_point since;
        int steps = 0;  // ending steps taken
    };
    std::map<HWND, Seen> seen;
    while (!m_stop) {
        std::vector<HWND> dialogs;
        EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
        std::map<HWND, Seen> still;
        const Clock::time_point now = Clock::now();
        for (HWND dialog : dialogs) {
            auto found = seen.find(dialog);
            Seen entry = found == seen.end() ? Seen{now} : found->second;
            const auto due = std::chrono::milliseconds(m_limitMs) + std::chrono::seconds(2) * entry.steps;
            if (now - entry.since >= due) {
                if (entry.steps == 0) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_closed += Describe(dialog) + "\n";
                }
                // Posted, not sent: the dialog's thread takes it in its modal loop, and this thread
                // never waits for a thread that may be stuck.
                const std::vector<HWND> buttons = ButtonsToTry(dialog);
                const size_t step = static_cast<size_t>(entry.steps);
                HWND button = buttons[step < buttons.size() ? step : buttons.size() - 1];
                if (button)
                    PostMessageA(button, BM_CLICK, 0, 0);
                else
                    PostMessageA(dialog, WM_CLOSE, 0, 0);
                ++entry.steps;
            }
            still[dialog] = entry;
        }
        seen.swap(still);
        Sleep(100);
    }
}

}  // namespace testsupport
