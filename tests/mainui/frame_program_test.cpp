// The main frame of the real Tessarom.exe, watched from outside: the used pane of its status bar
// after files changed, and a storage that goes away while the program runs.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>

#include "ProgramRig.h"
#include "EngineRig.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

constexpr UINT kResume = 32822;
constexpr int kUsedPane = 3;
constexpr int kMediaLogButton = 1100;

// The text of a pane of another process's status bar: the bar writes it into memory of its own
// process, which is read back from there.
std::string PaneText(HWND bar, DWORD processId, int pane)
{
    std::string text;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return text;
    const SIZE_T size = 512;
    void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        const LRESULT length = SendMessageA(bar, SB_GETTEXTLENGTHA, pane, 0);
        if (LOWORD(length) < size) {
            SendMessageA(bar, SB_GETTEXTA, pane, reinterpret_cast<LPARAM>(remote));
            char local[size] = {};
            SIZE_T read = 0;
            if (ReadProcessMemory(process, remote, local, size - 1, &read))
                text = local;
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return text;
}

// A visible dialog of the process with this caption, or none.
HWND FindDialog(DWORD processId, const std::string& caption)
{
    for (HWND window : ProcessWindows(processId)) {
        char className[64] = {};
        char text[256] = {};
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, text, sizeof text);
        if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) && caption == text)
            return window;
    }
    return nullptr;
}

class FrameProgramTest : public AppTest {
protected:
    void StartWithOneStoredFile()
    {
        WriteConfig(Options("BackupFrequency=0\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        // One file stored beforehand, so the storage is not empty (no first-run greeting).
        const std::wstring existing = work + L"existing.bin";
        WriteOriginal(existing, SampleContent(1024 * 1024, 1));
        BackUp({existing});
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
        bar = FindWindowExA(frame, nullptr, STATUSCLASSNAMEA, nullptr);
        ASSERT_NE(bar, nullptr);
    }
    bool UsedPaneShows(const std::string& text, DWORD timeoutMs = 60000)
    {
        return WaitUntil([&] { return PaneText(bar, running->ProcessId(), kUsedPane) == text; }, timeoutMs);
    }
    std::string UsedPane() { return PaneText(bar, running->ProcessId(), kUsedPane); }

    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
    HWND bar = nullptr;
};

TEST_F(FrameProgramTest, ChangedFileIsStoredAndTheUsedPaneShowsTheStorage)
{
    StartWithOneStoredFile();
    ASSERT_TRUE(UsedPaneShows("Used: 1.0M")) << UsedPane();

    WriteOriginal(work + L"Letters\\new.bin", SampleContent(512 * 1024, 2));
    EXPECT_TRUE(UsedPaneShows("Used: 1.5M")) << UsedPane();

    // A second start of the program opens this one's main window, with its status bar.
    EXPECT_EQ(ProbeWindow(frame, 0), INSTANCE_CHECK_REPLY);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) != FALSE; }, 30000));
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_TRUE(running->Exit());
}

TEST_F(FrameProgramTest, StorageAwayIsLoggedAndResumeStoresTheLoggedFile)
{
    StartWithOneStoredFile();
    ASSERT_TRUE(UsedPaneShows("Used: 1.0M")) << UsedPane();

    const std::wstring store = storage.substr(0, storage.size() - 1);
    const std::wstring away = base + L"StoreAway";
    ASSERT_TRUE(MoveFileW(store.c_str(), away.c_str())) << GetLastError();
    WriteOriginal(work + L"while-away.bin", SampleContent(512 * 1024, 3));
    HWND media = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (media = FindDialog(running->ProcessId(), "Tessarom: Unavailable Media")) != nullptr; },
                        60000));
    SendMessageA(GetDlgItem(media, kMediaLogButton), BM_CLICK, 0, 0);
    // Logging: the storage is closed, nothing is stored, the pane shows no storage.
    EXPECT_TRUE(UsedPaneShows("Used: 0.0M")) << UsedPane();

    ASSERT_TRUE(MoveFileW(away.c_str(), store.c_str())) << GetLastError();
    PostMessageA(frame, WM_COMMAND, kResume, 0);
    // The logged file is stored once the storage is open again.
    EXPECT_TRUE(UsedPaneShows("Used: 1.5M")) << UsedPane();
    EXPECT_TRUE(running->Exit());
}

}  // namespace
