// The driver-report thread: which reported paths become activity entries, and how.
#include <gtest/gtest.h>

#include "DriverReports.h"
#include "PathForms.h"
#include "TestSupport.h"
#include "EngineRig.h"
#include "tracker/ChangeTracker.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class EngineReportTest : public StartedEngineTest {
protected:
    void SetUp() override
    {
        StartedEngineTest::SetUp();
        filter = workFolder + L"Filter\\";
        CreateDirectoryW(filter.c_str(), nullptr);
        CreateDirectoryW((filter + L"Sub").c_str(), nullptr);
        CreateDirectoryW((filter + L"Skip").c_str(), nullptr);
    }
    // Reports the paths followed by a last included one, and waits until that last one is in the
    // activity list: the earlier ones have been decided then.
    std::vector<std::wstring> ReportAndCollect(std::vector<std::wstring> paths)
    {
        std::wstring last = filter + L"zz-last.txt";
        WriteFileBytes(last, "x");
        paths.push_back(last);
        InjectReports(paths);
        EXPECT_TRUE(WaitForActivity(last));
        std::vector<std::wstring> entries = ActivityPaths();
        if (!entries.empty() && entries.back() == last)
            entries.pop_back();
        return entries;
    }
    // The reports stay as the driver-report thread made them while the worker is held in the
    // storage question of a pass (the storage has no database yet), so no merge takes them.
    void StartWithWorkerHeld()
    {
        DeleteFileW((storageFolder + L"Database.dat").c_str());
        WriteConfig(FilterIni());
        window->HoldNext(WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE);
        ASSERT_EQ(StartEngine(), 0);
        ASSERT_EQ(engine->ResumeDriverThread(), 0);
        engine->ClearSimilarList();  // wakes the worker
        ASSERT_TRUE(window->WaitHeld());
    }
    ListNode* FindActivity(const std::wstring& path)
    {
        for (ListNode* node = engine->ListHead[LIST_ACTIVITY]; node; node = node->next)
            if (std::wstring(node->record.path, node->record.length) == path)
                return node;
        return nullptr;
    }
    EngineIni FilterIni()
    {
        std::string f = Narrow(filter);
        EngineIni ini;
        // The whole storage drive, so that only the storage check keeps the storage's files out.
        ini.include = {f + "*.*", "R:\\*", "S:\\*", "\\\\server\\share\\*"};
        ini.exclude = {"*.tmp", f + "Skip\\*", f + "Long excluded name.txt"};
        ini.alwaysExclude = {"*\\~*"};
        ini.general = "MaxFileSize=1\n";
        return ini;
    }
    std::wstring filter;
};

TEST_F(EngineReportTest, ReportsAreFilteredIntoTheActivityList)
{
    StartWithWorkerHeld();
    WriteFileBytes(filter + L"kept.txt", "kept");
    WriteFileBytes(filter + L"README", "no extension");
    WriteFileBytes(filter + L"x.tmp", "excluded");
    WriteFileBytes(filter + L"Skip\\y.txt", "excluded folder");
    WriteFileBytes(filter + L"~lock.txt", "always excluded");
    WriteFileBytes(filter + L"small.txt", std::string(1535, 's'));  // 1 KB after rounding
    WriteFileBytes(filter + L"large.txt", std::string(1536, 'l'));  // 2 KB: over MaxFileSize
    WriteFileBytes(storageFolder + L"inside.txt", "in the storage");
    std::vector<std::wstring> reports = {
        filter + L"kept.txt",
        filter + L"README",
        filter + L"x.tmp",
        filter + L"Skip\\y.txt",
        filter + L"~lock.txt",
        filter + L"Sub",             // a folder
        filter + L"small.txt",
        filter + L"large.txt",
        filter + L"gone.txt",        // no such file: kept, timed with now
        L"R:\\cd.txt",                // a CD-ROM drive (even a missing file there is skipped)
        storageFolder + L"inside.txt",  // the engine's own storage
        filter + L"*.txt",           // a wildcard would find another file
        L"W:\\",                     // a drive root alone: no name
        L"\\\\server\\share\\",       // ends at the share
        L"\\\\server",               // no share
        L"Q",                        // neither form
    };
    EXPECT_EQ(ReportAndCollect(reports),
              (std::vector<std::wstring>{filter + L"kept.txt", filter + L"README",
                                         filter + L"small.txt", filter + L"gone.txt"}));

    // Every entry is a report not yet merged, timed with its file's last write (or now).
    ASSERT_TRUE(engine->LockDatabase());
    ListNode* kept = FindActivity(filter + L"kept.txt");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->record.flags, RF_FREE);
    EXPECT_EQ(kept->record.format, RECORD_FORMAT);
    EXPECT_EQ(kept->record.identifier, 0u);
    EXPECT_EQ(kept->index, nullptr);
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((filter + L"kept.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&kept->record.lastBackup, &data.ftLastWriteTime), 0);
    EXPECT_EQ(CompareFileTime(&kept->record.versionStart, &data.ftLastWriteTime), 0);
    ListNode* gone = FindActivity(filter + L"gone.txt");
    ASSERT_NE(gone, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER a{{gone->record.lastBackup.dwLowDateTime, gone->record.lastBackup.dwHighDateTime}};
    ULARGE_INTEGER b{{now.dwLowDateTime, now.dwHighDateTime}};
    EXPECT_LE(a.QuadPart, b.QuadPart);
    EXPECT_GT(a.QuadPart + 600ull * 10000000, b.QuadPart);  // within the last ten minutes
    engine->UnlockDatabase();
    // The worker is told that reports came.
    EXPECT_EQ(WaitForSingleObject(engine->NewReportsEvent, 0), WAIT_OBJECT_0);
}

TEST_F(EngineReportTest, TheStorageIsNeverBackedUpIntoItselfWhateverSpellingNamesIt)
{
    // The storage folder has a long name; the configuration names it otherwise.
    const std::wstring longForm = storageFolder + L"Backup storage folder\\";
    ASSERT_TRUE(CreateDirectoryW(longForm.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((longForm + L"X0").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((longForm + L"X0\\W").c_str(), nullptr));
    const std::wstring shortForm = ShortPathOf(longForm);
    ASSERT_FALSE(shortForm.empty());
    ASSERT_NE(shortForm, longForm);
    const struct {
        const char* what;
        std::wstring configured;
    } cases[] = {
        {"short name in lower case", LowerCased(shortForm)},
        {"long name in lower case", LowerCased(longForm)},
        {"short name", shortForm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storageFolder = c.configured;
        StartWithWorkerHeld();
        const std::wstring inside = longForm + L"X0\\W\\stored.txt";
        WriteFileBytes(inside, "a stored version");
        WriteFileBytes(longForm + L"Database.dat", "a database");
        WriteFileBytes(filter + L"kept.txt", "kept");
        EXPECT_EQ(ReportAndCollect({inside, ShortPathOf(inside), longForm + L"Database.dat", filter + L"kept.txt"}),
                  std::vector<std::wstring>{filter + L"kept.txt"});
        window->SetAnswer(Q_STORAGE_UNAVAILABLE, REPLY_SWITCH_TO_STOPPED);
        window->Release();
        engine->Shutdown();
        engine = std::make_unique<CBackupEngine>();
        window = std::make_unique<EngineTestWindow>();
        DeleteFileW(inside.c_str());
    }
}

TEST_F(EngineReportTest, ShortNamesAreTestedAndEnteredInTheirLongForm)
{
    StartWithWorkerHeld();
    std::wstring included = filter + L"Long included name.txt";
    std::wstring excluded = filter + L"Long excluded name.txt";
    WriteFileBytes(included, "in");
    WriteFileBytes(excluded, "out");
    wchar_t shortIncluded[MAX_PATH], shortExcluded[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(included.c_str(), shortIncluded, MAX_PATH), 0u);
    ASSERT_GT(GetShortPathNameW(excluded.c_str(), shortExcluded, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortIncluded), included);
    EXPECT_EQ(ReportAndCollect({shortIncluded, shortExcluded}), std::vector<std::wstring>{included});
}

TEST_F(EngineReportTest, ReportsAreDroppedWhileSuspendedAndTakenWhileLogging)
{
    WriteConfig(FilterIni());
    StartAndRead();
    ASSERT_TRUE(SwitchTo(ENGINE_SUSPENDED));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    WriteFileBytes(filter + L"while-suspended.txt", "s");
    InjectReports({filter + L"while-suspended.txt"});
    // The report thread takes the buffer and drops it (it looks at the state the moment the
    // read returns, long before the next switch has gone through the worker).
    ASSERT_TRUE(WaitUntil([] { return tracker::ChangeTracker::Process()->QueuedReports() == 0; }));
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    WriteFileBytes(filter + L"while-logging.txt", "l");
    EXPECT_EQ(ReportAndCollect({filter + L"while-logging.txt"}),
              std::vector<std::wstring>{filter + L"while-logging.txt"});
}

TEST_F(EngineReportTest, AMalformedEntryEndsTheWalkOfItsBufferOnly)
{
    StartWithWorkerHeld();
    WriteFileBytes(filter + L"before.txt", "b");
    WriteFileBytes(filter + L"after.txt", "a");
    std::vector<BYTE> buffer(1024);
    size_t used = 0;
    std::wstring before = filter + L"before.txt";
    ASSERT_TRUE(AppendDriverReportEntry(buffer.data(), buffer.size(), &used, before.c_str(), before.size()));
    // An entry whose character after the count is not followed by a zero.
    WORD count = 3;
    memcpy(&buffer[used], &count, 2);
    memcpy(&buffer[used + 2], L"W:\\x", 8);
    used += 10;
    std::wstring after = filter + L"after.txt";
    ASSERT_TRUE(AppendDriverReportEntry(buffer.data(), buffer.size(), &used, after.c_str(), after.size()));
    tracker::ChangeTracker::Process()->InjectReportBytes(buffer.data(), used);
    EXPECT_EQ(ReportAndCollect({}), std::vector<std::wstring>{before});
}

}  // namespace
