// The real Tessarom.exe and changes made while it does not run: after an Exit or a kill, the
// files changed, created or renamed meanwhile are stored after its next start, with no further
// change; a file changed in the last second before a kill is stored after the next start; a
// change that leaves size and time alone is not one; a record of other roots tells nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "DatabaseHeader.h"
#include "ProgramRig.h"
#include "EngineRig.h"
#include "tracker/ChangeTracker.h"
#include "tracker/SavedReportList.h"
#include "tracker/TrackerRecord.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

// A bound for a change to be stored after the start: the first database read, the tracker's
// listing, the 5-second timer of BackupFrequency 0 and the settling time, under a loaded machine.
constexpr DWORD kStoredWithinMs = 90000;

using enginerig::LastWriteOf;
using enginerig::SetLastWriteValue;

class TrackerAcrossRuns : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        // The program keeps its tracker's record and journal in its own folder, as installed.
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", program.c_str());
        WriteConfig(Options("BackupFrequency=0\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
    }
    void TearDown() override
    {
        running.reset();
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_RECORD", L"off");
        AppTest::TearDown();
    }

    std::wstring Original(const std::wstring& name, const std::string& content)
    {
        WriteOriginal(work + name, content);
        return work + name;
    }

    // The live record of a file as the database holds it now; false while it has none.
    bool LiveRecordNow(const std::wstring& path, enginerig::RawRecord* live)
    {
        const std::string file = enginerig::SettledDatabaseBytes(storage + L"Database.dat");
        bool found = false;
        for (size_t at = DATABASE_HEADER_SIZE; at < file.size();) {
            enginerig::RawRecord record;
            size_t size = 0;
            if (!enginerig::ParseRecord(file, at, &record, &size))
                break;  // a record being written now is read at the next look
            if (!(record.flags & RF_FREE) && _wcsicmp(record.path.c_str(), path.c_str()) == 0) {
                *live = record;
                found = true;
            }
            at += size;
        }
        return found;
    }
    // The latest stored version of a file and the number of versions; false while the database
    // has no record of it or its copy is not there.
    bool LatestStored(const std::wstring& path, std::string* content, uint32_t* versions = nullptr)
    {
        enginerig::RawRecord live;
        const bool found = LiveRecordNow(path, &live);
        if (versions)
            *versions = found ? live.versions : 0;
        return found && live.versions > 0 &&
               enginerig::StoredContent(enginerig::VersionFile(storage, live.path, live.slot), false, content);
    }
    // Waits on the database alone (a stored version's record carries its content's checksum), so
    // the stored copies are not held open while the program replaces them; then reads the copy.
    bool StoredWithin(const std::wstring& path, const std::string& expected, DWORD timeoutMs = kStoredWithinMs)
    {
        const uint32_t checksum = enginerig::Adler(expected);
        enginerig::RawRecord live;
        if (!WaitUntil([&] {
                return LiveRecordNow(path, &live) && (live.flags & RF_BACKED_UP) && live.checksum == checksum;
            }, timeoutMs))
            return false;
        std::string content;
        return LatestStored(path, &content) && content == expected;
    }

    void Start()
    {
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        ASSERT_NE(running->WaitForInstanceWindow(), nullptr);
    }
    // The tracker's record holds these roots' files as they are now: it has listed them (its
    // report thread runs only after the first database read).
    bool RecordShows(const std::wstring& root, const std::wstring& file, DWORD timeoutMs = 60000)
    {
        const std::wstring folder = root.substr(0, root.size() - 1);
        return WaitUntil(
            [&] {
                std::vector<tracker::RecordedRoot> roots;
                if (!tracker::ReadRecordFile(program + tracker::TRACKER_RECORD_FILE, &roots) || roots.size() != 1 ||
                    _wcsicmp(roots[0].root.c_str(), folder.c_str()) != 0)
                    return false;
                for (const auto& [key, recorded] : roots[0].folders)
                    for (const auto& [name, entry] : recorded.entries)
                        if (_wcsicmp((recorded.path + L"\\" + entry.name).c_str(), file.c_str()) == 0)
                            return entry.lastWrite == LastWriteOf(file);
                return false;
            },
            timeoutMs);
    }
    // Ends the program at once, as a crash would (its own process only).
    void Kill()
    {
        ASSERT_TRUE(running->Running());
        running.reset();  // terminated, and waited for
    }

    std::unique_ptr<RunningProgram> running;
};

struct EndCase {
    const char* name;
    bool kill;
};

class TrackerAfterEnd : public TrackerAcrossRuns, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TrackerAfterEnd, ChangesMadeWhileTheProgramDoesNotRunAreStoredAfterItsStart)
{
    std::vector<std::wstring> changed;
    for (int i = 0; i < 4; ++i)
        changed.push_back(Original(L"changed" + std::to_wstring(i) + L".txt", "old content " + std::to_string(i)));
    const std::wstring renamed = Original(L"Sub\\renamed.txt", "renamed content");
    const std::wstring same = Original(L"same.txt", "same size");
    std::vector<std::wstring> all = changed;
    all.push_back(renamed);
    all.push_back(same);
    BackUp(all);

    Start();
    // Once its tracker has listed the folder (its first start: no record to compare with), a
    // change while it runs is stored, and the record is refreshed after it.
    ASSERT_TRUE(RecordShows(work, same));
    const std::wstring during = Original(L"during.txt", "while running");
    ASSERT_TRUE(StoredWithin(during, "while running"));
    ASSERT_TRUE(RecordShows(work, during));
    if (GetParam().kill)
        Kill();
    else
        ASSERT_TRUE(running->Exit());

    // While it does not run: four changed, three created, one renamed, and one written with the
    // same size and its old time put back.
    for (size_t i = 0; i < changed.size(); ++i)
        WriteFileBytes(changed[i], "new content " + std::to_string(i) + " longer");
    std::vector<std::wstring> created;
    for (int i = 0; i < 3; ++i)
        created.push_back(Original(L"New\\created" + std::to_wstring(i) + L".txt", "created " + std::to_string(i)));
    const std::wstring renamedNow = work + L"Sub\\renamed-now.txt";
    ASSERT_TRUE(MoveFileW(renamed.c_str(), renamedNow.c_str()));
    const uint64_t sameTime = LastWriteOf(same);
    WriteFileBytes(same, "SAME SIZE");
    SetLastWriteValue(same, sameTime);

    Start();
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_TRUE(StoredWithin(changed[i], "new content " + std::to_string(i) + " longer")) << Narrow(changed[i]);
    for (size_t i = 0; i < created.size(); ++i)
        EXPECT_TRUE(StoredWithin(created[i], "created " + std::to_string(i))) << Narrow(created[i]);
    EXPECT_TRUE(StoredWithin(renamedNow, "renamed content"));
    // By now a report of it would have been stored as well.
    std::string content;
    uint32_t versions = 0;
    ASSERT_TRUE(LatestStored(same, &content, &versions));
    EXPECT_EQ(content, "same size");
    EXPECT_EQ(versions, 1u);
    EXPECT_TRUE(running->Exit());
}

INSTANTIATE_TEST_SUITE_P(Ends, TrackerAfterEnd, ::testing::Values(EndCase{"Exit", false}, EndCase{"Kill", true}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(TrackerAcrossRuns, RecordOfOtherRootsIsIgnored)
{
    const std::wstring kept = Original(L"kept.txt", "kept");
    BackUp({kept});
    // A run that watched another folder leaves a record of that folder.
    const std::wstring other = base + L"OtherRoot\\";
    const std::wstring elsewhere = other + L"elsewhere.txt";
    WriteOriginal(elsewhere, "x");
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", other.c_str());
    Start();
    ASSERT_TRUE(RecordShows(other, elsewhere));
    ASSERT_TRUE(running->Exit());

    WriteFileBytes(kept, "changed while not running");
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
    Start();
    ASSERT_TRUE(RecordShows(work, kept)) << "the record now is of this root";
    const std::wstring later = Original(L"later.txt", "later");
    ASSERT_TRUE(StoredWithin(later, "later"));
    std::string content;
    ASSERT_TRUE(LatestStored(kept, &content));
    EXPECT_EQ(content, "kept") << "nothing was reported from the other record";
    EXPECT_TRUE(running->Exit());
}

// A file logged while the storage was closed is in the pending list saved at the Exit; the
// record written at that Exit already knows the file, so only the list handed back brings it to
// the storage after the next start.
TEST_F(TrackerAcrossRuns, FileLoggedBeforeAnExitIsStoredAfterTheNextStart)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
    const std::wstring kept = Original(L"kept.txt", "kept");
    BackUp({kept});
    Start();
    HWND frame = InstanceWindow(running->ProcessId());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(RecordShows(work, kept));
    PostMessageW(frame, WM_COMMAND, kLoggingOnly, 0);
    Sleep(1000);
    const std::wstring logged = Original(L"logged.txt", "while logging");
    ASSERT_TRUE(WaitUntil([&] { return ListsShow(frame, 1, logged); }, 60000)) << "the report was logged";
    ASSERT_TRUE(running->Exit());
    const std::vector<std::wstring> saved = tracker::ReadSavedReportList();
    ASSERT_NE(std::find(saved.begin(), saved.end(), logged), saved.end()) << "in the saved pending list";
    std::string content;
    ASSERT_FALSE(LatestStored(logged, &content)) << "not stored while logging";
    ASSERT_TRUE(RecordShows(work, logged, 1000)) << "the record of the exit holds the file as it is";

    Start();
    EXPECT_TRUE(StoredWithin(logged, "while logging"));
    EXPECT_TRUE(tracker::ReadSavedReportList().empty()) << "handed back once";
    EXPECT_TRUE(running->Exit());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, DRIVER_SERVICE_KEY_A);
}

// A file changed a second before the program is killed is stored after its next start without
// any further change, cycle after cycle.
TEST_F(TrackerAcrossRuns, FileChangedASecondBeforeAKillIsStoredAfterTheNextStart)
{
    const std::wstring file = Original(L"edited.txt", "round 0");
    BackUp({file});
    Start();
    ASSERT_TRUE(RecordShows(work, file));
    constexpr int kCycles = 20;
    int stored = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        // Each round's content has a size of its own.
        const std::string content = "round " + std::to_string(cycle) + std::string(cycle, '+');
        WriteFileBytes(file, content);
        Sleep(1000);
        Kill();
        Start();
        if (StoredWithin(file, content)) {
            ++stored;
        } else {
            std::string latest;
            uint32_t versions = 0;
            const bool any = LatestStored(file, &latest, &versions);
            std::string boxes;
            for (const std::wstring& text : MessageBoxTexts(running->ProcessId()))
                boxes += "\n  box: " + Narrow(text);
            ADD_FAILURE() << "not stored after the restart; latest stored: " << (any ? latest : "none") << ", "
                          << versions << " versions; running: " << running->Running() << boxes;
        }
    }
    EXPECT_EQ(stored, kCycles);
    EXPECT_TRUE(running->Exit());
}

}  // namespace
