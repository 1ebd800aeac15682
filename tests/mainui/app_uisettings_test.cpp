// The window layout in [UISettings]: how stored values are read and repaired, and what is written
// back. The running program's use of it (saved at exit, untouched by a start that failed before
// reading it) is in app_startup_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "UISettings.h"

using namespace testsupport;

namespace {

struct ReadCase {
    const char* name;
    const char* section;  // lines of [UISettings]
    RECT mdiChild;
    int mdiChildMaximized;
    RECT mainWindow;
    int mainWindowMaximized;
    std::vector<int> widths;
    int showStartWizard;
};

const std::vector<int> kDefaultWidths{20, 210, 160, 40, 50, 20, 120};
constexpr RECT kDefaultChild{0, 0, 450, 250};
constexpr RECT kDefaultMain{0, 0, 500, 300};

const ReadCase kReadCases[] = {
    {"NoSection", "", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"AllGiven",
     "MDIChild=10 20 300 200\nMDIChildMaximized=0\nMainWndPlacement=-8 -8 1288 1000\n"
     "MainWndMaximizedFlag=0\nCurrentAct=31 211 161 41 51 21 121\nShowStartWizard=0\n",
     {10, 20, 300, 200}, 0, {-8, -8, 1288, 1000}, 0, {31, 211, 161, 41, 51, 21, 121}, 0},
    {"WidthsWithAZero", "CurrentAct=30 210 0 40 50 20 120\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"WidthsThreeNumbers", "CurrentAct=30 40 50\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"WidthsEighthNotRead", "CurrentAct=1 2 3 4 5 6 7 0\n", kDefaultChild, 1, kDefaultMain, 1, {1, 2, 3, 4, 5, 6, 7}, 1},
    {"WidthsNotNumbers", "CurrentAct=wide\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"ChildEmpty", "MDIChild=\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"ChildRightLeftOfLeft", "MDIChild=100 10 50 200\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"ChildNoWidth", "MDIChild=100 10 100 200\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"ChildThreeNumbers", "MDIChild=1 2 300\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"MainNoHeight", "MainWndPlacement=5 40 600 40\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    {"MainBottomAboveTop", "MainWndPlacement=5 400 600 40\n", kDefaultChild, 1, kDefaultMain, 1, kDefaultWidths, 1},
    // Flags are integers without a validity rule: text that is no number reads as 0, an empty
    // value as the default.
    {"FlagsNotNumbers", "MDIChildMaximized=yes\nMainWndMaximizedFlag=\nShowStartWizard=7\n", kDefaultChild, 0,
     kDefaultMain, 1, kDefaultWidths, 7},
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class UISettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(UISettingsRead, ValuesAreReadOrRepaired)
{
    const ReadCase& c = GetParam();
    const std::wstring ini = FreshFolder(kWorkDrive) + L"Tessarom.ini";
    WriteIni(ini, std::string("[General]\nBackupLocation=S:\\Store\n[UISettings]\n") + c.section);

    UISettingsRecord record;
    // Start from values that are neither the defaults nor any case's, so nothing passes by chance.
    record.MDIChild = {1, 1, 2, 2};
    record.MDIChildMaximized = 5;
    record.MainWndPlacement = {3, 3, 4, 4};
    record.MainWndMaximizedFlag = 5;
    for (int& w : record.CurrentAct)
        w = 99;
    record.ShowStartWizard = 5;
    ReadUISettingsFile(Narrow(ini).c_str(), &record);

    EXPECT_TRUE(EqualRect(&record.MDIChild, &c.mdiChild))
        << record.MDIChild.left << " " << record.MDIChild.top << " " << record.MDIChild.right << " "
        << record.MDIChild.bottom;
    EXPECT_EQ(record.MDIChildMaximized, c.mdiChildMaximized);
    EXPECT_TRUE(EqualRect(&record.MainWndPlacement, &c.mainWindow))
        << record.MainWndPlacement.left << " " << record.MainWndPlacement.top << " "
        << record.MainWndPlacement.right << " " << record.MainWndPlacement.bottom;
    EXPECT_EQ(record.MainWndMaximizedFlag, c.mainWindowMaximized);
    EXPECT_EQ(std::vector<int>(record.CurrentAct, record.CurrentAct + REPORT_COLUMN_COUNT), c.widths);
    EXPECT_EQ(record.ShowStartWizard, c.showStartWizard);
}

INSTANTIATE_TEST_SUITE_P(Cases, UISettingsRead, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

std::string IniValue(const std::wstring& ini, const char* key)
{
    char text[200] = {};
    GetPrivateProfileStringA("UISettings", key, "<missing>", text, sizeof text, Narrow(ini).c_str());
    return text;
}

TEST(UISettingsWrite, WritesTheLayoutAndLeavesTheStartWizardFlag)
{
    const std::wstring ini = FreshFolder(kWorkDrive) + L"Tessarom.ini";
    WriteIni(ini, "[UISettings]\nShowStartWizard=0\nCurrentAct=1 2 3 4 5 6 7 8\n");
    UISettingsRecord record;
    record.MDIChild = {-4, 7, 640, 480};
    record.MDIChildMaximized = 0;
    record.MainWndPlacement = {100, 50, 900, 750};
    record.MainWndMaximizedFlag = 1;
    const int widths[REPORT_COLUMN_COUNT] = {22, 230, 170, 45, 55, 25, 130};
    std::copy(widths, widths + REPORT_COLUMN_COUNT, record.CurrentAct);
    record.ShowStartWizard = 1;
    WriteUISettingsFile(Narrow(ini).c_str(), record);

    EXPECT_EQ(IniValue(ini, "MDIChild"), "-4 7 640 480");
    EXPECT_EQ(IniValue(ini, "MDIChildMaximized"), "0");
    EXPECT_EQ(IniValue(ini, "MainWndPlacement"), "100 50 900 750");
    EXPECT_EQ(IniValue(ini, "MainWndMaximizedFlag"), "1");
    EXPECT_EQ(IniValue(ini, "CurrentAct"), "22 230 170 45 55 25 130");
    EXPECT_EQ(IniValue(ini, "ShowStartWizard"), "0") << "written only when it changes, not with the layout";

    // What was written reads back as the same record.
    UISettingsRecord again;
    ReadUISettingsFile(Narrow(ini).c_str(), &again);
    EXPECT_TRUE(EqualRect(&again.MDIChild, &record.MDIChild));
    EXPECT_TRUE(EqualRect(&again.MainWndPlacement, &record.MainWndPlacement));
    EXPECT_EQ(std::vector<int>(again.CurrentAct, again.CurrentAct + REPORT_COLUMN_COUNT),
              std::vector<int>(widths, widths + REPORT_COLUMN_COUNT));
    EXPECT_EQ(again.MDIChildMaximized, 0);
}

}  // namespace
