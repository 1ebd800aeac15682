// The setup wizard's single instance: it looks for an open one through its registered message and,
// when one answers, ends with exit code 0 whatever its command line, touching nothing, so the
// main program's repair and "/CheckNewExtensions" starts count as done while a wizard is open.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"

using namespace testsupport;

namespace {

// A top-level window on a thread of its own that answers the setup wizard's instance probe as an
// open wizard does (with the message's identifier) and counts the probes it gets.
class OpenWizardStandIn {
public:
    OpenWizardStandIn()
    {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready)
            Sleep(1);
    }
    ~OpenWizardStandIn()
    {
        // Without its window (it could not be made) the thread's loop is ended directly.
        if (!m_window || !PostMessageW(m_window, WM_CLOSE, 0, 0))
            PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    int Probes() const { return m_probes; }
    bool ProbeHadNoArguments() const { return m_plainProbes == m_probes; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<OpenWizardStandIn*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == self->m_message) {
            ++self->m_probes;
            if (wParam == 0 && lParam == 0)
                ++self->m_plainProbes;
            return static_cast<LRESULT>(self->m_message);
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Run()
    {
        m_threadId = GetCurrentThreadId();
        m_message = RegisterWindowMessageA("TessaromPelandraInstance Loaded");
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OpenWizardStandIn";
        RegisterClassW(&wc);
        m_window = CreateWindowW(wc.lpszClassName, L"Open wizard", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_ready = true;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
    UINT m_message = 0;
    std::atomic<int> m_probes{0};
    std::atomic<int> m_plainProbes{0};
};

class FirstPelandra : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(FirstPelandra, EndsWithZeroAndTouchesNothingWhileAWizardIsOpen)
{
    OpenWizardStandIn open;
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring exe = InstallProgram(ProductPath(L"Pelandra.exe"), folder);
    const ProcessResult r = RunProgram(exe, GetParam(), 30000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_FALSE(FileExists(folder + L"Tessarom.ini"));
    EXPECT_FALSE(FileExists(folder + L"TSRMBACK.INI"));
    EXPECT_EQ(open.Probes(), 1);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, FirstPelandra,
                         ::testing::Values(L"", L"/CheckNewExtensions", L"/WrongBackupLocation", L"/WrongMaxVersions",
                                           L"/WrongCompression", L"/WrongExtensionList", L"/Change", L"/Foo",
                                           L"CLI W:\\Docs", L"/InstallShieldCall"));

TEST(FirstPelandraProbe, AnOpenWizardIsAskedAndTheNewOneEnds)
{
    OpenWizardStandIn open;
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring exe = InstallProgram(ProductPath(L"Pelandra.exe"), folder);
    const ProcessResult r = RunProgram(exe, L"/CheckNewExtensions", 30000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(open.Probes(), 1) << "the probe stops at the first wizard that answers";
    EXPECT_TRUE(open.ProbeHadNoArguments());
}

}  // namespace
