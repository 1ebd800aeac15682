// The start-up splash: decided before any object exists (no splash for a delay of 100 ms or
// less), its counts refreshed from the engine while it is up, its picture painted from bitmap
// 158, and its end by its own timer or by Escape, after which the object is gone too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "DibImage.h"
#include "ResourceIds.h"
#include "SplashWnd.h"
#include "FrameRigDialogs.h"

using namespace framerig;

namespace {

class Splash : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CSplashWnd::Instances(), 0); }
    void TearDown() override
    {
        EXPECT_EQ(CSplashWnd::Instances(), 0) << "every splash deleted itself";
        if (IsWindow(shown))
            DestroyWindow(shown);  // a failed test leaves nothing for the next one
    }

    CSplashWnd* ShowWithDelay(int delayMs)
    {
        settings.SplashScreenDelay = delayMs;
        CSplashWnd* splash = CSplashWnd::Show(settings, &engine);
        shown = splash ? splash->m_hWnd : nullptr;
        return splash;
    }

    HWND shown = nullptr;
    CBackupSettings settings;
    CBackupEngine engine;  // not started: the counters the splash reads
};

TEST_F(Splash, DelayOf100OrLessShowsNothing)
{
    for (int delay : {100, 0, -5}) {
        SCOPED_TRACE(delay);
        EXPECT_EQ(ShowWithDelay(delay), nullptr);
        EXPECT_EQ(CSplashWnd::Instances(), 0) << "no object was made";
        EXPECT_EQ(WaitForDialog("", 100), nullptr);
    }
}

TEST_F(Splash, ShowsTheCountsAndEndsByItself)
{
    engine.FilesStored = 1234;
    engine.FilesPending = 7;
    CSplashWnd* splash = ShowWithDelay(1500);
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(CSplashWnd::Instances(), 1);
    HWND window = splash->m_hWnd;
    ASSERT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(WindowText(window), "");
    EXPECT_EQ((GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION), 0) << "no caption";
    std::vector<ControlInfo> controls = Controls(window);
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(controls[0].id, IDC_SPLASH_PICTURE);
    EXPECT_EQ(controls[1].text, "Files backed up:");
    EXPECT_EQ(controls[2].id, IDC_SPLASH_BACKED_UP);
    EXPECT_EQ(controls[3].text, "Files pending:");
    EXPECT_EQ(controls[4].id, IDC_SPLASH_PENDING);
    EXPECT_EQ(ItemText(window, IDC_SPLASH_BACKED_UP), "1234");
    EXPECT_EQ(ItemText(window, IDC_SPLASH_PENDING), "7");
    // Centred on the screen.
    RECT rect;
    GetWindowRect(window, &rect);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(abs((rect.left + rect.right) - (work.left + work.right)), 2);
    EXPECT_LE(abs((rect.top + rect.bottom) - (work.top + work.bottom)), 2);

    // The counts follow the engine while the splash is up.
    engine.FilesStored = 1240;
    engine.FilesPending = 1;
    EXPECT_TRUE(PumpUntil([&] {
        return ItemText(window, IDC_SPLASH_BACKED_UP) == "1240" && ItemText(window, IDC_SPLASH_PENDING) == "1";
    }));
    // Then its first timer ends it, and the object with it.
    EXPECT_TRUE(WaitUntilGone(window));
    EXPECT_EQ(CSplashWnd::Instances(), 0);
}

TEST_F(Splash, ShortestDelayThatShows)
{
    CSplashWnd* splash = ShowWithDelay(101);
    ASSERT_NE(splash, nullptr);
    HWND window = splash->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(WaitUntilGone(window));
}

TEST_F(Splash, EscapeEndsIt)
{
    CSplashWnd* splash = ShowWithDelay(600000);
    ASSERT_NE(splash, nullptr);
    HWND window = splash->m_hWnd;
    PressKey(window, VK_ESCAPE);
    EXPECT_TRUE(WaitUntilGone(window, 5000)) << "long before its timer";
}

TEST_F(Splash, F1OpensItsHelpContext)
{
    HelpLog log;
    CSplashWnd* splash = ShowWithDelay(600000);
    ASSERT_NE(splash, nullptr);
    HWND window = splash->m_hWnd;
    HELPINFO info = {};
    info.cbSize = sizeof(info);
    SendMessageA(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(log.Contexts(), std::vector<UINT>{101});
    DestroyWindow(window);
}

// The picture control shows bitmap 158 pixel for pixel from its top left corner.
TEST_F(Splash, PicturePaintsTheSplashBitmap)
{
    CSplashWnd* splash = ShowWithDelay(600000);
    ASSERT_NE(splash, nullptr);
    HWND window = splash->m_hWnd;
    HWND picture = GetDlgItem(window, IDC_SPLASH_PICTURE);
    ASSERT_NE(picture, nullptr);
    // Other test programs share the screen: put the splash above them in a corner they leave free.
    RECT placed;
    GetWindowRect(window, &placed);
    SetWindowPos(window, HWND_TOPMOST, GetSystemMetrics(SM_CXSCREEN) - (placed.right - placed.left),
                 GetSystemMetrics(SM_CYSCREEN) - (placed.bottom - placed.top), 0, 0, SWP_NOSIZE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntil([] { return false; }, 100);

    CDibImage expected;
    ASSERT_EQ(expected.AttachResource(GetModuleHandleA(nullptr), IDB_SPLASH), 1);
    RECT client;
    GetClientRect(picture, &client);
    const LONG width = std::min<LONG>(expected.Width(), client.right);
    const LONG height = std::min<LONG>(expected.Height(), client.bottom);
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 50);
    // The reference: the same bitmap drawn by the system into a memory picture of the screen's kind.
    HDC screen = GetDC(picture);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBITMAP resource = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_SPLASH));
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldSource = SelectObject(source, resource);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    int compared = 0, different = 0;
    for (LONG y = 0; y < height; y += 7)
        for (LONG x = 0; x < width; x += 5) {
            ++compared;
            if (GetPixel(screen, x, y) != GetPixel(memory, x, y))
                ++different;
        }
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteObject(resource);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(picture, screen);
    EXPECT_GT(compared, 500);
    EXPECT_EQ(different, 0);
    DestroyWindow(window);
}

}  // namespace
