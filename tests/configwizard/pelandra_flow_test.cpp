// The setup wizard's program flow inside the process: the colour tables and palette of the side
// picture, the progress dialog around the drive survey, and the About box.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "DiskInfoProgressDlg.h"
#include "DriveSurvey.h"
#include "DibPicture.h"
#include "TestSupport.h"
#include "WizardMainDlg.h"
#include "WizardSettings.h"

using namespace testsupport;

namespace {

TEST(PelandraPicture, ColourTableSizes)
{
    struct Case {
        WORD bits;
        DWORD used;
        DWORD compression;
        int entries;
    };
    const Case cases[] = {
        {1, 0, BI_RGB, 2},   {1, 7, BI_RGB, 2},    {4, 0, BI_RGB, 16},   {4, 5, BI_RGB, 5},
        {8, 0, BI_RGB, 256}, {8, 100, BI_RGB, 100}, {16, 0, BI_RGB, 0},   {16, 12, BI_RGB, 12},
        {24, 0, BI_RGB, 0},  {24, 3, BI_RGB, 3},   {32, 0, BI_RGB, 0},   {32, 9, BI_RGB, 9},
        {8, 0, BI_RLE8, -1}, {4, 0, BI_RLE4, -1},  {16, 0, BI_BITFIELDS, -1}, {2, 0, BI_RGB, -1},
        {0, 0, BI_RGB, -1},  {48, 0, BI_RGB, -1},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof(h);
        h.biBitCount = c.bits;
        h.biClrUsed = c.used;
        h.biCompression = c.compression;
        EXPECT_EQ(DibColorTableEntries(h), c.entries) << c.bits << " bits, " << c.used << " used";
    }
}

TEST(PelandraPicture, PaletteKeepsTheSystemColoursAndTakesAtMostWhatFits)
{
    PALETTEENTRY system[256];
    for (int i = 0; i < 256; ++i)
        system[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), 7, 0};
    RGBQUAD colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = RGBQUAD{BYTE(i), BYTE(i + 1), BYTE(i + 2), 0};  // blue, green, red

    struct Case {
        int count, bits, taken;
    };
    for (const Case c : {Case{16, 4, 16}, Case{20, 4, 16}, Case{5, 4, 5}, Case{256, 8, 236}, Case{100, 8, 100}}) {
        const std::vector<PALETTEENTRY> p = BuildDibPalette(system, colours, c.count, c.bits);
        ASSERT_EQ(p.size(), 256u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(p[i].peRed, system[i].peRed);
            EXPECT_EQ(p[i].peGreen, system[i].peGreen);
            EXPECT_EQ(p[246 + i].peRed, system[246 + i].peRed);
            EXPECT_EQ(p[246 + i].peGreen, system[246 + i].peGreen);
        }
        for (int i = 0; i < c.taken; ++i) {
            const PALETTEENTRY& e = p[10 + i];
            EXPECT_EQ(e.peRed, colours[i].rgbRed) << i;
            EXPECT_EQ(e.peGreen, colours[i].rgbGreen) << i;
            EXPECT_EQ(e.peBlue, colours[i].rgbBlue) << i;
            EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE) << i;
        }
        for (int i = 10 + c.taken; i < 246; ++i) {
            const PALETTEENTRY& e = p[i];
            EXPECT_EQ(e.peRed | e.peGreen | e.peBlue | e.peFlags, 0) << "entry " << i << " of " << c.count;
        }
    }
}

// How long a test keeps a window up for a look at it (PELANDRA_TEST_HOLD_MS, default none).
DWORD HoldMs()
{
    char text[16] = {};
    return GetEnvironmentVariableA("PELANDRA_TEST_HOLD_MS", text, sizeof text) ? strtoul(text, nullptr, 10) : 0;
}

TEST(PelandraProgress, ShowsItsTextAndTheSurveyStepsItsBar)
{
    TheWizard().RunningOnNT = true;  // the BIOS units are not asked for
    {
        CDiskInfoProgressDlg progress;
        ASSERT_TRUE(progress.Open());
        EXPECT_EQ(TheDiskInfoProgressDlg(), &progress);
        EXPECT_TRUE(IsWindowVisible(progress.m_hWnd));
        char text[128] = {};
        GetDlgItemTextA(progress.m_hWnd, 1165, text, sizeof text);
        EXPECT_STREQ(text, "Setup Wizard is reading disk information, please wait...");
        HWND bar = GetDlgItem(progress.m_hWnd, 1166);
        ASSERT_TRUE(bar);
        ScanDrives();
        EXPECT_GT(TheDriveTable().DriveCount, 0u);
        EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), LRESULT(TheDriveTable().DriveCount));
        EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), LRESULT(TheDriveTable().DriveCount));
        for (DWORD waited = 0; waited < HoldMs(); waited += 50) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(50);
        }
        progress.Close();
        EXPECT_EQ(TheDiskInfoProgressDlg(), nullptr);
    }
    // Without the dialog the survey has no bar to step.
    ScanDrives();
    EXPECT_EQ(TheDiskInfoProgressDlg(), nullptr);
}

TEST(PelandraAbout, ShowsTheProductAndClosesWithOk)
{
    std::string texts;
    std::thread user([&] {
        HWND about = nullptr;
        for (int i = 0; i < 200 && !about; ++i, Sleep(50))
            about = FindWindowA("#32770", "About Tessarom Setup Wizard");
        if (!about)
            return;
        Sleep(300 + HoldMs());
        for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            char text[256] = {};
            GetWindowTextA(c, text, sizeof text);
            texts += std::string(text) + "|";
        }
        PostMessageA(about, WM_COMMAND, IDOK, 0);
    });
    CWizardAboutDlg about;
    EXPECT_EQ(about.DoModal(), IDOK);
    user.join();
    EXPECT_NE(texts.find("Tessarom Setup Wizard|"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Version 1.0|"), std::string::npos) << texts;
}

}  // namespace
