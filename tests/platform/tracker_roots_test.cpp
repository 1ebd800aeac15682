// Which folders the tracker watches for a set of include patterns, and which program names count
// as setup programs.
#include "tracker/SetupProgramWatch.h"
#include "tracker/TrackerRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace testsupport;

namespace {

bool Contains(const std::vector<std::wstring>& roots, const std::wstring& root)
{
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::wstring& r) { return lstrcmpiW(r.c_str(), root.c_str()) == 0; });
}

class TrackerRoots : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = FreshFolder(kWorkDrive);
        base_.pop_back();  // roots come without the final "\"
        CreateDirectoryW((base_ + L"\\Docs").c_str(), nullptr);
        CreateDirectoryW((base_ + L"\\Docs\\Sub").c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(base_); }
    std::wstring base_;
};

TEST_F(TrackerRoots, LiteralFolderPartOfEachPattern)
{
    struct Case {
        std::vector<std::wstring> patterns;
        std::vector<std::wstring> roots;
    };
    const std::vector<Case> cases = {
        {{base_ + L"\\Docs\\*.doc"}, {base_ + L"\\Docs"}},
        {{base_ + L"\\Docs\\Su?\\*"}, {base_ + L"\\Docs"}},
        // A folder that does not exist yet: its nearest existing ancestor, to see it appear.
        {{base_ + L"\\Docs\\Later\\Deeper\\*"}, {base_ + L"\\Docs"}},
        {{base_ + L"\\Docs\\Sub\\one.txt"}, {base_ + L"\\Docs\\Sub"}},
        // Nested roots fold into the outer one; the same root once.
        {{base_ + L"\\Docs\\Sub\\*", base_ + L"\\Docs\\*", base_ + L"\\DOCS\\*.x"}, {base_ + L"\\Docs"}},
        {{L"T:\\*"}, {L"T:\\"}},
        // Removable and CD-ROM drives are not watched.
        {{L"R:\\*"}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::wstring> roots = tracker::RootsForPatterns(c.patterns);
        EXPECT_EQ(roots.size(), c.roots.size()) << Narrow(c.patterns.empty() ? L"" : c.patterns[0]);
        for (const std::wstring& root : c.roots)
            EXPECT_TRUE(Contains(roots, root)) << Narrow(root);
    }
}

TEST_F(TrackerRoots, PatternStartingWithWildcardMeansEveryFixedAndNetworkDrive)
{
    for (const std::wstring pattern : {L"*.*", L"*\\Temp\\*", L"notes.txt"}) {
        const std::vector<std::wstring> roots = tracker::RootsForPatterns({pattern, base_ + L"\\Docs\\*"});
        for (const wchar_t* drive : {L"W:\\", L"S:\\", L"T:\\", L"N:\\"})
            EXPECT_TRUE(Contains(roots, drive)) << Narrow(pattern) << " " << Narrow(drive);
        EXPECT_FALSE(Contains(roots, L"R:\\")) << "a CD-ROM drive is not watched";
        EXPECT_FALSE(Contains(roots, base_ + L"\\Docs")) << "folded into its drive";
        EXPECT_EQ(roots, tracker::FixedAndNetworkDrives());
    }
}

TEST_F(TrackerRoots, RootListFromTheSetting)
{
    const std::vector<std::wstring> roots =
        tracker::ParseRootList(base_ + L"\\Docs\\; " + base_ + L"\\Docs\\Sub ;;T:;W:\\Missing\\");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_TRUE(Contains(roots, base_ + L"\\Docs"));
    EXPECT_TRUE(Contains(roots, L"T:\\"));
    EXPECT_TRUE(Contains(roots, L"W:\\Missing"));
}

TEST_F(TrackerRoots, IncludePatternsOfTheConfigurationFile)
{
    const std::wstring ini = base_ + L"\\Tessarom.ini";
    WriteIni(ini, "[BackupExtensions]\nNumberOfExtensions=2\nExtension1=" + Narrow(base_) +
                      "\\Docs\\*.doc\nExtension2=T:\\Work\\*\n");
    EXPECT_EQ(tracker::ReadIncludePatterns(ini),
              (std::vector<std::wstring>{base_ + L"\\Docs\\*.doc", L"T:\\Work\\*"}));
    // A list the configuration reader would refuse gives no patterns.
    WriteIni(ini, "[BackupExtensions]\nNumberOfExtensions=3\nExtension1=W:\\*\nExtension3=T:\\*\n");
    EXPECT_TRUE(tracker::ReadIncludePatterns(ini).empty());
    WriteIni(ini, "[BackupExtensions]\nNumberOfExtensions=1\nExtension1=Erunda\n");
    EXPECT_TRUE(tracker::ReadIncludePatterns(ini).empty());
    WriteIni(ini, "[General]\nBackupLocation=S:\\\n");
    EXPECT_TRUE(tracker::ReadIncludePatterns(ini).empty());
}

TEST(SetupProgramNames, InstallerNamesCount)
{
    struct Case {
        const wchar_t* name;
        bool setup;
    };
    const Case cases[] = {
        {L"setup.exe", true},        {L"SETUP.EXE", true},       {L"Setup32.exe", true},
        {L"install.exe", true},      {L"InstallShield.exe", true}, {L"MyAppSetup.exe", true},
        {L"uninstall.exe", true},    {L"msiexec.exe", true},     {L"notepad.exe", false},
        {L"setup.txt", false},       {L"upset.exe", false},      {L"settings.exe", false},
        {L"Pelandra.exe", false},    {L"setup", false},          {L"installer.dll", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tracker::SetupProgramWatch::IsSetupProgramName(c.name), c.setup) << Narrow(c.name);
}

}  // namespace
