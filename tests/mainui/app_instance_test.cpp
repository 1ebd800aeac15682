// One main program at a time: a second start finds the running one through "Tessarom instance
// check" and makes it open its main window; the installer's probe only gets the answer; a
// command-line restore that finds a running program ends with 1 and opens nothing; the hidden
// window of a command-line restore answers the probe too.
#include <gtest/gtest.h>

#include "ProgramRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

class SingleInstance : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        // No start wizard: opening the main window shows it at once.
        WriteConfig(Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        // A database with a file in it: an empty one would greet the first start with a dialog.
        kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        BackUp({kept});
    }

    // The first program, running, with its frame found.
    void StartFirst()
    {
        first = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(first->Started());
        frame = first->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr) << "the program's frame answers the probe";
        ASSERT_FALSE(IsWindowVisible(frame)) << "the frame starts hidden";
    }

    // Whether the frame becomes visible within the time (for "stays hidden", the time the
    // program has to show it wrongly).
    bool BecomesVisibleWithin(DWORD waitMs)
    {
        const DWORD started = GetTickCount();
        while (GetTickCount() - started < waitMs) {
            if (IsWindowVisible(frame))
                return true;
            Sleep(20);
        }
        return IsWindowVisible(frame) != FALSE;
    }

    void TearDown() override
    {
        if (first && first->Running()) {
            EXPECT_TRUE(first->Exit());
        }
        first.reset();
        AppTest::TearDown();
    }

    std::wstring kept;
    std::unique_ptr<RunningProgram> first;
    HWND frame = nullptr;
};

TEST_F(SingleInstance, ASecondStartOpensTheFirstOnesWindowAndEnds)
{
    StartFirst();
    const ProcessResult second = RunTessarom(L"", 30000);
    ASSERT_TRUE(second.finished) << "the second start ends by itself, without a box to answer";
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(BecomesVisibleWithin(30000)) << "the running program opened its main window";
    EXPECT_TRUE(first->Running());
}

TEST_F(SingleInstance, TheInstallersProbeGetsTheAnswerWithoutAWindow)
{
    StartFirst();
    EXPECT_EQ(ProbeWindow(frame, INSTALLER_PROBE_MARKER), INSTANCE_CHECK_REPLY);
    EXPECT_FALSE(BecomesVisibleWithin(2000)) << "the installer's probe opens nothing";
    // The same probe without the marker, as a second start sends it, does open the window.
    EXPECT_EQ(ProbeWindow(frame, 0), INSTANCE_CHECK_REPLY);
    EXPECT_TRUE(BecomesVisibleWithin(30000));
}

TEST_F(SingleInstance, ACommandLineRestoreDuringANormalRunEndsWithOne)
{
    StartFirst();
    DeleteFileW(kept.c_str());
    const ProcessResult restore = RunTessarom(L"/Restore", 30000);
    ASSERT_TRUE(restore.finished);
    EXPECT_EQ(restore.exitCode, 1u) << "nothing restored is no success";
    EXPECT_FALSE(FileExists(kept)) << "two engines never share the storage";
    EXPECT_FALSE(BecomesVisibleWithin(2000)) << "the running program keeps its window hidden";
}

TEST_F(SingleInstance, RestoreToWithoutRestoreIsANormalStart)
{
    DeleteFileW(kept.c_str());
    const std::wstring target = FreshFolder(kTargetDrive);
    first = std::make_unique<RunningProgram>(tessarom, L"\"/RestoreTo=" + target + L"\"");
    frame = first->WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(GetMenu(frame), nullptr) << "the main frame, not the hidden window of a restore";
    ASSERT_TRUE(first->Exit());
    EXPECT_EQ(first->ExitCode(), 0u);
    EXPECT_FALSE(FileExists(kept));
    EXPECT_TRUE(RemoveDirectoryW(target.c_str())) << "nothing was restored into the folder";
}

TEST_F(SingleInstance, TheHiddenWindowOfACommandLineRestoreAnswersTheProbe)
{
    // Enough files that the restore is still busy while the probe looks for it.
    std::vector<std::wstring> many;
    for (int i = 0; i < 400; ++i) {
        many.push_back(work + L"Many\\file" + std::to_wstring(i) + L".txt");
        WriteOriginal(many.back(), SampleContent(30000, static_cast<uint32_t>(i)));
    }
    BackUp(many);
    RemoveTree(work + L"Many");

    RunningProgram restore(tessarom, L"/Restore");
    ASSERT_TRUE(restore.Started());
    HWND hidden = restore.WaitForInstanceWindow();
    ASSERT_NE(hidden, nullptr) << "found while it restores";
    EXPECT_FALSE(IsWindowVisible(hidden));
    ASSERT_TRUE(restore.WaitForExit());
    EXPECT_EQ(restore.ExitCode(), 0u) << "the probe did not disturb the run";
    for (const std::wstring& path : many)
        EXPECT_TRUE(FileExists(path)) << Narrow(path);
}

}  // namespace
