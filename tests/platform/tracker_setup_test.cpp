// Setup detection: a newly started program of ours under a setup program's name is noticed once;
// one under another name, or one that ran before the watch began, is not.
#include "tracker/SetupProgramWatch.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "TrackerTestSupport.h"

using namespace testsupport;

namespace {

bool EndsWithName(const std::wstring& path, const std::wstring& name)
{
    return path.size() >= name.size() &&
           lstrcmpiW(path.c_str() + path.size() - name.size(), name.c_str()) == 0;
}

TEST(SetupProgramWatch, NoticesANewlyStartedSetupProgramOnce)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring setup = InstallProgram(FixturePath(L"fixture_holdfile.exe"), folder, L"setup.exe");
    const std::wstring other = InstallProgram(FixturePath(L"fixture_holdfile.exe"), folder, L"notes.exe");

    HeldFileProcess before(L"none", L"", setup);  // running before the watch begins
    ASSERT_TRUE(before.Ready());

    tracker::SetupProgramWatch watch(1000);
    watch.Start();
    std::wstring path;
    EXPECT_FALSE(watch.Take(&path)) << "a setup program that ran before the watch is no news";

    {
        HeldFileProcess notes(L"none", L"", other);
        ASSERT_TRUE(notes.Ready());
        EXPECT_FALSE(watch.Take(&path)) << Narrow(path);
    }
    {
        HeldFileProcess started(L"none", L"", setup);
        ASSERT_TRUE(started.Ready());
        ASSERT_TRUE(watch.Take(&path));
        EXPECT_TRUE(EndsWithName(path, L"\\setup.exe")) << Narrow(path);
        EXPECT_FALSE(watch.Take(&path)) << "told once";
    }
    watch.Stop();
    before.Release();
    RemoveTree(folder);
}

TEST(SetupProgramWatch, ProgramThatEndedBetweenQuestionsIsStillNoticed)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring setup = InstallProgram(FixturePath(L"fixture_holdfile.exe"), folder, L"install.exe");
    tracker::SetupProgramWatch watch(200);
    watch.Start();
    std::wstring path;
    EXPECT_FALSE(watch.Take(&path));
    {
        HeldFileProcess started(L"none", L"", setup);
        ASSERT_TRUE(started.Ready());
        // Polling goes on between questions: let two polls pass while it runs, so one began
        // after it had started.
        const unsigned long polls = watch.Polls();
        while (watch.Polls() < polls + 2)
            Sleep(20);
    }
    ASSERT_TRUE(watch.Take(&path));
    EXPECT_TRUE(EndsWithName(path, L"\\install.exe")) << Narrow(path);
    watch.Stop();
    RemoveTree(folder);
}

}  // namespace
