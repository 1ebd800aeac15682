// A fresh machine: no configuration file. InitConfiguration surveys the session's drives
// (N: is network-typed and wins), writes the whole default file, prepares the location, and
// the main program's own reader takes the result without a repair run. A file cut at any line,
// as a run killed while writing leaves it, is completed into one the main program reads.
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "TestSupport.h"
#include "FrameRigSetupWizard.h"

#include "BackupLocation.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace framerig;

namespace {

const char kLocation[] = "N:\\BACKUP\\JohnQP";

// The expected file: tests/configwizard/fresh_config.ini with the Windows and system folders
// filled in.
std::vector<std::string> ExpectedFreshLines()
{
    std::vector<std::string> lines = NonEmptyFileLines(TestProgramFolder() + L"configwizard\\fresh_config.ini");
    for (std::string& line : lines) {
        for (auto [marker, value] : {std::pair<std::string, std::string>{"%WINDIR%", WindowsFolder()},
                                     std::pair<std::string, std::string>{"%SYSDIR%", SystemFolder()}}) {
            size_t at = line.find(marker);
            if (at != std::string::npos)
                line.replace(at, marker.size(), value);
        }
    }
    return lines;
}

class FreshMachine : public WizardProgramTest {
protected:
    FreshMachine() : WizardProgramTest("john q public") {}
    void SetUp() override
    {
        WizardProgramTest::SetUp();
        RemoveTree(Widen(kLocation));
    }
    void TearDown() override
    {
        RemoveTree(Widen(kLocation));
        WizardProgramTest::TearDown();
    }
};

TEST_F(FreshMachine, WritesTheWholeDefaultFileAndPreparesTheLocation)
{
    ASSERT_TRUE(TheWizard().RunningOnNT);
    EXPECT_EQ(InitConfiguration(), 1);

    const WizardState& w = TheWizard();
    EXPECT_EQ(w.OwnerName, "john q public");
    EXPECT_EQ(w.DefaultSubfolder, "BACKUP\\JohnQP");
    EXPECT_EQ(w.BackupLocation, kLocation);
    EXPECT_EQ(w.ConfigFilePath, program.ansiFolder + "TESSAROM.INI");
    EXPECT_EQ(w.ConfigBackupPath, program.ansiFolder + "TSRMBACK.INI");
    EXPECT_EQ(w.HelpFilePath, program.ansiFolder + "TESSAROM.HLP");
    EXPECT_TRUE(w.FreshDefaultsWritten);
    EXPECT_FALSE(w.ConfigWritten) << "fresh defaults alone are not a change of this run";
    EXPECT_TRUE(boxes.shown.empty());

    EXPECT_EQ(NonEmptyFileLines(program.ConfigPath()), ExpectedFreshLines());

    const std::wstring location = Widen(kLocation);
    EXPECT_TRUE(FileExists(location + L"\\DATABASE.DAT"));
    EXPECT_EQ(ReadFileBytes(location + L"\\README.TXT").size(), 805u);
    EXPECT_FALSE(FileExists(location + L"\\TSTEST.TMP"));

    CBackupSettings settings;
    ReadWithoutRepair(settings);
    EXPECT_STREQ(settings.BackupLocation, kLocation);
    EXPECT_EQ(settings.PatternCounts[PATTERNS_INCLUDE], 3u);
    EXPECT_EQ(settings.PatternCounts[PATTERNS_EXCLUDE], 184u);
    EXPECT_EQ(settings.PatternCounts[PATTERNS_ALWAYS_EXCLUDE], 6u);
    EXPECT_EQ(settings.SetupDetection, 0);
    EXPECT_EQ(settings.Compression, 9);
    EXPECT_EQ(settings.IsFileIncluded(L"N:\\BACKUP\\JohnQP\\X0\\letter.doc.", 0), 0) << "the storage is excluded";
    EXPECT_EQ(settings.IsFileIncluded(L"W:\\Letters\\letter.doc", 0), 1);
    EXPECT_EQ(settings.IsFileIncluded(L"W:\\Letters\\setup.exe", 0), 0);
}

TEST_F(FreshMachine, AFileCutAtAnyLineIsCompletedIntoAReadableOne)
{
    EXPECT_EQ(InitConfiguration(), 1);
    const std::vector<std::string> fresh = NonEmptyFileLines(program.ConfigPath());
    ASSERT_GT(fresh.size(), 200u);
    for (size_t cut = 0; cut <= fresh.size(); ++cut) {
        SCOPED_TRACE("cut after line " + std::to_string(cut));
        WriteLines(program.ConfigPath(), fresh, cut);
        ResetWizardState(program.ansiFolder);
        EXPECT_EQ(InitConfiguration(), 1);
        CBackupSettings settings;
        ReadWithoutRepair(settings);
        if (HasFailure())
            break;
    }
}

}  // namespace
