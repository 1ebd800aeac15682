// CDriverDevice without a driver (as under Wine): every operation answered by this process's
// change tracker, on real files, with other processes holding them.
#include "DriverDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <cwctype>

#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "tracker/ChangeTracker.h"

using namespace testsupport;

namespace {

TEST(DriverControlCodes, ValuesOfTheDriverInterface)
{
    struct Case {
        DWORD code;
        DWORD value;
    };
    const Case cases[] = {
        {IOCTL_DRIVER_READ_REPORTS, 0x22EC06},        {IOCTL_DRIVER_BEGIN_COPY, 0x22EC08},
        {IOCTL_DRIVER_CHECK_COPY, 0x22EC0C},          {IOCTL_DRIVER_END_COPY, 0x22EC10},
        {IOCTL_DRIVER_CLIENT_START, 0x22EC14},        {IOCTL_DRIVER_CLIENT_EXIT, 0x22EC18},
        {IOCTL_DRIVER_LIST_SAVED, 0x22EC20},          {IOCTL_DRIVER_SET_ONLY_IF_DATE_CHANGE, 0x22EC24},
        {IOCTL_DRIVER_GET_SETUP_PROGRAM, 0x22EC28},   {IOCTL_DRIVER_SET_PREVENT_OPEN_FILE, 0x22EC2C},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, c.value) << std::hex << c.value;
    EXPECT_EQ(sizeof(DriverSetupProgramInfo), 524u);
    EXPECT_STREQ(DRIVER_DEVICE_NAME, "\\\\.\\Tessarom");
    EXPECT_STREQ(DRIVER_SERVICE_KEY_A, "System\\CurrentControlSet\\Services\\Tessarom");
}

// Each test runs one client session of the process's tracker, confined to its own folder.
class DriverDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = FreshFolder(kWorkDrive);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", root_.c_str());
        ASSERT_EQ(client_.Open(FALSE), DRIVER_OK);
        ASSERT_TRUE(client_.UsesChangeTracker()) << "no driver is installed under Wine";
        ASSERT_EQ(client_.NotifyClientStart(), DRIVER_OK);
    }
    void TearDown() override
    {
        collector_.reset();
        client_.SetBackupOnlyIfDateChange(1);
        client_.SetPreventOpenFileBackup(0);
        client_.NotifyClientExit();
        client_.Close();
        reader_.Close();
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", nullptr);
        RemoveTree(root_);
    }

    // The report reader of the engine: a device of its own with the report buffer.
    void StartReader()
    {
        ASSERT_EQ(reader_.Open(TRUE), DRIVER_OK);
        ASSERT_TRUE(tracker::ChangeTracker::Process()->StartWatching(60000));
        collector_ = std::make_unique<ReportCollector>(
            [this](std::vector<BYTE>* out) {
                const BYTE* buffer = nullptr;
                DWORD bytes = 0;
                if (reader_.ReadReports(&buffer, &bytes) != DRIVER_OK)
                    return false;
                out->assign(buffer, buffer + bytes);
                return true;
            },
            [this] { reader_.CancelReportRead(); });
    }

    std::wstring root_;  // ends with "\"
    CDriverDevice client_;
    CDriverDevice reader_;
    std::unique_ptr<ReportCollector> collector_;
};

TEST_F(DriverDevice, OpenFailsWhenNeitherDriverNorTrackerIsThere)
{
    SetEnvironmentVariableW(L"TESSAROM_TRACKER", L"off");
    CDriverDevice device;
    EXPECT_EQ(device.Open(TRUE), DRIVER_CALL_FAILED);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.NotifyClientStart(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.BeginCopy(L"W:\\x.txt"), DRIVER_CALL_FAILED);
    const BYTE* buffer = reinterpret_cast<const BYTE*>(1);
    DWORD bytes = 7;
    EXPECT_EQ(device.ReadReports(&buffer, &bytes), DRIVER_CALL_FAILED);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
    SetEnvironmentVariableW(L"TESSAROM_TRACKER", nullptr);
    EXPECT_EQ(device.Open(TRUE), DRIVER_OK);
}

TEST_F(DriverDevice, ReadReportsNeedsTheReportBuffer)
{
    // Opened without buffer: nothing, at once.
    const BYTE* buffer = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(client_.ReadReports(&buffer, &bytes), DRIVER_CALL_FAILED);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(DriverDevice, ReportsFileChangesInTheEntryFormat)
{
    CreateDirectoryW((root_ + L"Old").c_str(), nullptr);
    CreateDirectoryW((root_ + L"Old\\Deep").c_str(), nullptr);
    StartReader();
    WriteFileBytes(root_ + L"Old\\Deep\\report.doc", "x");
    CreateDirectoryW((root_ + L"New").c_str(), nullptr);
    WriteFileBytes(root_ + L"New\\noext", "y");
    EXPECT_TRUE(collector_->WaitForAll({root_ + L"Old\\Deep\\report.doc", root_ + L"New\\noext"}));
    EXPECT_EQ(collector_->MalformedBuffers(), 0);
    EXPECT_GE(collector_->Buffers(), 1);
}

// The tracker vouches for the long form of a buffer's paths only when it saw them so: below a
// root given as stored; not below a root in another letter case, nor for an injected report.
TEST_F(DriverDevice, BuffersAreMarkedLongFormOnlyWhenTheTrackerSawThePathsSo)
{
    const struct Case {
        const char* name;
        bool lowerRoot;
        bool injected;
        bool longForm;
    } cases[] = {{"root as stored", false, false, true},
                 {"root in lower case", true, false, false},
                 {"injected", false, true, false}};
    ASSERT_EQ(reader_.Open(TRUE), DRIVER_OK);
    int serial = 0;
    for (const Case& c : cases) {
        std::wstring given = root_;
        if (c.lowerRoot)
            for (wchar_t& ch : given) ch = static_cast<wchar_t>(towlower(ch));
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", given.c_str());
        client_.SetBackupOnlyIfDateChange(1);  // the settings call takes the roots again
        ASSERT_TRUE(tracker::ChangeTracker::Process()->StartWatching(60000)) << c.name;
        const std::wstring path = root_ + L"Long Form " + std::to_wstring(serial++) + L".txt";
        if (c.injected)
            tracker::ChangeTracker::Process()->InjectReport(path);
        else
            WriteFileBytes(path, c.name);
        bool seen = false;
        for (int reads = 0; reads < 50 && !seen; ++reads) {
            const BYTE* buffer = nullptr;
            DWORD bytes = 0;
            ASSERT_EQ(reader_.ReadReports(&buffer, &bytes), DRIVER_OK) << c.name;
            size_t remaining = bytes;
            while (remaining >= 4) {
                const wchar_t* reported = nullptr;
                size_t chars = 0;
                const size_t size = ReadDriverReportEntry(buffer, remaining, &reported, &chars);
                ASSERT_NE(size, 0u) << c.name;
                if (_wcsicmp(std::wstring(reported, chars).c_str(), path.c_str()) == 0) {
                    seen = true;
                    EXPECT_EQ(reader_.LastReportsInLongForm(), c.longForm) << c.name;
                }
                buffer += size;
                remaining -= size;
            }
        }
        EXPECT_TRUE(seen) << c.name;
    }
}

TEST_F(DriverDevice, InjectedReportsReachTheReader)
{
    StartReader();
    tracker::ChangeTracker::Process()->InjectReport(L"\\\\server\\share\\folder\\file.txt");
    EXPECT_TRUE(collector_->WaitForAll({L"\\\\server\\share\\folder\\file.txt"}));
}

TEST_F(DriverDevice, ClientExitEndsThePendingReadAndEveryLaterOne)
{
    StartReader();
    // The application tells the driver through a device of its own.
    CDriverDevice exiting;
    ASSERT_EQ(exiting.Open(FALSE), DRIVER_OK);
    ASSERT_EQ(exiting.NotifyClientExit(), DRIVER_OK);
    ASSERT_TRUE(collector_->WaitForEnd());
    const BYTE* buffer = nullptr;
    DWORD bytes = 0;
    EXPECT_EQ(reader_.ReadReports(&buffer, &bytes), DRIVER_CALL_FAILED);
    CDriverDevice later;
    ASSERT_EQ(later.Open(TRUE), DRIVER_OK);
    EXPECT_EQ(later.ReadReports(&buffer, &bytes), DRIVER_CALL_FAILED);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(DriverDevice, CancelReportReadEndsTheReaderWithoutStoppingTheClient)
{
    StartReader();
    reader_.CancelReportRead();
    ASSERT_TRUE(collector_->WaitForEnd());
    // Other devices still read.
    CDriverDevice other;
    ASSERT_EQ(other.Open(TRUE), DRIVER_OK);
    tracker::ChangeTracker::Process()->InjectReport(root_ + L"still.txt");
    const BYTE* buffer = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(other.ReadReports(&buffer, &bytes), DRIVER_OK);
    EXPECT_EQ(bytes, DriverReportEntrySize((root_ + L"still.txt").size()));
}

// BeginCopy with another process holding the file.
struct HolderCase {
    const wchar_t* mode;  // how the other process holds it ("none": it does not)
    DWORD preventOpenFileBackup;
    int expected;
};

class DriverBeginCopy : public DriverDevice, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(DriverBeginCopy, RefusesAFileBeingWrittenElsewhere)
{
    const HolderCase c = GetParam();
    const std::wstring path = root_ + L"held.txt";
    WriteFileBytes(path, "content");
    client_.SetPreventOpenFileBackup(c.preventOpenFileBackup);
    std::unique_ptr<HeldFileProcess> holder;
    if (std::wstring(c.mode) != L"none") {
        holder = std::make_unique<HeldFileProcess>(c.mode, path);
        ASSERT_TRUE(holder->Ready());
    }
    EXPECT_EQ(client_.BeginCopy(path.c_str()), c.expected);
    if (c.expected == DRIVER_OK) {
        EXPECT_EQ(client_.CheckCopy(), DRIVER_OK);
        EXPECT_EQ(client_.EndCopy(), DRIVER_OK);
    }
    if (holder) {
        EXPECT_EQ(holder->Release(), 0u);
        // Let go: the copy may go ahead now.
        EXPECT_EQ(client_.BeginCopy(path.c_str()), DRIVER_OK);
        EXPECT_EQ(client_.EndCopy(), DRIVER_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, DriverBeginCopy,
                         ::testing::Values(HolderCase{L"write", 0, DRIVER_ANSWERED_NONZERO},
                                           HolderCase{L"write", 1, DRIVER_ANSWERED_NONZERO},
                                           HolderCase{L"read", 0, DRIVER_OK},
                                           HolderCase{L"read", 1, DRIVER_ANSWERED_NONZERO},
                                           HolderCase{L"none", 0, DRIVER_OK},
                                           HolderCase{L"none", 1, DRIVER_OK}));

// What happens to the file between BeginCopy and the checks.
enum class Meanwhile { Nothing, Append, SameSizeNewTime, Delete };

struct CopyCase {
    Meanwhile meanwhile;
    int check;
    int end;
};

class DriverCopyChecks : public DriverDevice, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(DriverCopyChecks, AnswerWhetherTheFileChangedDuringTheCopy)
{
    const CopyCase c = GetParam();
    const std::wstring path = root_ + L"copied.txt";
    WriteFileBytes(path, "original");
    AgeFile(path, 600);
    ASSERT_EQ(client_.BeginCopy(path.c_str()), DRIVER_OK);
    switch (c.meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::Append:
        WriteFileBytes(path, "original and more");
        break;
    case Meanwhile::SameSizeNewTime:
        WriteFileBytes(path, "ORIGINAL");  // same size, written now
        break;
    case Meanwhile::Delete:
        ASSERT_TRUE(DeleteFileW(path.c_str()));
        break;
    }
    EXPECT_EQ(client_.CheckCopy(), c.check);
    EXPECT_EQ(client_.CheckCopy(), c.check) << "asked again after the next chunk";
    EXPECT_EQ(client_.EndCopy(), c.end);
    // The copy has ended: nothing to vouch for any more.
    EXPECT_EQ(client_.EndCopy(), DRIVER_ANSWERED_NONZERO);
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, DriverCopyChecks,
                         ::testing::Values(CopyCase{Meanwhile::Nothing, DRIVER_OK, DRIVER_OK},
                                           CopyCase{Meanwhile::Append, DRIVER_ANSWERED_NONZERO, DRIVER_ANSWERED_NONZERO},
                                           CopyCase{Meanwhile::SameSizeNewTime, DRIVER_ANSWERED_NONZERO, DRIVER_ANSWERED_NONZERO},
                                           CopyCase{Meanwhile::Delete, DRIVER_ANSWERED_NONZERO, DRIVER_ANSWERED_NONZERO}));

// A long copy: between the checks that ask the path, a writer's change still shows at the next
// check; a file deleted meanwhile shows at the latest at the end; and the copy's watch keeps
// neither an exclusive writer nor a deleter out.
TEST_F(DriverDevice, LongCopySeesChangesBetweenThePathChecks)
{
    const std::wstring path = root_ + L"long.bin";
    enum class Change { InPlace, Deleted };
    struct Case {
        const char* name;
        Change change;
    };
    for (const Case c : {Case{"written in place", Change::InPlace}, Case{"deleted", Change::Deleted}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, std::string(4096, 'a'));
        AgeFile(path, 600);
        ASSERT_EQ(client_.BeginCopy(path.c_str()), DRIVER_OK);
        for (int check = 0; check < 3; ++check)
            ASSERT_EQ(client_.CheckCopy(), DRIVER_OK) << check;
        if (c.change == Change::Deleted) {
            ASSERT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
        } else {
            HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(writer, INVALID_HANDLE_VALUE) << "the watch must not keep an exclusive writer out";
            SetFilePointer(writer, 0, nullptr, FILE_END);
            DWORD put = 0;
            ASSERT_TRUE(WriteFile(writer, "more", 4, &put, nullptr));
            CloseHandle(writer);
            EXPECT_EQ(client_.CheckCopy(), DRIVER_ANSWERED_NONZERO) << "the next check sees the writer";
        }
        EXPECT_EQ(client_.EndCopy(), DRIVER_ANSWERED_NONZERO);
    }
    // Unchanged, a copy past the next question to the path counts.
    WriteFileBytes(path, "kept");
    ASSERT_EQ(client_.BeginCopy(path.c_str()), DRIVER_OK);
    for (unsigned check = 0; check < tracker::ChangeTracker::PATH_CHECK_INTERVAL + 2; ++check)
        ASSERT_EQ(client_.CheckCopy(), DRIVER_OK) << check;
    EXPECT_EQ(client_.EndCopy(), DRIVER_OK);
}

TEST_F(DriverDevice, CopyOfAFileThatIsGoneIsAllowedButNeverCounts)
{
    const std::wstring path = root_ + L"missing.txt";
    // Go ahead (the copy itself finds it gone), but the version must not count.
    EXPECT_EQ(client_.BeginCopy(path.c_str()), DRIVER_OK);
    EXPECT_EQ(client_.CheckCopy(), DRIVER_ANSWERED_NONZERO);
    EXPECT_EQ(client_.EndCopy(), DRIVER_ANSWERED_NONZERO);
    // Checks without a copy begun vouch for nothing.
    EXPECT_EQ(client_.CheckCopy(), DRIVER_ANSWERED_NONZERO);
}

TEST_F(DriverDevice, SettingsAndSavedListReachTheTracker)
{
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    EXPECT_EQ(client_.SetBackupOnlyIfDateChange(0), DRIVER_OK);
    EXPECT_FALSE(tracker->BackupOnlyIfDateChange());
    EXPECT_EQ(client_.SetBackupOnlyIfDateChange(1), DRIVER_OK);
    EXPECT_TRUE(tracker->BackupOnlyIfDateChange());
    EXPECT_EQ(client_.SetPreventOpenFileBackup(1), DRIVER_OK);
    EXPECT_TRUE(tracker->PreventOpenFileBackup());
    const unsigned long saved = tracker->ListSavedCount();
    EXPECT_EQ(client_.NotifyListSaved(), DRIVER_OK);
    EXPECT_EQ(tracker->ListSavedCount(), saved + 1);
}

TEST_F(DriverDevice, GetSetupProgramReportsAStartedSetupOnce)
{
    const std::wstring setup = InstallProgram(FixturePath(L"fixture_holdfile.exe"), root_, L"Setup.exe");
    DWORD started = 7;
    wchar_t path[MAX_PATH];
    std::fill(path, path + MAX_PATH, L'#');
    ASSERT_EQ(client_.GetSetupProgram(&started, path), DRIVER_OK);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(path[0], 0);

    HeldFileProcess running(L"none", L"", setup);
    ASSERT_TRUE(running.Ready());
    ASSERT_EQ(client_.GetSetupProgram(&started, path), DRIVER_OK);
    EXPECT_EQ(started, 1u);
    EXPECT_EQ(path[MAX_PATH - 1], 0);
    const std::wstring reported = path;
    ASSERT_GE(reported.size(), 10u);
    EXPECT_EQ(lstrcmpiW(reported.c_str() + reported.size() - 10, L"\\Setup.exe"), 0) << Narrow(reported);

    ASSERT_EQ(client_.GetSetupProgram(&started, path), DRIVER_OK);
    EXPECT_EQ(started, 0u) << "told once";
    running.Release();
}

}  // namespace

// The driver transport aimed at a device that knows none of the driver's codes (the client end
// of a pipe): every call fails and says so; none passes for an answer of 0.
class DriverTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "\\\\.\\pipe\\TessaromDriverTransport." + std::to_string(GetCurrentProcessId());
        server_ = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
        ASSERT_NE(server_, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(server_); }
    std::string name_;
    HANDLE server_ = INVALID_HANDLE_VALUE;
};

TEST_F(DriverTransport, CallsThatFailCountAsFailed)
{
    CDriverDevice device;
    ASSERT_EQ(device.OpenDevicePath(name_.c_str(), TRUE), DRIVER_OK);
    EXPECT_FALSE(device.UsesChangeTracker());
    EXPECT_EQ(device.BeginCopy(L"W:\\file.txt"), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.CheckCopy(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.EndCopy(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.NotifyClientStart(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.NotifyClientExit(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.NotifyListSaved(), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.SetBackupOnlyIfDateChange(1), DRIVER_CALL_FAILED);
    EXPECT_EQ(device.SetPreventOpenFileBackup(1), DRIVER_CALL_FAILED);
    DWORD started = 5;
    wchar_t path[MAX_PATH];
    std::fill(path, path + MAX_PATH, L'#');
    EXPECT_EQ(device.GetSetupProgram(&started, path), DRIVER_CALL_FAILED);
    EXPECT_EQ(started, 0u);
    EXPECT_EQ(path[0], 0);
    const BYTE* buffer = reinterpret_cast<const BYTE*>(1);
    DWORD bytes = 3;
    EXPECT_EQ(device.ReadReports(&buffer, &bytes), DRIVER_CALL_FAILED);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(DriverTransport, NamedDeviceThatIsAbsentDoesNotFallBackToTheTracker)
{
    CDriverDevice device;
    EXPECT_EQ(device.OpenDevicePath("\\\\.\\TessaromNoSuchDevice", FALSE), DRIVER_CALL_FAILED);
    EXPECT_FALSE(device.IsOpen());
}
