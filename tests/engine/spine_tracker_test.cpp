// The engine and the change tracker together: a started engine on a real storage whose
// driver-report thread reads what the tracker sees in a watched folder, as the program runs
// without a driver. Files are written by the test; nothing is handed to the tracker directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "EngineRig.h"
#include "tracker/ChangeTracker.h"

using namespace enginerig;
using namespace testsupport;

namespace {

// Far longer than any of these operations takes; reaching it means the engine hangs.
constexpr DWORD kHangLimitMs = 120000;

void Append(const std::wstring& path, const std::string& text)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

class SpineTracker : public StartedEngineTest {
protected:
    void SetUp() override
    {
        StartedEngineTest::SetUp();
        watched = workFolder + L"Watched\\";
        CreateDirectoryW(watched.c_str(), nullptr);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", watched.c_str());
        // As the application does at its start (and a client exit of an earlier test undoes).
        ASSERT_EQ(application.Open(FALSE), DRIVER_OK);
        ASSERT_TRUE(application.UsesChangeTracker()) << "no driver is installed under Wine";
        ASSERT_EQ(application.NotifyClientStart(), DRIVER_OK);
    }
    void TearDown() override
    {
        // As the application does at its end: the driver first, then the engine.
        application.NotifyClientExit();
        application.Close();
        StartedEngineTest::TearDown();
    }

    // Starts the engine, reads the database, releases the driver-report thread and waits until
    // the tracker watches the folder. No automatic batch runs meanwhile: the activity list keeps
    // what the reports made of it.
    void StartWatched()
    {
        EngineIni ini;
        ini.general = "BackupFrequency=60\n";
        WriteConfig(ini);
        StartAndRead();
        ASSERT_TRUE(tracker::ChangeTracker::Process()->StartWatching(60000));
    }

    // The records of the activity list by path.
    std::map<std::wstring, const BackupRecord*> ActivityRecords()
    {
        std::map<std::wstring, const BackupRecord*> records;
        if (!engine->LockDatabase())
            return records;
        for (const ListNode* node = engine->FirstNode(LIST_ACTIVITY); node; node = node->next)
            records.emplace(std::wstring(node->record.path, node->record.length), &node->record);
        engine->UnlockDatabase();
        return records;
    }

    bool WaitForAllInActivity(const std::vector<std::wstring>& paths, DWORD timeoutMs = kHangLimitMs)
    {
        return WaitUntil([&] {
            const auto records = ActivityRecords();
            return std::all_of(paths.begin(), paths.end(),
                               [&](const std::wstring& path) { return records.count(path) > 0; });
        }, timeoutMs);
    }

    // How many item-added messages of the activity list named this record.
    static size_t AddedMessagesFor(const std::vector<EngineMessage>& messages, const BackupRecord* record)
    {
        size_t count = 0;
        for (const EngineMessage& m : messages)
            if (m.message == ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY) &&
                m.lParam == reinterpret_cast<LPARAM>(record))
                ++count;
        return count;
    }

    // Missing paths, for failure messages.
    std::string Missing(const std::vector<std::wstring>& paths)
    {
        const auto records = ActivityRecords();
        std::string text;
        size_t missing = 0;
        for (const std::wstring& path : paths)
            if (!records.count(path) && ++missing <= 10)
                text += "\n  " + Narrow(path);
        return std::to_string(missing) + " missing of " + std::to_string(paths.size()) + ":" + text;
    }

    std::wstring watched;  // the tracker's root, ends with "\"
    CDriverDevice application;
};

TEST_F(SpineTracker, FileWrittenThreeFoldersDeepReachesTheActivityListAndItsWindow)
{
    // Folders that existed before the watch began (a subtree watch under Wine misses them), and
    // folders that appear while the engine runs.
    CreateDirectoryW((watched + L"old").c_str(), nullptr);
    CreateDirectoryW((watched + L"old\\er").c_str(), nullptr);
    CreateDirectoryW((watched + L"old\\er\\est").c_str(), nullptr);
    StartWatched();
    window->ClearMessages();

    const std::wstring existing = watched + L"old\\er\\est\\deep.txt";
    WriteFileBytes(existing, "three folders down");
    CreateDirectoryW((watched + L"new").c_str(), nullptr);
    CreateDirectoryW((watched + L"new\\er").c_str(), nullptr);
    CreateDirectoryW((watched + L"new\\er\\est").c_str(), nullptr);
    const std::wstring fresh = watched + L"new\\er\\est\\deep.txt";
    WriteFileBytes(fresh, "three new folders down");

    ASSERT_TRUE(WaitForAllInActivity({existing, fresh})) << Missing({existing, fresh});
    const auto records = ActivityRecords();
    for (const std::wstring& path : {existing, fresh}) {
        const BackupRecord* record = records.at(path);
        // Merged into the database: an entry of a file, announced once to the window.
        ASSERT_TRUE(window->WaitFor([&](const std::vector<EngineMessage>& messages) {
            return AddedMessagesFor(messages, record) > 0;
        })) << Narrow(path);
        EXPECT_EQ(AddedMessagesFor(window->Messages(), record), 1u) << Narrow(path);
        EXPECT_EQ(record->flags & RF_FREE, 0) << Narrow(path);
        EXPECT_NE(record->identifier, 0u) << Narrow(path);
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(CompareFileTime(&record->lastBackup, &data.ftLastWriteTime), 0) << Narrow(path);
    }
    // Folders are no entries.
    EXPECT_EQ(records.count(watched + L"new\\er\\est"), 0u);
    EXPECT_EQ(records.count(watched + L"old\\er"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return engine->Counters().filesPending == static_cast<LONG>(records.size()); }));
}

TEST_F(SpineTracker, TwoThousandFilesWrittenAtOnceAllReachTheActivityList)
{
    // Into folders that existed before and into one made in the middle of the burst.
    for (const wchar_t* folder : {L"a", L"b", L"b\\c"})
        CreateDirectoryW((watched + folder).c_str(), nullptr);
    StartWatched();
    window->ClearMessages();

    std::vector<std::wstring> paths;
    for (int i = 0; i < 2000; ++i) {
        if (i == 1000)
            CreateDirectoryW((watched + L"made").c_str(), nullptr);
        const wchar_t* folder = i < 1000 ? (i % 3 == 0 ? L"a\\" : i % 3 == 1 ? L"b\\" : L"b\\c\\") : L"made\\";
        paths.push_back(watched + folder + L"burst file " + std::to_wstring(i) + L".dat");
        WriteFileBytes(paths.back(), std::string(static_cast<size_t>(i % 13), 'b'));
    }

    ASSERT_TRUE(WaitForAllInActivity(paths)) << Missing(paths);
    // Each file is one entry of the list, announced once.
    const auto records = ActivityRecords();
    EXPECT_EQ(records.size(), paths.size());
    ASSERT_TRUE(window->WaitFor([&](const std::vector<EngineMessage>& messages) {
        return CountMessages(messages, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)) >= paths.size();
    }));
    std::set<LPARAM> announced;
    for (const EngineMessage& m : window->Messages()) {
        if (m.message == ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)) {
            EXPECT_TRUE(announced.insert(m.lParam).second) << "announced twice";
        }
    }
    for (const std::wstring& path : paths)
        EXPECT_EQ(announced.count(reinterpret_cast<LPARAM>(records.at(path))), 1u) << Narrow(path);
    size_t nodes = 0;
    ASSERT_TRUE(engine->LockDatabase());
    for (const ListNode* node = engine->FirstNode(LIST_ACTIVITY); node; node = node->next)
        ++nodes;
    engine->UnlockDatabase();
    EXPECT_EQ(nodes, paths.size()) << "a file is in the list once";
}

// The entries name files as stored whether the watched root is given as stored or in another
// letter case (the tracker then does not vouch for its paths and the engine looks the names up).
class SpineTrackerRootSpelling : public SpineTracker, public ::testing::WithParamInterface<bool> {};

TEST_P(SpineTrackerRootSpelling, EntriesTakeTheStoredFormOfNames)
{
    const std::wstring given = GetParam() ? watched : [&] {
        std::wstring lower = watched;
        for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
        return lower;
    }();
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", given.c_str());
    CreateDirectoryW((watched + L"Mixed Case").c_str(), nullptr);
    StartWatched();
    const std::wstring file = watched + L"Mixed Case\\Report Of The Year.TXT";
    WriteFileBytes(file, "stored as written");
    const std::wstring gone = watched + L"Mixed Case\\Gone Soon.txt";
    WriteFileBytes(gone, "deleted before it is taken");
    DeleteFileW(gone.c_str());
    const std::wstring& expected = file;
    ASSERT_TRUE(WaitForAllInActivity({expected})) << Missing({expected});
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
    const auto records = ActivityRecords();
    EXPECT_EQ(CompareFileTime(&records.at(expected)->lastBackup, &data.ftLastWriteTime), 0);
    for (const auto& [path, record] : records) {
        // Nothing under another spelling of the same file.
        if (_wcsicmp(path.c_str(), expected.c_str()) == 0) {
            EXPECT_EQ(path, expected);
        }
        EXPECT_EQ(path.compare(0, watched.size(), watched), 0) << Narrow(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Root, SpineTrackerRootSpelling, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AsStored" : "InLowerCase");
                         });

TEST_F(SpineTracker, RenameAndDeleteAreReported)
{
    CreateDirectoryW((watched + L"docs").c_str(), nullptr);
    const std::wstring before = watched + L"docs\\draft.txt";
    const std::wstring after = watched + L"docs\\final.txt";
    const std::wstring deleted = watched + L"docs\\obsolete.txt";
    const std::wstring kept = watched + L"docs\\untouched.txt";
    for (const std::wstring& path : {before, deleted, kept}) {
        WriteFileBytes(path, "written before the engine started");
        AgeFile(path, 3600);
    }
    StartWatched();

    ASSERT_TRUE(MoveFileW(before.c_str(), after.c_str()));
    ASSERT_TRUE(DeleteFileW(deleted.c_str()));
    // Both names of the renamed file and the deleted file: the engine looks at each.
    ASSERT_TRUE(WaitForAllInActivity({before, after, deleted})) << Missing({before, after, deleted});
    const auto records = ActivityRecords();
    EXPECT_EQ(records.count(kept), 0u) << "a file nobody touched is not reported";
    // The new name carries the file's own time; the names that are gone are timed when seen.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(after.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&records.at(after)->lastBackup, &data.ftLastWriteTime), 0);
    EXPECT_GT(CompareFileTime(&records.at(deleted)->lastBackup, &data.ftLastWriteTime), 0);
    EXPECT_GT(CompareFileTime(&records.at(before)->lastBackup, &data.ftLastWriteTime), 0);
}

TEST_F(SpineTracker, CopyGateAnswersNonZeroWhenTheFileIsWrittenDuringTheCopy)
{
    const std::wstring written = watched + L"written during the copy.txt";
    const std::wstring still = watched + L"still during the copy.txt";
    for (const std::wstring& path : {written, still}) {
        WriteFileBytes(path, "before the copy");
        AgeFile(path, 3600);
    }
    StartWatched();

    // The engine's own device, as its backup batch uses it.
    ASSERT_EQ(engine->Driver.BeginCopy(written.c_str()), DRIVER_OK);
    EXPECT_EQ(engine->Driver.CheckCopy(), DRIVER_OK);
    Append(written, " and during it");
    EXPECT_EQ(engine->Driver.CheckCopy(), DRIVER_ANSWERED_NONZERO);
    EXPECT_EQ(engine->Driver.EndCopy(), DRIVER_ANSWERED_NONZERO);
    // The write is a change like any other: the file comes back for a later batch.
    EXPECT_TRUE(WaitForActivity(written, kHangLimitMs));

    // A file left alone during its copy passes every check, watched as it is.
    ASSERT_EQ(engine->Driver.BeginCopy(still.c_str()), DRIVER_OK);
    EXPECT_EQ(engine->Driver.CheckCopy(), DRIVER_OK);
    EXPECT_EQ(engine->Driver.EndCopy(), DRIVER_OK);
}

TEST_F(SpineTracker, ClientExitEndsTheDriverReportThreadsRead)
{
    StartWatched();
    const std::wstring first = watched + L"before exit.txt";
    WriteFileBytes(first, "seen");
    ASSERT_TRUE(WaitForActivity(first, kHangLimitMs));
    // The read now waits with nothing queued; the application's exit call ends it, and with it
    // the thread, before the engine is told to stop.
    ASSERT_EQ(application.NotifyClientExit(), DRIVER_OK);
    EXPECT_EQ(WaitForSingleObject(engine->DriverThread, kHangLimitMs), WAIT_OBJECT_0);
    EXPECT_FALSE(tracker::ChangeTracker::Process()->IsWatching());
    // The worker still runs: a request is taken and carried out.
    EXPECT_TRUE(SwitchTo(ENGINE_SUSPENDED));
}

// Shutdown while files keep changing under the watched folder, with and without the
// application's client-exit call before it.
class SpineTrackerShutdown : public SpineTracker, public ::testing::WithParamInterface<bool> {};

TEST_P(SpineTrackerShutdown, ShutdownEndsWhileFilesKeepChanging)
{
    const bool clientExitFirst = GetParam();
    StartWatched();
    CreateDirectoryW((watched + L"storm").c_str(), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            WriteFileBytes(watched + L"storm\\file " + std::to_wstring(i % 500) + L".txt",
                           std::to_string(i));
            ++writes;
        }
    });
    // The engine is busy with reports when it is told to stop.
    ASSERT_TRUE(WaitUntil([&] { return engine->Counters().filesPending > 50; }, kHangLimitMs));
    if (clientExitFirst)
        application.NotifyClientExit();

    std::packaged_task<void()> shutdown([&] { engine->Shutdown(); });
    std::future<void> done = shutdown.get_future();
    std::thread stopper(std::move(shutdown));
    const bool ended = done.wait_for(std::chrono::milliseconds(kHangLimitMs)) == std::future_status::ready;
    stop = true;
    writer.join();
    if (!ended) {
        // Leave the hung engine alone: destroying it under its own threads would crash the run.
        stopper.detach();
        (void)engine.release();
        FAIL() << "Shutdown did not end within " << kHangLimitMs << " ms";
    }
    stopper.join();
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(engine->WorkerThread, nullptr);
    EXPECT_EQ(engine->DriverThread, nullptr);
    EXPECT_EQ(engine->TimerThread, nullptr);
    // What the reports made reached the database: it holds records beyond its header.
    EXPECT_GT(engine->DatabaseSizeBytes, static_cast<DWORD>(DATABASE_HEADER_SIZE));
}

INSTANTIATE_TEST_SUITE_P(ClientExit, SpineTrackerShutdown, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToldFirst" : "NotTold";
                         });

}  // namespace

// The tracker's journal under a running engine: a report stays in it until the engine has taken
// it into the database, or into the pending list it saves in the Logging state.
class SpineTrackerJournal : public SpineTracker {
protected:
    void SetUp() override
    {
        records = FreshFolder(kStorageDrive);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", records.c_str());
        SpineTracker::SetUp();
    }
    void TearDown() override
    {
        SpineTracker::TearDown();
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
        RemoveTree(records);
    }
    size_t JournalEntries() { return tracker::ChangeTracker::Process()->JournalEntries(); }
    // The journal file holds its header alone.
    bool JournalFileEmpty() { return ReadFileBytes(records + tracker::TRACKER_JOURNAL_FILE).size() == 8; }

    std::wstring records;
};

TEST_F(SpineTrackerJournal, ReportsLeaveTheJournalOnceMergedIntoTheDatabase)
{
    StartWatched();
    const std::vector<std::wstring> files = {watched + L"a.txt", watched + L"b.txt"};
    for (const std::wstring& file : files)
        WriteFileBytes(file, "merged");
    ASSERT_TRUE(WaitForAllInActivity(files)) << Missing(files);
    EXPECT_TRUE(WaitUntil([&] {
        const auto records = ActivityRecords();
        return std::none_of(files.begin(), files.end(),
                            [&](const std::wstring& file) { return records.at(file)->flags & RF_FREE; });
    })) << "merged into the database";
    EXPECT_TRUE(WaitUntil([&] { return JournalEntries() == 0; })) << JournalEntries();
    EXPECT_TRUE(JournalFileEmpty());
}

TEST_F(SpineTrackerJournal, LoggedReportsStayInTheJournalUntilThePendingListIsSaved)
{
    StartWatched();
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    const std::wstring logged = watched + L"logged.txt";
    WriteFileBytes(logged, "while logging");
    ASSERT_TRUE(WaitForAllInActivity({logged}));
    ASSERT_TRUE(WaitUntil([&] {
        const auto records = ActivityRecords();
        return records.count(logged) && (records.at(logged)->flags & RF_LOGGED);
    })) << "merged as a logged entry";
    EXPECT_EQ(JournalEntries(), 1u) << "a logged report is only in memory";
    EXPECT_FALSE(JournalFileEmpty());

    // As the program ends: the driver first, then the engine, which saves the pending list.
    application.NotifyClientExit();
    engine->Shutdown();
    EXPECT_EQ(JournalEntries(), 0u);
    EXPECT_TRUE(JournalFileEmpty());
}
