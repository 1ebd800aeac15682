// The change tracker when folders below a root are moved, renamed and deleted: changes in them are
// reported under the names they have now, and folders that existed before the watch leave at once
// when they are deleted (no handle of the tracker keeps them).
#include "tracker/ChangeTracker.h"

#include <gtest/gtest.h>

#include <memory>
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

class TrackerMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = FreshFolder(kWorkDrive);
    }
    void TearDown() override
    {
        collector_.reset();
        if (tracker_)
            tracker_->CloseSession(session_);
        tracker_.reset();
        RemoveTree(root_);
    }
    void MakeFolder(const std::wstring& relative)
    {
        ASSERT_TRUE(CreateDirectoryW((root_ + relative).c_str(), nullptr)) << Narrow(relative);
    }
    void WriteOld(const std::wstring& relative)
    {
        WriteFileBytes(root_ + relative, "before the watch");
        AgeFile(root_ + relative, 3600);
    }
    // Watches the root and reads its reports.
    void Watch()
    {
        TrackerOptions options;
        options.rootsGiven = true;
        options.roots = {root_};
        tracker_ = std::make_unique<ChangeTracker>(options);
        session_ = tracker_->OpenSession();
        ASSERT_TRUE(tracker_->StartWatching(60000));
        collector_ = CollectReports(tracker_.get(), session_);
    }
    // Writes a new file and waits for its report: the watcher handles changes in order, so
    // everything done before it has been seen by then.
    bool Settle(const std::wstring& relative)
    {
        WriteFileBytes(root_ + relative, "marker");
        return collector_->WaitForAll({root_ + relative});
    }
    std::vector<std::wstring> Paths(const std::vector<std::wstring>& relative)
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& r : relative)
            paths.push_back(root_ + r);
        return paths;
    }

    std::wstring root_;  // ends with "\"
    std::unique_ptr<ChangeTracker> tracker_;
    TrackerSession* session_ = nullptr;
    std::unique_ptr<ReportCollector> collector_;
};

TEST_F(TrackerMove, ChangesInMovedAndRenamedFoldersAreReportedUnderTheirNewNames)
{
    for (const wchar_t* folder : {L"a", L"a\\b", L"a\\b\\c", L"a\\b\\c\\d", L"x"})
        MakeFolder(folder);
    WriteOld(L"a\\b\\f.txt");
    WriteOld(L"a\\b\\c\\d\\g.txt");
    Watch();

    // Into another folder of the tree: its files have left the old place and arrived at the new.
    ASSERT_TRUE(MoveFileW((root_ + L"a\\b").c_str(), (root_ + L"x\\b").c_str()));
    ASSERT_TRUE(collector_->WaitForAll(Paths({L"a\\b\\f.txt", L"x\\b\\f.txt", L"a\\b\\c\\d\\g.txt",
                                              L"x\\b\\c\\d\\g.txt"})))
        << collector_->SeenText();
    // A folder inside the moved one renamed in its turn.
    ASSERT_TRUE(MoveFileW((root_ + L"x\\b\\c").c_str(), (root_ + L"x\\b\\c2").c_str()));
    ASSERT_TRUE(collector_->WaitForAll(Paths({L"x\\b\\c2\\d\\g.txt"}))) << collector_->SeenText();

    // Later changes at every depth of the moved tree carry the new names.
    WriteFileBytes(root_ + L"x\\b\\later.txt", "new");
    WriteFileBytes(root_ + L"x\\b\\c2\\later.txt", "new");
    WriteFileBytes(root_ + L"x\\b\\c2\\d\\later.txt", "new");
    EXPECT_TRUE(collector_->WaitForAll(Paths({L"x\\b\\later.txt", L"x\\b\\c2\\later.txt",
                                              L"x\\b\\c2\\d\\later.txt"})))
        << collector_->SeenText();
    // A new folder under an old name is a folder of its own.
    MakeFolder(L"a\\b");
    WriteFileBytes(root_ + L"a\\b\\fresh.txt", "new");
    WriteFileBytes(root_ + L"x\\b\\c2\\again.txt", "new");
    EXPECT_TRUE(collector_->WaitForAll(Paths({L"a\\b\\fresh.txt", L"x\\b\\c2\\again.txt"})))
        << collector_->SeenText();
    EXPECT_EQ(tracker_->FolderHandles(), 1u);
    EXPECT_EQ(collector_->MalformedBuffers(), 0);
}

TEST_F(TrackerMove, EmptyFoldersThatExistedBeforeLeaveAtOnceWhenDeleted)
{
    // A chain of empty folders, and a tree of them: each deletion of a parent needs its
    // subfolders gone, so none may linger behind a handle of the tracker.
    for (const wchar_t* folder : {L"p", L"p\\q", L"p\\q\\r", L"t"})
        MakeFolder(folder);
    for (int i = 0; i < 50; ++i)
        MakeFolder(L"t\\leaf" + std::to_wstring(i));
    Watch();
    EXPECT_EQ(tracker_->WatchedFolders(), 55u);

    for (const wchar_t* folder : {L"p\\q\\r", L"p\\q", L"p"})
        EXPECT_TRUE(RemoveDirectoryW((root_ + folder).c_str())) << Narrow(folder) << " error " << GetLastError();
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(RemoveDirectoryW((root_ + L"t\\leaf" + std::to_wstring(i)).c_str())) << i;
    EXPECT_TRUE(RemoveDirectoryW((root_ + L"t").c_str())) << GetLastError();

    // The same names again are watched as new folders.
    MakeFolder(L"p");
    MakeFolder(L"p\\q");
    WriteFileBytes(root_ + L"p\\q\\back.txt", "again");
    EXPECT_TRUE(collector_->WaitForAll(Paths({L"p\\q\\back.txt"}))) << collector_->SeenText();
    ASSERT_TRUE(Settle(L"settled.txt"));
    EXPECT_EQ(tracker_->WatchedFolders(), 3u);  // the root, p and p\q
}

}  // namespace
