// The end of the real program: after Exit the changes it was told about in its last moments are
// in the database, and in the Logging state the files waiting for a backup are saved as the
// pending list under the driver's service key.
#include <gtest/gtest.h>

#include "DriverDevice.h"
#include "ProgramRig.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

class Shutdown : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
        WriteConfig(Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        const std::wstring kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        BackUp({kept});
        // The tracker of the program watches the folder of originals.
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
        AppTest::TearDown();
    }
};

TEST_F(Shutdown, ChangesOfTheLastMomentsReachTheDatabase)
{
    RunningProgram run(tessarom, L"");
    HWND frame = run.WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    const std::wstring late = work + L"late.txt";
    ASSERT_TRUE(WriteUntilListed(frame, late, "written just before the end"));
    ASSERT_TRUE(run.Exit());
    EXPECT_EQ(run.ExitCode(), 0u);

    enginerig::RawRecord record;
    ASSERT_TRUE(enginerig::LiveRecord(storage, late, &record)) << "the report is in the database";
    EXPECT_FALSE(record.flags & RF_BACKED_UP) << "an hour before its batch: still pending";
}

TEST_F(Shutdown, InTheLoggingStateThePendingListIsSaved)
{
    RunningProgram run(tessarom, L"");
    HWND frame = run.WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    const std::wstring first = work + L"first.txt";
    ASSERT_TRUE(WriteUntilListed(frame, first, "before logging")) << "the report thread runs";

    PostMessageW(frame, WM_COMMAND, kLoggingOnly, 0);
    const std::wstring logged = work + L"logged.txt";
    ASSERT_TRUE(WriteUntilListed(frame, logged, "while logging"));
    ASSERT_TRUE(run.Exit());
    EXPECT_EQ(run.ExitCode(), 0u);

    // The saved list: LastGroup groups of LastFile binary UTF-16 paths.
    HKEY service = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A, 0, KEY_READ, &service), ERROR_SUCCESS);
    DWORD groups = 0;
    DWORD size = sizeof groups;
    RegQueryValueExA(service, "LastGroup", nullptr, nullptr, reinterpret_cast<BYTE*>(&groups), &size);
    std::vector<std::wstring> paths;
    for (DWORD g = 0; g < groups; ++g) {
        HKEY group = nullptr;
        if (RegOpenKeyExA(service, ("Group" + std::to_string(g)).c_str(), 0, KEY_READ, &group) != ERROR_SUCCESS)
            continue;
        DWORD files = 0;
        size = sizeof files;
        RegQueryValueExA(group, "LastFile", nullptr, nullptr, reinterpret_cast<BYTE*>(&files), &size);
        for (DWORD f = 0; f < files; ++f) {
            wchar_t path[1024] = {};
            size = sizeof path - sizeof(wchar_t);
            if (RegQueryValueExA(group, ("File" + std::to_string(f)).c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS)
                paths.emplace_back(path);
        }
        RegCloseKey(group);
    }
    RegCloseKey(service);
    EXPECT_NE(std::find(paths.begin(), paths.end(), logged), paths.end()) << "paths saved: " << paths.size();
}

}  // namespace
