// A setup program started while the program runs: the frame offers to suspend backups.
#include <gtest/gtest.h>

#include <string>

#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "UIState.h"
#include "FrameRig.h"

using namespace framerig;
using namespace testsupport;

namespace {

constexpr char kSetupDetectedText[] = "Tessarom detected the start of a new program installation from:";

class FrameSetupTest : public FrameTest {
protected:
    // Asks the frame's detection now (what its 2-second timer does), with a program of ours under
    // the given name running, started after the program began watching. true when the frame
    // offered to suspend; the offer is answered with button.
    bool Detect(const std::wstring& program, int button, std::string* shownPath = nullptr)
    {
        HeldFileProcess started(L"none", L"", program);
        EXPECT_TRUE(started.Ready());
        DialogAnswerer offer(TextContains(kSetupDetectedText), button);
        frame->SendMessage(WM_TIMER, TIMER_SETUP_DETECTION, 0);
        if (shownPath)
            *shownPath = offer.Seen().text;
        return offer.Answered();
    }
};

TEST_F(FrameSetupTest, OffersToSuspendForANewSetupProgram)
{
    const struct {
        const char* general;
        int stateBefore;
        int button;
        bool offered;
        int stateAfter;
    } cases[] = {
        {"SetupDetection=1\n", ENGINE_ACTIVE, IDOK, true, ENGINE_SUSPENDED},
        {"SetupDetection=1\n", ENGINE_ACTIVE, IDCANCEL, true, ENGINE_ACTIVE},
        {"SetupDetection=1\n", ENGINE_LOGGING, IDOK, true, ENGINE_STOPPED},
        {"SetupDetection=1\n", ENGINE_SUSPENDED, IDOK, false, ENGINE_SUSPENDED},
        {"SetupDetection=0\n", ENGINE_ACTIVE, IDOK, false, ENGINE_ACTIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.general) + " in state " + std::to_string(c.stateBefore));
        WriteConfig({{"W:\\*"}, c.general});
        StartProgram();
        if (c.stateBefore != ENGINE_ACTIVE) {
            engine->RequestState(c.stateBefore);
            ASSERT_TRUE(PumpUntil([&] { return EngineState() == c.stateBefore; }));
        }
        const std::wstring program = InstallProgram(FixturePath(L"fixture_holdfile.exe"), base, L"setupdemo.exe");
        std::string shown;
        EXPECT_EQ(Detect(program, c.button, &shown), c.offered);
        if (c.offered) {
            EXPECT_NE(shown.find(Narrow(program)), std::string::npos) << shown;
        }
        EXPECT_TRUE(PumpUntil([&] { return EngineState() == c.stateAfter; }, 30000)) << EngineState();
        EXPECT_FALSE(FrameGuards.setupDialogOpen);
        TearDown();
        SetUp();
    }
}

TEST_F(FrameSetupTest, SystemSetupProgramIsIgnored)
{
    WriteConfig({{"W:\\*"}, "SetupDetection=1\n"});
    StartProgram();
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    const std::wstring systemSetup = InstallProgram(FixturePath(L"fixture_holdfile.exe"), Widen(system) + L"\\",
                                                    L"setup.exe");
    EXPECT_FALSE(Detect(systemSetup, IDOK));
    DeleteFileW(systemSetup.c_str());
    // The program named like one in another folder is a setup program.
    const std::wstring elsewhere = InstallProgram(FixturePath(L"fixture_holdfile.exe"), base, L"setup.exe");
    EXPECT_TRUE(Detect(elsewhere, IDOK));
    EXPECT_TRUE(PumpUntil([&] { return EngineState() == ENGINE_SUSPENDED; }, 30000));
}

}  // namespace
