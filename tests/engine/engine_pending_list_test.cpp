// The pending list saved under the driver's service key when the engine ends in Logging.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"
#include "tracker/ChangeTracker.h"

using namespace enginerig;
using namespace testsupport;

namespace {

// The saved list as it reads back from the registry; empty when LastGroup is missing.
struct SavedList {
    bool present = false;
    DWORD lastGroup = 0;
    std::vector<DWORD> lastFiles;
    std::vector<std::wstring> paths;
};

SavedList ReadSavedList()
{
    SavedList saved;
    HKEY service;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A, 0, KEY_READ, &service) != ERROR_SUCCESS)
        return saved;
    DWORD size = sizeof(saved.lastGroup);
    DWORD type = 0;
    saved.present = RegQueryValueExA(service, "LastGroup", nullptr, &type,
                                     reinterpret_cast<BYTE*>(&saved.lastGroup), &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
    for (DWORD g = 0; g < saved.lastGroup; ++g) {
        HKEY group;
        std::string name = "Group" + std::to_string(g);
        if (RegOpenKeyExA(service, name.c_str(), 0, KEY_READ, &group) != ERROR_SUCCESS)
            break;
        DWORD lastFile = 0;
        size = sizeof(lastFile);
        RegQueryValueExA(group, "LastFile", nullptr, &type, reinterpret_cast<BYTE*>(&lastFile), &size);
        saved.lastFiles.push_back(lastFile);
        for (DWORD f = 0; f < lastFile; ++f) {
            std::string value = "File" + std::to_string(f);
            wchar_t path[1024] = {};
            size = sizeof(path);
            if (RegQueryValueExA(group, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(path), &size) ==
                    ERROR_SUCCESS &&
                type == REG_BINARY && size >= 2 && path[size / 2 - 1] == 0)
                saved.paths.emplace_back(path);
        }
        RegCloseKey(group);
    }
    RegCloseKey(service);
    return saved;
}

class EnginePendingListTest : public StartedEngineTest {
protected:
    void SetUp() override
    {
        StartedEngineTest::SetUp();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
    }
    void TearDown() override
    {
        StartedEngineTest::TearDown();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
    }
    // Logging, with the worker idle, and `count` report entries in the activity list.
    std::vector<std::wstring> LoggingWith(int count)
    {
        WriteConfig({});
        StartAndRead();
        EXPECT_TRUE(SwitchTo(ENGINE_LOGGING));
        EXPECT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
        std::vector<std::wstring> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(workFolder + L"pending-" + std::to_wstring(i) + L".txt");
            AddNode(LIST_ACTIVITY, paths.back(), RF_FREE | RF_LOGGED);
        }
        return paths;
    }
};

TEST_F(EnginePendingListTest, ShutdownInLoggingSavesTheListInGroupsOf64AndTellsTheDriver)
{
    std::vector<std::wstring> paths = LoggingWith(130);
    unsigned long noticesBefore = tracker::ChangeTracker::Process()->ListSavedCount();
    engine->Shutdown();
    SavedList saved = ReadSavedList();
    ASSERT_TRUE(saved.present);
    EXPECT_EQ(saved.lastGroup, 3u);
    EXPECT_EQ(saved.lastFiles, (std::vector<DWORD>{64, 64, 2}));
    EXPECT_EQ(saved.paths, paths);  // in list order, each with its zero
    EXPECT_EQ(tracker::ChangeTracker::Process()->ListSavedCount(), noticesBefore + 1);
}

TEST_F(EnginePendingListTest, AnEmptyListWritesOnlyLastGroupZero)
{
    LoggingWith(0);
    engine->Shutdown();
    SavedList saved = ReadSavedList();
    ASSERT_TRUE(saved.present);
    EXPECT_EQ(saved.lastGroup, 0u);
    HKEY group;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(DRIVER_SERVICE_KEY_A) + "\\Group0").c_str(), 0,
                            KEY_READ, &group),
              ERROR_SUCCESS);
}

TEST_F(EnginePendingListTest, AShutdownWhoseOpenFindsTheStorageChangedSavesTheList)
{
    // Active, with reports waiting for their merge; then "Database.dat" changes elsewhere, so
    // the shutdown's own opening finds another size and switches to Logging.
    WriteConfig({});
    StartAndRead();
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    const std::wstring path = workFolder + L"changed-last.txt";
    AddNode(LIST_ACTIVITY, path, RF_FREE);
    // The read's finish is announced before its pass closes the file, which it holds without
    // sharing its writes: the append waits for that close.
    HANDLE database = INVALID_HANDLE_VALUE;
    WaitUntil([&] {
        database = CreateFileW((storageFolder + L"Database.dat").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        return database != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
    });
    ASSERT_NE(database, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    const std::vector<BYTE> more(RECORD_FIXED_SIZE, 0);
    DWORD written = 0;
    WriteFile(database, more.data(), static_cast<DWORD>(more.size()), &written, nullptr);
    CloseHandle(database);
    engine->Shutdown();
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
    SavedList saved = ReadSavedList();
    ASSERT_TRUE(saved.present);
    EXPECT_EQ(saved.paths, std::vector<std::wstring>{path});
}

TEST_F(EnginePendingListTest, NothingIsSavedOutsideLogging)
{
    WriteConfig({});
    StartAndRead();
    AddNode(LIST_ACTIVITY, workFolder + L"report.txt", RF_FREE);
    ASSERT_TRUE(SwitchTo(ENGINE_STOPPED));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    engine->Shutdown();
    EXPECT_FALSE(ReadSavedList().present);
}

}  // namespace
