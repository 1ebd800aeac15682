// The setup wizard's program flow inside the process: which Windows versions it runs on, how the
// command line splits and which switches it knows, the patterns of CLI and CLE, and the colour
// tables and palette of the side picture.
#include <gtest/gtest.h>

#include <string>

#include "CommandLinePaths.h"
#include "DibPicture.h"
#include "PelandraCommandLine.h"
#include "TestSupport.h"
#include "WindowsVersion.h"
#include "WizardSettings.h"

using namespace testsupport;

namespace {

struct VersionCase {
    DWORD major, minor, platform;
    bool runs, nt;
};

TEST(PelandraVersion, RunsOnEveryWin32SystemAndKnowsTheNtFamily)
{
    const VersionCase cases[] = {
        {3, 10, VER_PLATFORM_WIN32s, false, false},  // Windows 3.1 with Win32s
        {3, 10, VER_PLATFORM_WIN32_NT, false, true},  // NT 3.1
        {3, 51, VER_PLATFORM_WIN32_NT, true, true},
        {4, 0, VER_PLATFORM_WIN32_NT, true, true},
        {4, 0, VER_PLATFORM_WIN32_WINDOWS, true, false},   // Windows 95
        {4, 10, VER_PLATFORM_WIN32_WINDOWS, true, false},  // Windows 98
        {5, 0, VER_PLATFORM_WIN32_NT, true, true},
        {5, 1, VER_PLATFORM_WIN32_WINDOWS, true, true},    // 5 and above are always NT
        {6, 1, VER_PLATFORM_WIN32_NT, true, true},
        {10, 0, VER_PLATFORM_WIN32_NT, true, true},
        {2, 0, VER_PLATFORM_WIN32_NT, true, false},        // below 3: never NT
    };
    for (const VersionCase& c : cases) {
        const WindowsVersionVerdict v = JudgeWindowsVersion(c.major, c.minor, c.platform);
        EXPECT_EQ(v.Runs, c.runs) << c.major << "." << c.minor << " platform " << c.platform;
        EXPECT_EQ(v.RunningOnNT, c.nt) << c.major << "." << c.minor << " platform " << c.platform;
    }
}

struct SplitCase {
    const char* text;
    int result;
    const char* word;
    const char* argument;
};

TEST(PelandraCommandLineSplit, WordOneBlankAndTheRest)
{
    const SplitCase cases[] = {
        {"", 0, "", ""},
        {"   ", 0, "", ""},
        {"/Change", 1, "/Change", ""},
        {"   /Install", 1, "/Install", ""},
        {"/change extra words", 1, "/change", "extra words"},
        {"CLI  C:\\Two Blanks ", 1, "CLI", " C:\\Two Blanks "},
        {"CLE C:\\Work\\", 1, "CLE", "C:\\Work\\"},
        {"/Foo ", 1, "/Foo", ""},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.text), c.result) << '"' << c.text << '"';
        EXPECT_EQ(TheCommandLine().Word, c.word) << '"' << c.text << '"';
        EXPECT_EQ(TheCommandLine().Argument, c.argument) << '"' << c.text << '"';
        EXPECT_FALSE(TheCommandLine().TooLong);
    }
}

TEST(PelandraCommandLineSplit, OverLongWordOrArgumentIsMarked)
{
    const std::string word259 = "/" + std::string(258, 'x');
    EXPECT_EQ(SplitCommandLine(word259.c_str()), 1);
    EXPECT_FALSE(TheCommandLine().TooLong);
    EXPECT_EQ(TheCommandLine().Word, word259);

    const std::string word260 = "/" + std::string(259, 'x');
    SplitCommandLine(word260.c_str());
    EXPECT_TRUE(TheCommandLine().TooLong);
    EXPECT_TRUE(TheCommandLine().Word.empty());
    EXPECT_EQ(IsKnownSwitch(), 0);

    const std::string argument = "CLI C:\\" + std::string(257, 'a');  // 260 characters
    SplitCommandLine(argument.c_str());
    EXPECT_TRUE(TheCommandLine().TooLong);
}

TEST(PelandraCommandLineSwitches, ElevenSwitchesInAnyCaseAndOnlyClearAsksToClear)
{
    const char* known[] = {"/Change", "/WrongBackupLocation", "/Install", "/CheckNewExtensions",
                           "/WrongExtensionList", "/WrongMaxVersions", "/WrongCompression", "/WrongTimeWindow",
                           "/Clear", "/NewBackupLocation", "/InstallShieldCall", "/change", "/WRONGCOMPRESSION",
                           "/clear"};
    for (const char* word : known) {
        SplitCommandLine(word);
        EXPECT_EQ(IsKnownSwitch(), 1) << word;
        EXPECT_EQ(TheWizard().ClearRequested, _stricmp(word, "/Clear") == 0) << word;
    }
    const char* unknown[] = {"/Foo", "CLI", "CLE", "Change", "/Changes", "/Wrong", "-Change"};
    for (const char* word : unknown) {
        TheWizard().ClearRequested = true;
        SplitCommandLine(word);
        EXPECT_EQ(IsKnownSwitch(), 0) << word;
        EXPECT_FALSE(TheWizard().ClearRequested) << word;
    }
    SplitCommandLine("/installshieldcall");
    EXPECT_TRUE(InstallationMode());
    SplitCommandLine("/Install");
    EXPECT_FALSE(InstallationMode());
}

TEST(PelandraCommandLinePaths, FoldersGetAMatchingPatternAndTheFullPath)
{
    const std::wstring base = FreshFolder(kWorkDrive);
    CreateDirectoryW((base + L"Work").c_str(), nullptr);
    WriteFileBytes(base + L"Work\\note.txt", "x");
    const std::string folder = Narrow(base);  // ends with "\"
    SetCurrentDirectoryW(base.c_str());

    EXPECT_EQ(PatternFromArgument(folder + "Work"), folder + "Work\\*.*");
    EXPECT_EQ(PatternFromArgument(folder + "Work\\"), folder + "Work\\*.*");
    EXPECT_EQ(PatternFromArgument("T:\\"), "T:\\*.*");
    EXPECT_EQ(PatternFromArgument("Work"), folder + "Work\\*.*");
    EXPECT_EQ(PatternFromArgument("Work\\note.txt"), folder + "Work\\note.txt");
    EXPECT_EQ(PatternFromArgument(folder + "Missing"), "");
    EXPECT_EQ(PatternFromArgument(""), "");
    EXPECT_EQ(PatternFromArgument(folder + "Work\r\n[General]"), "");
    EXPECT_EQ(PatternFromArgument(folder + "Work\t"), "");
    // A folder whose pattern would not fit a list entry.
    EXPECT_EQ(PatternFromArgument(std::string("T:\\") + std::string(255, 'a')), "");
}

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

}  // namespace
