// The framework's WinMain, message loop and ExitInstance, in a program of their own.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(ApplicationRun, LoopRunsIdleWorkAndAcceleratorsUntilTheMainWindowGoes)
{
    const testsupport::ProcessResult run = testsupport::RunProgram(testsupport::FixturePath(L"winframe_app.exe"), L"run");
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 15u);
}

TEST(ApplicationRun, RefusedInitInstanceStillEndsThroughExitInstance)
{
    const testsupport::ProcessResult run = testsupport::RunProgram(testsupport::FixturePath(L"winframe_app.exe"), L"fail");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 7u);
}

}  // namespace
