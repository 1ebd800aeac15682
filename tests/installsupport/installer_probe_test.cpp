// LookForTessarom through the host program, as one table: with nothing that answers, with the
// real Tessarom.exe running (the warning, answered with OK, Cancel or Escape), and with windows of
// the test that answer the probe with another value or too late.
#include <gtest/gtest.h>

#include <windows.h>
#include <imm.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "MiskovarResourceIds.h"
#include "ProgramMessages.h"
#include "ProgramRig.h"
#include "installer_host.h"

using namespace testsupport;
using namespace installertest;

namespace {

constexpr DWORD kProbeTimeoutMs = 2000;

// A top-level window on a thread of its own that answers "Tessarom instance check" with a chosen
// value after a chosen time.
class ProbeAnswerWindow {
public:
    ProbeAnswerWindow(LRESULT reply, DWORD delayMs) : m_reply(reply), m_delayMs(delayMs)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_thread = std::thread([this, ready] { Run(ready); });
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    ~ProbeAnswerWindow()
    {
        if (m_threadId)
            PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    ProbeAnswerWindow(const ProbeAnswerWindow&) = delete;
    ProbeAnswerWindow& operator=(const ProbeAnswerWindow&) = delete;

    HWND Handle() const { return m_window; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        static const UINT instanceCheck = RegisterWindowMessageA(INSTANCE_CHECK_MESSAGE_NAME);
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<ProbeAnswerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == instanceCheck && self) {
            Sleep(self->m_delayMs);
            return self->m_reply;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Run(HANDLE ready)
    {
        // No input-method window for this thread: the window itself is the one that answers late.
        ImmDisableIME(0);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"InstallerTestProbeAnswer";
        RegisterClassW(&wc);
        m_window = CreateWindowExW(0, wc.lpszClassName, L"probe answer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                   nullptr, wc.hInstance, this);
        m_threadId = GetCurrentThreadId();
        SetEvent(ready);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(m_window);
    }

    const LRESULT m_reply;
    const DWORD m_delayMs;
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
    std::thread m_thread;
};

enum class Running { Nothing, Tessarom, OtherReply, LateReply };
enum class Answer { None, Ok, Cancel, Escape };

struct LookCase {
    const char* name;
    Running running;
    Answer answer;
    const char* result;
};

void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
}

// Pixels of the warning's yellow triangle in the dialog's icon, read from the screen.
int YellowPixels(HWND icon)
{
    RECT rect = {};
    GetWindowRect(icon, &rect);
    HDC screen = GetDC(nullptr);
    int yellow = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            if (GetRValue(c) > 220 && GetGValue(c) > 220 && GetBValue(c) < 60)
                ++yellow;
        }
    ReleaseDC(nullptr, screen);
    return yellow;
}

// The control that has the keyboard focus in the dialog's thread, or the dialog.
HWND FocusOf(HWND dialog)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return dialog;
}

class LookForTessarom : public programrig::AppTest, public ::testing::WithParamInterface<LookCase> {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        host = InstallHost(base);
        cwd = base + L"Cwd\\";
        ASSERT_TRUE(CreateDirectoryW(cwd.c_str(), nullptr));
    }

    void TearDown() override
    {
        if (tessaromRun && tessaromRun->Running()) {
            EXPECT_TRUE(tessaromRun->Exit());
        }
        tessaromRun.reset();
        answering.reset();
        AppTest::TearDown();
    }

    void StartTessarom()
    {
        WriteConfig(programrig::Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        // A database with a file in it: an empty one greets the first start with a dialog.
        const std::wstring kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        BackUp({kept});
        tessaromRun = std::make_unique<programrig::RunningProgram>(tessarom, L"");
        ASSERT_TRUE(tessaromRun->Started());
        frame = tessaromRun->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
        ASSERT_FALSE(IsWindowVisible(frame));
    }

    // Checks the warning as it is up, then answers it.
    void CheckAndAnswer(HWND dialog, Answer answer)
    {
        checkedWarning = true;
        EXPECT_EQ(ItemText(dialog, IDC_SETUP_WARNING_RUNNING),
                  L"Tessarom Setup has detected that you are already running Tessarom. Please close Tessarom by "
                  L"right clicking Tessarom icon on the Windows task bar and choosing exit.");
        EXPECT_EQ(ItemText(dialog, IDC_SETUP_WARNING_CHOICE),
                  L"Click OK to stop setup and let you close Tessarom before continuing.\nClick Cancel to ignore "
                  L"this warning and continue with setup.");
        EXPECT_EQ(ItemText(dialog, IDOK), L"OK");
        EXPECT_EQ(ItemText(dialog, IDCANCEL), L"Cancel");
        EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK) << "OK is the default button";
        HWND icon = GetDlgItem(dialog, IDC_SETUP_WARNING_ICON);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(GetWindowLongPtrW(icon, GWL_STYLE) & SS_TYPEMASK, SS_ICON);
        EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
        Sleep(300);  // painted
        EXPECT_GT(YellowPixels(icon), 40) << "the library's own warning icon, not the host's icon 1005";
        EXPECT_FALSE(IsWindowVisible(frame)) << "the probe opened no main window";
        if (const char* pause = std::getenv("INSTALLER_TEST_PAUSE_MS"))
            Sleep(static_cast<DWORD>(std::atoi(pause)));
        switch (answer) {
        case Answer::Ok:
            PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            break;
        case Answer::Cancel:
            PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
            break;
        case Answer::Escape:
            PostMessageW(FocusOf(dialog), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            PostMessageW(FocusOf(dialog), WM_KEYUP, VK_ESCAPE, 0xC0010001);
            break;
        case Answer::None:
            ADD_FAILURE() << "no warning expected";
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            break;
        }
    }

    std::wstring host, cwd;
    std::unique_ptr<programrig::RunningProgram> tessaromRun;
    std::unique_ptr<ProbeAnswerWindow> answering;
    HWND frame = nullptr;
    bool checkedWarning = false;
};

TEST_P(LookForTessarom, AnswersAsTheRunningProgramsWindowsTell)
{
    const LookCase& c = GetParam();
    switch (c.running) {
    case Running::Nothing:
        break;
    case Running::Tessarom:
        ASSERT_NO_FATAL_FAILURE(StartTessarom());
        break;
    case Running::OtherReply:
        answering = std::make_unique<ProbeAnswerWindow>(INSTANCE_CHECK_REPLY + 1, 0);
        break;
    case Running::LateReply:
        answering = std::make_unique<ProbeAnswerWindow>(INSTANCE_CHECK_REPLY, 3000);
        break;
    }

    const HostRun run = RunHost(host, {"look"}, cwd, [&](HWND dialog) { CheckAndAnswer(dialog, c.answer); });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("LookForTessarom"), c.result);
    const DWORD elapsedMs = static_cast<DWORD>(std::strtoul(run.Value("elapsedMs").c_str(), nullptr, 10));
    if (c.running == Running::Tessarom) {
        ASSERT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(run.dialogs[0], L"Tessarom - Setup Warning");
        EXPECT_TRUE(checkedWarning);
        Sleep(1000);
        EXPECT_FALSE(IsWindowVisible(frame)) << "Tessarom's main window stays hidden";
        EXPECT_TRUE(tessaromRun->Running());
    } else {
        EXPECT_TRUE(run.dialogs.empty()) << "no warning without Tessarom";
    }
    if (c.running == Running::LateReply) {
        EXPECT_GE(elapsedMs, kProbeTimeoutMs - 100) << "the late window cost its time-out";
        EXPECT_LT(elapsedMs, 3000u) << "the probe did not wait for the late answer";
    } else if (c.running != Running::Tessarom) {
        EXPECT_LT(elapsedMs, kProbeTimeoutMs) << "no probe waited out its time-out";
    }
}

const LookCase kLookCases[] = {
    {"NoTessarom", Running::Nothing, Answer::None, "1"},
    {"TessaromRunningOk", Running::Tessarom, Answer::Ok, "0"},
    {"TessaromRunningCancel", Running::Tessarom, Answer::Cancel, "1"},
    {"TessaromRunningEscape", Running::Tessarom, Answer::Escape, "1"},
    {"AWindowAnswersAnotherValue", Running::OtherReply, Answer::None, "1"},
    {"AWindowAnswersAfterThreeSeconds", Running::LateReply, Answer::None, "1"},
};

INSTANTIATE_TEST_SUITE_P(Running, LookForTessarom, ::testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
