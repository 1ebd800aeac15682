// The frame's commands in the real Tessarom.exe, given from this second process: the pending
// files stored by F2, a validation that finds a damaged copy, the deletion of the backups whose
// original is gone, the engine's state commands with the file changes after each, commands
// given while an operation runs, the start wizard flag, the setup wizard's switches and the
// question before a rebuild. Database.dat and the stored copies are read by the test's reader.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>

#include "BackupRecord.h"
#include "app_fixture.h"
#include "db_fixture.h"
#include "engine_fixture.h"
#include "pipeline_rig.h"

using namespace apptest;
using enginetest::WaitUntil;
using namespace testsupport;

namespace {

constexpr UINT kSetupWizard = 32772;
constexpr UINT kValidate = 32775;
constexpr UINT kAllPending = 32777;
constexpr UINT kIfOriginalDeleted = 32809;
constexpr UINT kSuspend = 32819;
constexpr UINT kStop = 32821;
constexpr UINT kResume = 32822;
constexpr UINT kWizardAtStart = 32843;
constexpr UINT kRebuild = 32846;
constexpr UINT kToolbarId = 59392;

const wchar_t kValidateErrors[] = L"Database validation complete. Please review all errors and delete unnecessary file(s).";
const wchar_t kValidateOk[] = L"Database validation complete. No errors found.";
const wchar_t kAskDeleteOrphans[] =
    L"Are you sure you want to delete from the backup storage all files that no longer have a matching original "
    L"file (i.e. the file was deleted, but Tessarom still has a copy)?";
const wchar_t kAskRebuildStart[] = L"You've selected \"Rebuild database\" menu item.";

// The live record of a path (case ignored), or false.
bool FindRecord(const std::wstring& storage, const std::wstring& path, dbtest::RawRecord* out = nullptr)
{
    for (const pipelinetest::FileRecord& r : pipelinetest::ReadRecords(storage)) {
        if (!(r.record.flags & RF_FREE) && _wcsicmp(r.record.path.c_str(), path.c_str()) == 0) {
            if (out)
                *out = r.record;
            return true;
        }
    }
    return false;
}

bool IsStored(const std::wstring& storage, const std::wstring& path)
{
    dbtest::RawRecord record;
    return FindRecord(storage, path, &record) && (record.flags & RF_BACKED_UP) && record.versions > 0;
}

// Presses a button of a message box of another process.
void Press(HWND box, int button)
{
    SendMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
}

// The visible message box whose text starts with `start`, or none.
HWND FindBoxStartingWith(DWORD processId, const std::wstring& start)
{
    for (HWND window : ProcessWindows(processId)) {
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
            continue;
        HWND child = nullptr;
        while ((child = FindWindowExW(window, child, L"Static", nullptr)) != nullptr) {
            wchar_t text[2048] = {};
            GetWindowTextW(child, text, 2048);
            if (wcsncmp(text, start.c_str(), start.size()) == 0)
                return window;
        }
    }
    return nullptr;
}

// The MDI children of the frame whose title holds the text.
bool HasReportWindow(HWND frame, const wchar_t* title)
{
    HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
    HWND child = nullptr;
    while (client && (child = FindWindowExW(client, child, nullptr, nullptr)) != nullptr) {
        wchar_t text[256] = {};
        GetWindowTextW(child, text, 256);
        if (wcsstr(text, title))
            return true;
    }
    return false;
}

std::string ListedTexts(HWND frame)
{
    std::string out;
    for (HWND list : ListViews(frame)) {
        out += "list:";
        for (const std::wstring& text : ListColumnTexts(list, 1))
            out += " " + Narrow(text);
        out += "\n";
    }
    return out;
}

class ProgramCommandsTest : public AppTest {
protected:
    // The program on a storage that holds one file already (no first-run greeting).
    void Start(const std::string& general, size_t existingSize = 64 * 1024, int existingFiles = 1)
    {
        WriteConfig(Options(general + "Compression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        std::vector<std::wstring> existing;
        for (int i = 0; i < existingFiles; ++i) {
            existing.push_back(work + L"existing" + std::to_wstring(i) + L".bin");
            WriteOriginal(existing.back(), SampleContent(existingSize, static_cast<uint32_t>(i + 1)));
        }
        BackUp(existing);
        firstExisting = existing.front();
        Run();
    }
    void Run()
    {
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
    }
    void Command(UINT id) { PostMessageA(frame, WM_COMMAND, id, 0); }
    // Changes a file until the program lists it: from then on the program takes changes.
    bool WaitUntilChangesAreTaken()
    {
        const std::wstring probe = work + L"probe.txt";
        for (int round = 0; round < 30; ++round) {
            WriteOriginal(probe, "probe " + std::to_string(round));
            if (WaitUntil([&] { return ListsShow(frame, 1, probe); }, 2000))
                return true;
        }
        return false;
    }
    bool ToolbarButtonEnabled(UINT id)
    {
        HWND toolbar = GetDlgItem(frame, kToolbarId);
        return toolbar && SendMessageA(toolbar, TB_ISBUTTONENABLED, id, 0) != 0;
    }
    std::vector<std::wstring> Boxes() { return MessageBoxTexts(running->ProcessId()); }
    void TearDown() override
    {
        if (running && running->Running()) {
            EXPECT_TRUE(running->Exit());
        }
        running.reset();
        AppTest::TearDown();
    }

    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
    std::wstring firstExisting;
};

TEST_F(ProgramCommandsTest, F2StoresThePendingFiles)
{
    Start("BackupFrequency=60\n");
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);
    const std::wstring pending = work + L"pending.txt";
    WriteOriginal(pending, "changed while the program runs");
    // Listed as pending, not stored yet: the next batch is an hour away.
    ASSERT_TRUE(WaitUntil([&] { return ListsShow(frame, 1, pending); }, 60000)) << ListedTexts(frame);
    Sleep(6000);
    EXPECT_FALSE(IsStored(storage, pending));
    // The key goes through the frame's accelerators, which act while its window is open.
    Command(kOpenTessarom);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) && !IsIconic(frame); }, 30000));
    PostMessageA(frame, WM_KEYDOWN, VK_F2, 0);
    PostMessageA(frame, WM_KEYUP, VK_F2, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, pending); }, 60000));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramCommandsTest, ValidateFindsAFlippedBitAndOpensTheExceptions)
{
    WriteConfig(Options("BackupFrequency=60\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    const std::wstring good = work + L"good.bin";
    const std::wstring damaged = work + L"damaged.bin";
    WriteOriginal(good, SampleContent(32 * 1024, 7));
    WriteOriginal(damaged, SampleContent(32 * 1024, 8));
    BackUp({good, damaged});
    dbtest::RawRecord record;
    ASSERT_TRUE(FindRecord(storage, damaged, &record));
    const std::wstring copy = pipelinetest::VersionFile(storage, record.path, record.slot);
    std::string bytes = ReadFileBytes(copy);
    ASSERT_FALSE(bytes.empty()) << Narrow(copy);
    bytes[bytes.size() / 2] ^= 0x10;
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(copy, bytes);
    Run();

    Command(kValidate);
    HWND box = running->WaitForMessageBox(kValidateErrors);
    ASSERT_NE(box, nullptr) << Narrow(Boxes().empty() ? L"" : Boxes().front());
    EXPECT_TRUE(HasReportWindow(frame, L"Exceptions"));
    PressOk(box);
    ASSERT_TRUE(FindRecord(storage, damaged, &record));
    EXPECT_TRUE(record.flags & RF_CORRUPTED);
    ASSERT_TRUE(FindRecord(storage, good, &record));
    EXPECT_FALSE(record.flags & RF_CORRUPTED);
}

TEST_F(ProgramCommandsTest, IfOriginalDeletedKeepsTheRecordsOfAnUnreachableDrive)
{
    WriteConfig(Options("BackupFrequency=60\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    const std::wstring kept = work + L"kept.txt";
    const std::wstring gone = work + L"gone.txt";
    const std::wstring away = work + L"away.txt";
    for (const std::wstring& path : {kept, gone, away})
        WriteOriginal(path, "content of " + Narrow(path));
    BackUp({kept, gone, away});
    // The record of "away" as though it had been taken on a drive that is not there now: its
    // drive letter changes to one that no drive has (same length, identifier of the new path).
    const std::wstring db = storage + L"Database.dat";
    std::string file = ReadFileBytes(db);
    std::wstring unreachable;
    for (const pipelinetest::FileRecord& r : pipelinetest::ReadRecords(storage)) {
        if (_wcsicmp(r.record.path.c_str(), away.c_str()) != 0 || (r.record.flags & RF_FREE))
            continue;
        dbtest::RawRecord moved = r.record;
        moved.path[0] = L'Q';
        moved.identifier = dbtest::Identifier(moved.path);
        unreachable = moved.path;
        const std::string bytes = dbtest::RecordBytes(moved);
        file.replace(1024 + r.offset, bytes.size(), bytes);
    }
    ASSERT_FALSE(unreachable.empty());
    WriteFileBytes(db, file);
    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    ASSERT_TRUE(DeleteFileW(away.c_str()));
    Run();

    // No leaves everything.
    Command(kIfOriginalDeleted);
    HWND box = running->WaitForMessageBox(kAskDeleteOrphans);
    ASSERT_NE(box, nullptr);
    Press(box, IDNO);
    Sleep(3000);
    EXPECT_TRUE(FindRecord(storage, gone));

    Command(kIfOriginalDeleted);
    box = running->WaitForMessageBox(kAskDeleteOrphans);
    ASSERT_NE(box, nullptr);
    Press(box, IDYES);
    EXPECT_TRUE(WaitUntil([&] { return !FindRecord(storage, gone); }, 60000));
    EXPECT_TRUE(FindRecord(storage, kept));
    EXPECT_TRUE(FindRecord(storage, unreachable));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramCommandsTest, StateCommandsDecideWhatHappensToChanges)
{
    Start("BackupFrequency=0\n");
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);
    // While Suspended a change is not taken, and stays untaken after Resume.
    Command(kSuspend);
    Sleep(1500);
    const std::wstring whileSuspended = work + L"while-suspended.txt";
    WriteOriginal(whileSuspended, "suspended");
    Sleep(8000);
    EXPECT_FALSE(FindRecord(storage, whileSuspended));
    Command(kResume);
    Sleep(8000);
    EXPECT_FALSE(FindRecord(storage, whileSuspended));

    // While Logging a change is kept in the list and stored after Resume.
    Command(kLoggingOnly);
    Sleep(1500);
    const std::wstring whileLogging = work + L"while-logging.txt";
    WriteOriginal(whileLogging, "logging");
    EXPECT_TRUE(WaitUntil([&] { return ListsShow(frame, 1, whileLogging); }, 30000))
        << Narrow(whileLogging);
    EXPECT_FALSE(FindRecord(storage, whileLogging));
    Command(kResume);
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, whileLogging); }, 60000));

    // While Stopped a change is not taken; after Resume changes are taken again.
    Command(kStop);
    Sleep(1500);
    const std::wstring whileStopped = work + L"while-stopped.txt";
    WriteOriginal(whileStopped, "stopped");
    Sleep(8000);
    Command(kResume);
    Sleep(3000);
    const std::wstring afterResume = work + L"after-resume.txt";
    WriteOriginal(afterResume, "resumed");
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, afterResume); }, 60000));
    EXPECT_FALSE(FindRecord(storage, whileStopped));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramCommandsTest, CommandsGivenWhileAnOperationRunsStartNothing)
{
    // A storage large enough that its validation takes a while.
    Start("BackupFrequency=60\n", 1024 * 1024, 48);
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);
    const std::wstring pending = work + L"pending.txt";
    WriteOriginal(pending, "waits for the next batch");
    ASSERT_TRUE(WaitUntil([&] { return ListsShow(frame, 1, pending); }, 60000));
    Sleep(6000);
    Command(kOpenTessarom);
    ASSERT_TRUE(WaitUntil([&] { return ToolbarButtonEnabled(kAllPending); }, 30000));

    const DWORD started = GetTickCount();
    Command(kValidate);
    ASSERT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(kAllPending); }, 30000))
        << GetTickCount() - started << " ms, boxes " << Boxes().size();
    Command(kValidate);
    Command(kAllPending);
    HWND box = running->WaitForMessageBox(kValidateOk);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    // One validation, one box, and the pending file still waits.
    Sleep(4000);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(IsStored(storage, pending));
}

TEST_F(ProgramCommandsTest, WizardFlagAndSetupWizardSwitches)
{
    UseFakePelandra("[Default]\nExitCode=0\n");
    Start("BackupFrequency=60\n");
    const std::string ini = Narrow(program + L"Tessarom.ini");
    ASSERT_EQ(GetPrivateProfileIntA("UISettings", "ShowStartWizard", -1, ini.c_str()), 0);
    Command(kWizardAtStart);
    EXPECT_TRUE(WaitUntil([&] { return GetPrivateProfileIntA("UISettings", "ShowStartWizard", -1, ini.c_str()) == 1; },
                          10000));
    Command(kWizardAtStart);
    EXPECT_TRUE(WaitUntil([&] { return GetPrivateProfileIntA("UISettings", "ShowStartWizard", -1, ini.c_str()) == 0; },
                          10000));

    const std::wstring log = program + L"FakePelandra.log";
    Command(kSetupWizard);
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(log).find("/Change") != std::string::npos; }, 30000));
    Command(kLoggingOnly);
    Sleep(2000);
    Command(kSetupWizard);
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(log).find("/NewBackupLocation") != std::string::npos; }, 30000))
        << ReadFileBytes(log);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramCommandsTest, RebuildAsksAndNoChangesNothing)
{
    Start("BackupFrequency=60\n");
    const std::wstring db = storage + L"Database.dat";
    Sleep(2000);
    const std::string before = ReadFileBytes(db);
    Command(kRebuild);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindBoxStartingWith(running->ProcessId(), kAskRebuildStart)) != nullptr; },
                          30000));
    Press(box, IDNO);
    Sleep(3000);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(ReadFileBytes(db), before);
    EXPECT_TRUE(IsStored(storage, firstExisting));
}

}  // namespace
