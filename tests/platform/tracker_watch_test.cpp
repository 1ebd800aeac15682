// The change tracker on real Wine folders: what it reports, in which buffer format, through
// overflows, and how its report reads end.
#include "tracker/ChangeTracker.h"
#include "tracker/TrackerRoots.h"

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

void Write(const std::wstring& path, const std::string& text = "data")
{
    WriteFileBytes(path, text);
}

void Append(const std::wstring& path, const std::string& text)
{
    const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void MakeFolder(const std::wstring& path)
{
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << Narrow(path);
}

// A tracker confined to one root, with a collector reading its reports.
class WatchedTracker {
public:
    explicit WatchedTracker(const std::wstring& root, DWORD bufferBytes = 65536)
    {
        TrackerOptions options;
        options.rootsGiven = true;
        options.roots = {root};
        options.watcher.bufferBytes = bufferBytes;
        tracker = std::make_unique<ChangeTracker>(options);
        session = tracker->OpenSession();
        ready = tracker->StartWatching(60000);
        collector = CollectReports(tracker.get(), session);
    }
    ~WatchedTracker()
    {
        collector.reset();
        tracker->CloseSession(session);
    }

    std::unique_ptr<ChangeTracker> tracker;
    TrackerSession* session = nullptr;
    std::unique_ptr<ReportCollector> collector;
    bool ready = false;
};

class TrackerWatch : public ::testing::Test {
protected:
    void SetUp() override { root_ = FreshFolder(kWorkDrive); }
    void TearDown() override { RemoveTree(root_); }
    std::wstring root_;  // ends with "\"
};

TEST_F(TrackerWatch, ReportsChangesInNestedFoldersThatExistedBeforeTheWatch)
{
    MakeFolder(root_ + L"a");
    MakeFolder(root_ + L"a\\b");
    MakeFolder(root_ + L"a\\b\\c");
    Write(root_ + L"a\\b\\existing.txt", "old");
    Write(root_ + L"a\\gone.txt", "old");
    AgeFile(root_ + L"a\\b\\existing.txt", 3600);
    AgeFile(root_ + L"a\\gone.txt", 3600);

    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    EXPECT_EQ(watched.tracker->WatchedFolders(), 4u);
    // The root's watch covers every depth; the folders below hold no handle of ours.
    EXPECT_EQ(watched.tracker->FolderHandles(), 1u);

    Write(root_ + L"top.txt");
    Write(root_ + L"a\\b\\c\\deep.txt");
    Append(root_ + L"a\\b\\existing.txt", " and new");
    ASSERT_TRUE(DeleteFileW((root_ + L"a\\gone.txt").c_str()));

    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"top.txt", root_ + L"a\\b\\c\\deep.txt",
                                               root_ + L"a\\b\\existing.txt", root_ + L"a\\gone.txt"}));
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
    // Folders are not reported, only files.
    EXPECT_FALSE(watched.collector->Seen(root_ + L"a"));
    EXPECT_FALSE(watched.collector->Seen(root_ + L"a\\b"));
}

TEST_F(TrackerWatch, ReportsFilesOfNewFoldersAndOfRenamedFolders)
{
    MakeFolder(root_ + L"old");
    Write(root_ + L"old\\kept.txt");
    AgeFile(root_ + L"old\\kept.txt", 3600);

    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);

    // Files written at once into folders that have just appeared, before any watch on them.
    MakeFolder(root_ + L"n1");
    Write(root_ + L"n1\\f1.txt");
    MakeFolder(root_ + L"n1\\n2");
    Write(root_ + L"n1\\n2\\f2.txt");
    MakeFolder(root_ + L"n1\\n2\\n3");
    Write(root_ + L"n1\\n2\\n3\\f3.txt");
    ASSERT_TRUE(MoveFileW((root_ + L"old").c_str(), (root_ + L"renamed").c_str()));
    // A tree moved in from outside the watched root.
    const std::wstring outside = root_.substr(0, root_.size() - 1) + L".outside\\";
    RemoveTree(outside);
    MakeFolder(outside);
    MakeFolder(outside + L"deep");
    Write(outside + L"deep\\brought.txt");
    ASSERT_TRUE(MoveFileW(outside.c_str(), (root_ + L"movedin").c_str()));

    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"n1\\f1.txt", root_ + L"n1\\n2\\f2.txt",
                                               root_ + L"n1\\n2\\n3\\f3.txt", root_ + L"renamed\\kept.txt",
                                               root_ + L"old\\kept.txt", root_ + L"movedin\\deep\\brought.txt"}))
        << watched.collector->SeenText();
    // The new folders are watched themselves from now on, as is the renamed one under its new name.
    Write(root_ + L"n1\\n2\\n3\\later.txt");
    Write(root_ + L"renamed\\later.txt");
    Write(root_ + L"movedin\\deep\\later.txt");
    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"n1\\n2\\n3\\later.txt", root_ + L"renamed\\later.txt",
                                               root_ + L"movedin\\deep\\later.txt"}))
        << watched.collector->SeenText();
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
}

bool WaitUntilGone(const std::wstring& path)
{
    for (int i = 0; i < 600 && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

TEST_F(TrackerWatch, FolderMadeWhileWatchedCanBeRemovedAndMadeAgain)
{
    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    MakeFolder(root_ + L"fresh");
    Write(root_ + L"fresh\\f.txt");
    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"fresh\\f.txt"}));
    RemoveTree(root_ + L"fresh");
    ASSERT_TRUE(WaitUntilGone(root_ + L"fresh"));
    MakeFolder(root_ + L"fresh");
    Write(root_ + L"fresh\\again.txt");
    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"fresh\\again.txt"})) << watched.collector->SeenText();
}

TEST_F(TrackerWatch, FolderThatExistedBeforeCanBeRemovedAndMadeAgain)
{
    MakeFolder(root_ + L"sub");
    MakeFolder(root_ + L"empty");
    Write(root_ + L"sub\\a.txt");
    AgeFile(root_ + L"sub\\a.txt", 3600);
    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);

    // The folder goes once the watcher has let go of it (Wine removes it at the last close).
    ASSERT_TRUE(DeleteFileW((root_ + L"sub\\a.txt").c_str()));
    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"sub\\a.txt"}));  // gone: a change too
    RemoveDirectoryW((root_ + L"sub").c_str());
    ASSERT_TRUE(WaitUntilGone(root_ + L"sub"));
    RemoveDirectoryW((root_ + L"empty").c_str());
    ASSERT_TRUE(WaitUntilGone(root_ + L"empty"));

    MakeFolder(root_ + L"sub");
    Write(root_ + L"sub\\b.txt");
    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"sub\\b.txt"}));
    Write(root_ + L"sub\\c.txt");
    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"sub\\c.txt"}));
    // A file that takes a removed folder's name is a file like any other.
    Write(root_ + L"empty");
    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"empty"}));
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
}

// A root watched before (by this program or another, while the system's notification service
// stayed up): the service may still hold entries of its folders from the earlier watch, and a
// folder it holds an entry for is not taken into the new watch by being opened. Every depth is
// watched again all the same.
TEST_F(TrackerWatch, FoldersOfARootWatchedBeforeAreWatchedAgain)
{
    // A watch elsewhere keeps the notification service's state between the two watches of the
    // root, as the watches of other programs do.
    const std::wstring elsewhere = FreshFolder(kWorkDrive, L"TrackerWatch.Elsewhere");
    WatchedTracker keeper(elsewhere);
    ASSERT_TRUE(keeper.ready);

    std::vector<std::wstring> folders;
    std::wstring folder = root_ + L"old";
    for (int depth = 0; depth < 4; ++depth, folder += L"\\sub") {
        MakeFolder(folder);
        folders.push_back(folder);
    }
    {
        WatchedTracker first(root_);
        ASSERT_TRUE(first.ready);
        ASSERT_EQ(first.tracker->WatchedFolders(), folders.size() + 1);
    }

    WatchedTracker second(root_);
    ASSERT_TRUE(second.ready);
    std::vector<std::wstring> files;
    for (const std::wstring& watched : folders) {
        files.push_back(watched + L"\\written.txt");
        Write(files.back());
    }
    EXPECT_TRUE(second.collector->WaitForAll(files)) << second.collector->SeenText();
}

// Another program's subtree watch on a folder: what it reports does not matter here, only that
// the system's notification service follows the folders below it while it lasts.
class OtherProgramsWatch {
public:
    explicit OtherProgramsWatch(const std::wstring& folder)
        : m_handle(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr))
    {
        m_overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_pending = m_handle != INVALID_HANDLE_VALUE &&
                    ReadDirectoryChangesW(m_handle, m_buffer, sizeof m_buffer, TRUE,
                                          FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                              FILE_NOTIFY_CHANGE_LAST_WRITE,
                                          nullptr, &m_overlapped, nullptr);
    }
    ~OtherProgramsWatch()
    {
        if (m_pending) {
            DWORD ignored = 0;
            CancelIoEx(m_handle, &m_overlapped);
            GetOverlappedResult(m_handle, &m_overlapped, &ignored, TRUE);
        }
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        CloseHandle(m_overlapped.hEvent);
    }
    OtherProgramsWatch(const OtherProgramsWatch&) = delete;
    OtherProgramsWatch& operator=(const OtherProgramsWatch&) = delete;
    bool Watching() const { return m_pending; }

private:
    HANDLE m_handle;
    OVERLAPPED m_overlapped{};
    DWORD m_buffer[1024];
    bool m_pending = false;
};

// Folders renamed and moved under another program's watch of the root, before the tracker
// watches it: the notification service may still name them by their old names (while that watch
// lasts) or hold them cut off from the root (once it has ended, while other watches keep the
// service up). Changes in them are reported under their names of now in both cases.
class TrackerWatchedByAnother : public TrackerWatch, public ::testing::WithParamInterface<bool> {};

TEST_P(TrackerWatchedByAnother, FoldersRenamedUnderItAreReportedUnderTheirNewNames)
{
    const bool endedFirst = GetParam();
    const std::wstring elsewhere = FreshFolder(kWorkDrive, L"TrackerWatch.Elsewhere");
    WatchedTracker keeper(elsewhere);
    ASSERT_TRUE(keeper.ready);

    for (const wchar_t* folder : {L"old", L"old\\a", L"old\\a\\b", L"old\\a\\b\\c", L"x"})
        MakeFolder(root_ + folder);
    auto other = std::make_unique<OtherProgramsWatch>(root_);
    ASSERT_TRUE(other->Watching());
    // Opened parents first, each folder enters the service's tree of that watch.
    for (const wchar_t* folder : {L"old", L"old\\a", L"old\\a\\b", L"old\\a\\b\\c", L"x"}) {
        const HANDLE handle = CreateFileW((root_ + folder).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << Narrow(folder);
        CloseHandle(handle);
    }
    ASSERT_TRUE(MoveFileW((root_ + L"old\\a").c_str(), (root_ + L"x\\a2").c_str()));
    ASSERT_TRUE(MoveFileW((root_ + L"old").c_str(), (root_ + L"old2").c_str()));
    if (endedFirst)
        other.reset();

    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    std::vector<std::wstring> files;
    for (const wchar_t* folder : {L"old2", L"x", L"x\\a2", L"x\\a2\\b", L"x\\a2\\b\\c"}) {
        files.push_back(root_ + folder + L"\\written.txt");
        Write(files.back());
    }
    EXPECT_TRUE(watched.collector->WaitForAll(files)) << watched.collector->SeenText();
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
}

INSTANTIATE_TEST_SUITE_P(OtherWatch, TrackerWatchedByAnother, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("EndedBefore") : std::string("StillRunning");
                         });

// A table of notification buffer sizes: 64 bytes overflows at almost every batch.
class TrackerOverflow : public TrackerWatch, public ::testing::WithParamInterface<DWORD> {};

TEST_P(TrackerOverflow, ManyChangesAtOnceLoseNothing)
{
    const DWORD bufferBytes = GetParam();
    MakeFolder(root_ + L"old");
    std::vector<std::wstring> expected;
    for (int i = 0; i < 60; ++i) {
        const std::wstring path = root_ + L"old\\file" + std::to_wstring(i) + L".txt";
        Write(path, "old");
        AgeFile(path, 3600);
    }

    WatchedTracker watched(root_, bufferBytes);
    ASSERT_TRUE(watched.ready);

    MakeFolder(root_ + L"burst");
    for (int i = 0; i < 300; ++i) {
        const std::wstring path = root_ + L"burst\\new_file_with_a_longer_name_" + std::to_wstring(i) + L".dat";
        Write(path, std::string(static_cast<size_t>(i % 7), 'x'));
        expected.push_back(path);
    }
    for (int i = 0; i < 60; ++i) {
        const std::wstring path = root_ + L"old\\file" + std::to_wstring(i) + L".txt";
        if (i % 3 == 0)
            ASSERT_TRUE(DeleteFileW(path.c_str()));
        else
            Append(path, "more");
        expected.push_back(path);
    }
    for (int i = 0; i < 100; ++i) {
        const std::wstring path = root_ + L"top" + std::to_wstring(i) + L".txt";
        Write(path);
        expected.push_back(path);
    }

    EXPECT_TRUE(watched.collector->WaitForAll(expected, 60000));
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
    if (bufferBytes <= 64) {
        EXPECT_GT(watched.tracker->WatchOverflows(), 0u) << "the small buffer was meant to overflow";
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, TrackerOverflow, ::testing::Values(64u, 65536u));

// BackupOnlyIfDateChange on: a change that leaves the last-write time alone is not reported.
class TrackerDateChange : public TrackerWatch, public ::testing::WithParamInterface<bool> {};

TEST_P(TrackerDateChange, AttributeChangeIsReportedOnlyWithoutTheSetting)
{
    const bool onlyIfDateChange = GetParam();
    Write(root_ + L"attr.txt");
    Write(root_ + L"content.txt");
    AgeFile(root_ + L"attr.txt", 3600);
    AgeFile(root_ + L"content.txt", 3600);

    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    watched.tracker->SetBackupOnlyIfDateChange(onlyIfDateChange ? 1 : 0);

    ASSERT_TRUE(SetFileAttributesW((root_ + L"attr.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    Append(root_ + L"content.txt", "changed");
    // Notifications of one folder are handled in order: once the marker is in, so is the rest.
    Write(root_ + L"marker.txt");

    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"content.txt", root_ + L"marker.txt"}));
    EXPECT_EQ(watched.collector->Seen(root_ + L"attr.txt"), !onlyIfDateChange);
}

INSTANTIATE_TEST_SUITE_P(Setting, TrackerDateChange, ::testing::Bool());

// One watch for the whole root: the root itself and folders made after the watch began hold no
// handle; overflows list the whole tree again.
class TrackerSubtreeWatch : public TrackerWatch, public ::testing::WithParamInterface<DWORD> {};

TEST_P(TrackerSubtreeWatch, OneWatchForTheWholeRoot)
{
    Write(root_ + L"old.txt");
    Write(root_ + L"gone.txt");
    AgeFile(root_ + L"old.txt", 3600);
    AgeFile(root_ + L"gone.txt", 3600);
    WatchedTracker watched(root_, GetParam());
    ASSERT_TRUE(watched.ready);
    EXPECT_EQ(watched.tracker->FolderHandles(), 1u);

    std::vector<std::wstring> expected = {root_ + L"old.txt"};
    Append(root_ + L"old.txt", "more");
    MakeFolder(root_ + L"made");
    for (int i = 0; i < 40; ++i) {
        expected.push_back(root_ + L"made\\file" + std::to_wstring(i) + L".txt");
        Write(expected.back());
        expected.push_back(root_ + L"top" + std::to_wstring(i) + L".txt");
        Write(expected.back());
    }
    EXPECT_TRUE(watched.collector->WaitForAll(expected)) << watched.collector->SeenText();
    EXPECT_EQ(watched.tracker->FolderHandles(), 1u) << "folders below the root hold no handle";
    EXPECT_FALSE(watched.collector->Seen(root_ + L"gone.txt"));
    ASSERT_TRUE(DeleteFileW((root_ + L"gone.txt").c_str()));
    EXPECT_TRUE(watched.collector->WaitForAll({root_ + L"gone.txt"}));
    EXPECT_EQ(watched.collector->MalformedBuffers(), 0);
    if (GetParam() <= 64) {
        EXPECT_GT(watched.tracker->WatchOverflows(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, TrackerSubtreeWatch, ::testing::Values(64u, 65536u));

TEST_F(TrackerWatch, ReportBufferHoldsEntriesBackToBack)
{
    TrackerOptions options;
    options.rootsGiven = true;  // no roots: only injected reports
    ChangeTracker tracker(options);
    TrackerSession* session = tracker.OpenSession();
    const std::vector<std::wstring> paths = {L"W:\\Docs\\a.txt", L"\\\\server\\share\\b", L"T:\\x"};
    for (const std::wstring& path : paths)
        tracker.InjectReport(path);
    tracker.InjectReport(L"w:\\docs\\A.TXT");  // still waiting: not queued twice

    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    DWORD bytes = 0;
    ASSERT_TRUE(tracker.ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));

    std::vector<BYTE> expected;
    for (const std::wstring& path : paths) {
        const WORD n = static_cast<WORD>(path.size());
        expected.push_back(static_cast<BYTE>(n & 0xFF));
        expected.push_back(static_cast<BYTE>(n >> 8));
        for (wchar_t c : path) {
            expected.push_back(static_cast<BYTE>(c & 0xFF));
            expected.push_back(static_cast<BYTE>(c >> 8));
        }
        expected.push_back(0);
        expected.push_back(0);
    }
    ASSERT_EQ(bytes, expected.size());
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + bytes), expected);
    EXPECT_EQ(tracker.QueuedReports(), 0u);
    tracker.CloseSession(session);
}

TEST_F(TrackerWatch, FullBufferLeavesTheRestForTheNextRead)
{
    TrackerOptions options;
    options.rootsGiven = true;
    ChangeTracker tracker(options);
    TrackerSession* session = tracker.OpenSession();
    // 2000 paths of 40 characters take 2000 x 84 bytes: more than one 65536-byte buffer.
    std::vector<std::wstring> paths;
    for (int i = 0; i < 2000; ++i) {
        std::wstring path = L"W:\\many\\" + std::to_wstring(100000 + i);
        path.resize(40, L'x');
        paths.push_back(path);
        tracker.InjectReport(path);
    }
    std::vector<std::wstring> read;
    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    int reads = 0;
    while (read.size() < paths.size() && reads < 10) {
        DWORD bytes = 0;
        ASSERT_TRUE(tracker.ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
        ++reads;
        EXPECT_LE(bytes, DRIVER_REPORT_BUFFER_SIZE);
        for (size_t offset = 0; offset < bytes;) {
            const wchar_t* path = nullptr;
            size_t chars = 0;
            const size_t size = ReadDriverReportEntry(buffer.data() + offset, bytes - offset, &path, &chars);
            ASSERT_GT(size, 0u);
            read.emplace_back(path, chars);
            offset += size;
        }
    }
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(read, paths);  // in order, each once
    tracker.CloseSession(session);
}

TEST_F(TrackerWatch, ClientExitEndsWaitingAndLaterReads)
{
    Write(root_ + L"before.txt");
    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    watched.tracker->InjectReport(root_ + L"dropped.txt");
    ASSERT_TRUE(watched.collector->WaitForAll({root_ + L"dropped.txt"}));

    // The collector now waits in a read with nothing queued.
    watched.tracker->ClientExit();
    ASSERT_TRUE(watched.collector->WaitForEnd());
    EXPECT_FALSE(watched.tracker->IsWatching());

    // Later reads give nothing at once, and nothing is queued meanwhile.
    watched.tracker->InjectReport(root_ + L"after-exit.txt");
    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    DWORD bytes = 1;
    EXPECT_FALSE(watched.tracker->ReadReports(watched.session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    EXPECT_EQ(bytes, 0u);

    // A new client start takes reports again.
    watched.tracker->ClientStart();
    watched.tracker->InjectReport(root_ + L"again.txt");
    ASSERT_TRUE(watched.tracker->ReadReports(watched.session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    const wchar_t* path = nullptr;
    size_t chars = 0;
    ASSERT_EQ(ReadDriverReportEntry(buffer.data(), bytes, &path, &chars), bytes);
    EXPECT_EQ(std::wstring(path, chars), root_ + L"again.txt");
    watched.tracker->ClientExit();
}

TEST_F(TrackerWatch, CancelledReadEndsAndStaysEnded)
{
    WatchedTracker watched(root_);
    ASSERT_TRUE(watched.ready);
    watched.tracker->CancelRead(watched.session);
    ASSERT_TRUE(watched.collector->WaitForEnd());
    watched.tracker->InjectReport(root_ + L"x.txt");
    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    DWORD bytes = 0;
    EXPECT_FALSE(watched.tracker->ReadReports(watched.session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    // Another session of the same tracker still reads.
    TrackerSession* other = watched.tracker->OpenSession();
    EXPECT_TRUE(watched.tracker->ReadReports(other, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    watched.tracker->CloseSession(other);
}

TEST_F(TrackerWatch, RawInjectedBufferIsDeliveredAloneAndUnchanged)
{
    TrackerOptions options;
    options.rootsGiven = true;
    ChangeTracker tracker(options);
    TrackerSession* session = tracker.OpenSession();
    tracker.InjectReport(L"W:\\first.txt");
    const BYTE malformed[] = {5, 0, 'a', 0, 'b', 0};  // claims five characters, holds two
    tracker.InjectReportBytes(malformed, sizeof malformed);
    tracker.InjectReport(L"W:\\last.txt");

    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    DWORD bytes = 0;
    ASSERT_TRUE(tracker.ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    EXPECT_EQ(bytes, DriverReportEntrySize(12));
    ASSERT_TRUE(tracker.ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    ASSERT_EQ(bytes, sizeof malformed);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + bytes),
              std::vector<BYTE>(malformed, malformed + sizeof malformed));
    ASSERT_TRUE(tracker.ReadReports(session, buffer.data(), DRIVER_REPORT_BUFFER_SIZE, &bytes));
    EXPECT_EQ(bytes, DriverReportEntrySize(11));
    tracker.CloseSession(session);
}

TEST_F(TrackerWatch, RootsChangeWhileWatching)
{
    MakeFolder(root_ + L"one");
    MakeFolder(root_ + L"two");
    MakeFolder(root_ + L"two\\sub");
    // The process's roots come from the environment, read again at each settings call.
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", (root_ + L"one").c_str());
    {
        TrackerOptions options;  // roots not given: the process's roots
        ChangeTracker tracker(options);
        TrackerSession* session = tracker.OpenSession();
        ASSERT_TRUE(tracker.StartWatching(60000));
        EXPECT_EQ(tracker.WatchedFolders(), 1u);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", (root_ + L"two").c_str());
        tracker.SetBackupOnlyIfDateChange(1);
        // The watcher takes the new roots on its own thread: "two" and "two\sub".
        for (int i = 0; i < 600 && tracker.WatchedFolders() != 2; ++i)
            Sleep(50);
        ASSERT_EQ(tracker.WatchedFolders(), 2u);

        Write(root_ + L"one\\unwatched.txt");
        Write(root_ + L"two\\sub\\watched.txt");
        ReportCollector collector(
            [&](std::vector<BYTE>* out) {
                out->resize(DRIVER_REPORT_BUFFER_SIZE);
                DWORD bytes = 0;
                const bool got = tracker.ReadReports(session, out->data(), DRIVER_REPORT_BUFFER_SIZE, &bytes);
                out->resize(bytes);
                return got;
            },
            [&] { tracker.CancelRead(session); });
        EXPECT_TRUE(collector.WaitForAll({root_ + L"two\\sub\\watched.txt"}));
        // "one" has no watch any more, so nothing can come from it later.
        EXPECT_FALSE(collector.Seen(root_ + L"one\\unwatched.txt"));
        collector.Stop();
        tracker.CloseSession(session);
    }
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", nullptr);
}

}  // namespace
