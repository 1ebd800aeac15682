// The change tracker across runs, on real Wine folders: the record of file states finds what
// changed while no tracker watched; the journal hands back what was reported and not taken; the
// pending list saved under the service key is handed back once.
#include "tracker/ChangeTracker.h"
#include "tracker/ReportJournal.h"
#include "tracker/TrackerRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DriverReports.h"
#include "TestSupport.h"
#include "TrackerTestSupport.h"

using namespace testsupport;
using tracker::ChangeTracker;
using tracker::TrackerOptions;
using tracker::TrackerSession;

namespace {

std::wstring Upper(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), ::towupper);
    return text;
}

ULONGLONG LastWrite(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWrite(const std::wstring& path, ULONGLONG value)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// One run of a tracker over one root with its record and journal in `recordFolder`: started
// like the engine's first report read starts it, ended like the client's exit.
class TrackerRun {
public:
    TrackerRun(const std::wstring& root, const std::wstring& recordFolder, bool collect = true,
               DWORD refreshMs = 20000)
    {
        TrackerOptions options;
        options.watcher.refreshMs = refreshMs;
        options.rootsGiven = true;
        options.roots = {root};
        options.recordGiven = true;
        options.recordFolder = recordFolder;
        tracker = std::make_unique<ChangeTracker>(options);
        session = tracker->OpenSession();
        ready = tracker->StartWatching(60000);
        if (collect)
            collector = CollectReports(tracker.get(), session);
    }
    ~TrackerRun() { End(); }

    // Every report until now: a marker queued behind them comes out last.
    std::set<std::wstring> ReportsSoFar(const std::wstring& marker)
    {
        tracker->InjectReport(marker);
        EXPECT_TRUE(collector->WaitForAll({marker})) << collector->SeenText();
        std::set<std::wstring> seen;
        for (const std::wstring& path : collector->AllSeen())
            if (Upper(path) != Upper(marker))
                seen.insert(Upper(path));
        return seen;
    }
    // One buffer read directly (no collector): its paths, and its number.
    std::set<std::wstring> ReadOnce(unsigned long long* sequence)
    {
        std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
        DWORD bytes = 0;
        std::set<std::wstring> paths;
        if (!tracker->ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes))
            return paths;
        *sequence = ChangeTracker::LastSequence(session);
        for (size_t at = 0; at < bytes;) {
            const wchar_t* path = nullptr;
            size_t chars = 0;
            const size_t size = ReadDriverReportEntry(buffer.data() + at, bytes - at, &path, &chars);
            if (size == 0)
                break;
            paths.insert(Upper(std::wstring(path, chars)));
            at += size;
        }
        return paths;
    }
    // The client merged everything handed out so far.
    void TakeAll() { tracker->ReportsTaken(1, ~0ull); }
    void End()
    {
        if (!tracker)
            return;
        tracker->ClientExit();
        collector.reset();
        tracker->CloseSession(session);
        tracker.reset();
    }

    std::unique_ptr<ChangeTracker> tracker;
    TrackerSession* session = nullptr;
    std::unique_ptr<ReportCollector> collector;
    bool ready = false;
};

class TrackerRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = FreshFolder(kWorkDrive);
        records_ = FreshFolder(kStorageDrive);
        // No pending list that an earlier program saved is handed back with these reports.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W);
    }
    void TearDown() override
    {
        RemoveTree(root_);
        RemoveTree(records_);
    }
    // An original aged an hour, so any later write gives it another time.
    void Original(const std::wstring& name, const std::string& content = "original")
    {
        WriteFileBytes(root_ + name, content);
        AgeFile(root_ + name, 3600);
    }
    std::wstring Key(const std::wstring& name) const { return Upper(root_ + name); }
    std::wstring RecordPath() const { return records_ + tracker::TRACKER_RECORD_FILE; }
    std::wstring JournalPath() const { return records_ + tracker::TRACKER_JOURNAL_FILE; }

    std::wstring root_;     // watched, ends with "\"
    std::wstring records_;  // the record and the journal, outside the root
};

TEST_F(TrackerRecord, ChangesMadeBetweenTwoRunsAreReportedAtTheSecondStart)
{
    CreateDirectoryW((root_ + L"sub").c_str(), nullptr);
    CreateDirectoryW((root_ + L"gone").c_str(), nullptr);
    for (const wchar_t* name : {L"changed.txt", L"renamed.txt", L"deleted.txt", L"same.txt", L"quiet.txt",
                                L"sub\\deep.txt", L"gone\\inside.txt"})
        Original(name, "four");
    {
        TrackerRun first(root_, records_);
        ASSERT_TRUE(first.ready);
        EXPECT_TRUE(first.ReportsSoFar(root_ + L"marker").empty()) << "a first start reports nothing extra";
    }
    ASSERT_TRUE(FileExists(RecordPath()));

    // While no tracker runs.
    WriteFileBytes(root_ + L"changed.txt", "changed");
    WriteFileBytes(root_ + L"sub\\deep.txt", "deeper");
    ASSERT_TRUE(MoveFileW((root_ + L"renamed.txt").c_str(), (root_ + L"renamed-now.txt").c_str()));
    ASSERT_TRUE(DeleteFileW((root_ + L"deleted.txt").c_str()));
    WriteFileBytes(root_ + L"created.txt", "new");
    CreateDirectoryW((root_ + L"made").c_str(), nullptr);
    WriteFileBytes(root_ + L"made\\in-new-folder.txt", "new");
    RemoveTree(root_ + L"gone");
    // Other content of the same size, with the old last-write time put back: not a change.
    const ULONGLONG sameTime = LastWrite(root_ + L"same.txt");
    WriteFileBytes(root_ + L"same.txt", "FOUR");
    SetLastWrite(root_ + L"same.txt", sameTime);

    TrackerRun second(root_, records_);
    ASSERT_TRUE(second.ready);
    const std::set<std::wstring> expected = {
        Key(L"changed.txt"), Key(L"sub\\deep.txt"), Key(L"renamed.txt"), Key(L"renamed-now.txt"),
        Key(L"deleted.txt"), Key(L"created.txt"), Key(L"made\\in-new-folder.txt"), Key(L"gone\\inside.txt")};
    EXPECT_EQ(second.ReportsSoFar(root_ + L"marker"), expected) << second.collector->SeenText();
    EXPECT_EQ(second.tracker->DifferencesAtStart(), expected.size());

    // And the run after that starts from what the second one knew: nothing new.
    second.TakeAll();
    second.End();
    TrackerRun third(root_, records_);
    ASSERT_TRUE(third.ready);
    EXPECT_TRUE(third.ReportsSoFar(root_ + L"marker").empty()) << third.collector->SeenText();
}

TEST_F(TrackerRecord, RecordIsRefreshedWhileRunningSoAKilledRunLeavesARecentOne)
{
    Original(L"a.txt");
    TrackerRun run(root_, records_, true, 1000);
    ASSERT_TRUE(run.ready);
    ASSERT_TRUE(run.ReportsSoFar(root_ + L"marker").empty());
    WriteFileBytes(root_ + L"while-running.txt", "seen");
    ASSERT_TRUE(run.collector->WaitForAll({root_ + L"while-running.txt"}));

    // Without an exit: the record on disk takes the new file within the refresh time.
    bool recorded = false;
    for (int i = 0; i < 300 && !recorded; ++i, Sleep(100)) {
        std::vector<tracker::RecordedRoot> roots;
        if (tracker::ReadRecordFile(RecordPath(), &roots) && roots.size() == 1) {
            const auto folder = roots[0].folders.find(Upper(root_.substr(0, root_.size() - 1)));
            recorded = folder != roots[0].folders.end() && folder->second.entries.count(L"WHILE-RUNNING.TXT");
        }
    }
    EXPECT_TRUE(recorded);
    EXPECT_GE(run.tracker->RecordWrites(), 2u);
    EXPECT_EQ(run.tracker->RecordedFiles(), 2u);
}

// A record that cannot be trusted is ignored: nothing extra is reported, and it is replaced.
TEST_F(TrackerRecord, DamagedOrForeignRecordIsIgnoredAndReplaced)
{
    struct Case {
        const char* name;
        void (*spoil)(const std::wstring& record, const std::wstring& otherRoot, const std::wstring& records);
    };
    const Case cases[] = {
        {"one byte changed",
         [](const std::wstring& record, const std::wstring&, const std::wstring&) {
             std::string bytes = ReadFileBytes(record);
             bytes[bytes.size() / 2] ^= 0x5A;
             WriteFileBytes(record, bytes);
         }},
        {"cut short",
         [](const std::wstring& record, const std::wstring&, const std::wstring&) {
             std::string bytes = ReadFileBytes(record);
             WriteFileBytes(record, bytes.substr(0, bytes.size() - 7));
         }},
        {"not a record", [](const std::wstring& record, const std::wstring&,
                            const std::wstring&) { WriteFileBytes(record, std::string(4096, 'x')); }},
        {"made with other roots",
         [](const std::wstring&, const std::wstring& otherRoot, const std::wstring& records) {
             TrackerRun other(otherRoot, records, false);
             EXPECT_TRUE(other.ready);
         }},
    };
    const std::wstring otherRoot = FreshFolder(kWorkDrive, L"TrackerRecordOtherRoot");
    WriteFileBytes(otherRoot + L"elsewhere.txt", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(RecordPath().c_str());
        Original(L"kept.txt");
        DeleteFileW((root_ + L"later.txt").c_str());
        { TrackerRun first(root_, records_, false); }
        c.spoil(RecordPath(), otherRoot, records_);
        // Changes the trusted record would have told.
        WriteFileBytes(root_ + L"kept.txt", "changed");
        WriteFileBytes(root_ + L"later.txt", "new");

        TrackerRun second(root_, records_);
        ASSERT_TRUE(second.ready);
        EXPECT_TRUE(second.ReportsSoFar(root_ + L"marker").empty()) << second.collector->SeenText();
        second.End();
        std::vector<tracker::RecordedRoot> roots;
        ASSERT_TRUE(tracker::ReadRecordFile(RecordPath(), &roots));
        ASSERT_EQ(roots.size(), 1u);
        EXPECT_EQ(Upper(roots[0].root), Upper(root_.substr(0, root_.size() - 1)));
        EXPECT_EQ(roots[0].volumeSerial, SessionDriveSerial(kWorkDrive));
    }
    RemoveTree(otherRoot);
}

TEST_F(TrackerRecord, ReportsNotTakenAreHandedBackAtTheNextStartLessThoseOfGoneFiles)
{
    // Reports given to the tracker directly, of files outside its root: the record has no part
    // in what comes back.
    const std::wstring elsewhere = FreshFolder(kTargetDrive);
    for (const wchar_t* name : {L"merged.txt", L"handed.txt", L"queued.txt", L"handed-gone.txt"})
        WriteFileBytes(elsewhere + name, "x");
    auto key = [&](const wchar_t* name) { return Upper(elsewhere + name); };
    unsigned long long firstBuffer = 0;
    unsigned long long secondBuffer = 0;
    {
        TrackerRun first(root_, records_, false);
        ASSERT_TRUE(first.ready);
        first.tracker->InjectReport(elsewhere + L"merged.txt");
        EXPECT_EQ(first.ReadOnce(&firstBuffer), std::set<std::wstring>{key(L"merged.txt")});
        first.tracker->ReportsTaken(firstBuffer, firstBuffer);  // merged: it leaves the journal
        first.tracker->InjectReport(elsewhere + L"handed.txt");
        first.tracker->InjectReport(elsewhere + L"handed-gone.txt");
        EXPECT_EQ(first.ReadOnce(&secondBuffer).size(), 2u);
        EXPECT_GT(secondBuffer, firstBuffer);
        first.tracker->InjectReport(elsewhere + L"queued.txt");  // never handed out
        EXPECT_EQ(first.tracker->JournalEntries(), 3u);
        // Killed now: what went out is on disk already. (What is only queued reaches the disk
        // before the record of file states is written, which may be now or later, or at the exit.)
        tracker::ReportJournal copy;
        std::set<std::wstring> disk;
        for (const std::wstring& path : copy.Open(JournalPath()))
            disk.insert(Upper(path));
        disk.erase(key(L"queued.txt"));
        EXPECT_EQ(disk, (std::set<std::wstring>{key(L"handed.txt"), key(L"handed-gone.txt")}));
    }
    ASSERT_TRUE(DeleteFileW((elsewhere + L"handed-gone.txt").c_str()));

    TrackerRun second(root_, records_);
    ASSERT_TRUE(second.ready);
    EXPECT_EQ(second.ReportsSoFar(root_ + L"marker"), (std::set<std::wstring>{key(L"handed.txt"), key(L"queued.txt")}))
        << second.collector->SeenText();
    // Saving the pending list takes every report handed out off the journal.
    second.tracker->ListSaved();
    EXPECT_EQ(second.tracker->JournalEntries(), 0u);
    second.End();
    TrackerRun third(root_, records_);
    EXPECT_TRUE(third.ReportsSoFar(root_ + L"marker").empty()) << third.collector->SeenText();
    RemoveTree(elsewhere);
}

TEST_F(TrackerRecord, DamagedJournalGivesBackItsWholeEntriesBeforeTheDamage)
{
    Original(L"one.txt");
    Original(L"two.txt");
    {
        tracker::ReportJournal journal;
        journal.Open(JournalPath());
        journal.Queued(root_ + L"one.txt");
        journal.Queued(root_ + L"two.txt");
        ASSERT_TRUE(journal.Flush());
    }
    std::string bytes = ReadFileBytes(JournalPath());
    bytes[bytes.size() - 3] ^= 0x11;  // the second entry's check
    WriteFileBytes(JournalPath(), bytes);

    TrackerRun run(root_, records_);
    ASSERT_TRUE(run.ready);
    EXPECT_EQ(run.ReportsSoFar(root_ + L"marker"), std::set<std::wstring>{Key(L"one.txt")});
}

// The list the client saves under the service key when it ends in Logging.
void SaveList(const std::vector<std::wstring>& paths)
{
    HKEY service = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &service, nullptr),
              ERROR_SUCCESS);
    HKEY group = nullptr;
    ASSERT_EQ(RegCreateKeyExW(service, L"Group0", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &group, nullptr),
              ERROR_SUCCESS);
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::wstring name = L"File" + std::to_wstring(i);
        RegSetValueExW(group, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(paths[i].c_str()),
                       static_cast<DWORD>(2 * paths[i].size() + 2));
    }
    const DWORD files = static_cast<DWORD>(paths.size());
    const DWORD groups = 1;
    RegSetValueExW(group, L"LastFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&files), sizeof files);
    RegSetValueExW(service, L"LastGroup", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&groups), sizeof groups);
    RegCloseKey(group);
    RegCloseKey(service);
}

DWORD SavedGroups()
{
    HKEY service = nullptr;
    DWORD groups = 0xFFFF;
    DWORD size = sizeof groups;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W, 0, KEY_READ, &service) == ERROR_SUCCESS) {
        RegQueryValueExW(service, L"LastGroup", nullptr, nullptr, reinterpret_cast<BYTE*>(&groups), &size);
        RegCloseKey(service);
    }
    return groups;
}

TEST_F(TrackerRecord, SavedPendingListIsHandedBackOnceLessItsGoneFiles)
{
    Original(L"logged.txt");
    Original(L"logged too.txt");
    SaveList({root_ + L"logged.txt", root_ + L"never-there.txt", root_ + L"logged too.txt"});
    {
        TrackerRun run(root_, records_);
        ASSERT_TRUE(run.ready);
        EXPECT_EQ(run.ReportsSoFar(root_ + L"marker"),
                  (std::set<std::wstring>{Key(L"logged.txt"), Key(L"logged too.txt")}))
            << run.collector->SeenText();
        EXPECT_EQ(SavedGroups(), 0u) << "the list is emptied once the journal holds it";
    }
    // Not merged in that run: the journal gives it back once more; the registry does not.
    TrackerRun again(root_, records_);
    EXPECT_EQ(again.ReportsSoFar(root_ + L"marker"),
              (std::set<std::wstring>{Key(L"logged.txt"), Key(L"logged too.txt")}));
    again.tracker->ListSaved();
    again.End();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_W);
}

// The program's folder may lie below a watched root: the tracker's own files are then neither
// reported nor a reason to write the record again.
TEST_F(TrackerRecord, OwnFilesInsideTheRootAreNeitherReportedNorRecorded)
{
    Original(L"a.txt");
    const std::wstring inside = root_ + L"Program\\";
    ASSERT_TRUE(CreateDirectoryW(inside.c_str(), nullptr));
    TrackerRun run(root_, inside, true, 200);
    ASSERT_TRUE(run.ready);
    // Reports handed out write the journal; nothing of it comes back as a report.
    auto nothingOwn = [&](const std::set<std::wstring>& seen) {
        return std::none_of(seen.begin(), seen.end(),
                            [&](const std::wstring& path) { return path.rfind(Upper(inside), 0) == 0; });
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(nothingOwn(run.ReportsSoFar(root_ + L"marker" + std::to_wstring(i)))) << run.collector->SeenText();
    ASSERT_TRUE(FileExists(inside + tracker::TRACKER_JOURNAL_FILE));
    ASSERT_TRUE(FileExists(inside + tracker::TRACKER_RECORD_FILE));
    Sleep(1000);
    const unsigned long writes = run.tracker->RecordWrites();
    EXPECT_GE(writes, 1u);
    Sleep(2000);
    EXPECT_EQ(run.tracker->RecordWrites(), writes) << "nothing changed but its own files";
    EXPECT_TRUE(nothingOwn(run.ReportsSoFar(root_ + L"last marker"))) << run.collector->SeenText();
    EXPECT_EQ(run.tracker->RecordedFiles(), 1u);
}

TEST_F(TrackerRecord, WithoutARecordFolderNothingIsKeptBetweenRuns)
{
    Original(L"a.txt");
    { TrackerRun first(root_, L""); }
    WriteFileBytes(root_ + L"a.txt", "changed");
    TrackerRun second(root_, L"");
    ASSERT_TRUE(second.ready);
    EXPECT_TRUE(second.ReportsSoFar(root_ + L"marker").empty());
    EXPECT_FALSE(FileExists(RecordPath()));
}

}  // namespace
