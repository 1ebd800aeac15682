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
#include <set>
#include <string>

#include "BackupRecord.h"
#include "ProgramRig.h"
#include "EngineRig.h"

using namespace programrig;
using enginerig::WaitUntil;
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
bool FindRecord(const std::wstring& storage, const std::wstring& path, enginerig::RawRecord* out = nullptr)
{
    for (const enginerig::FileRecord& r : enginerig::ReadRecords(storage)) {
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
    enginerig::RawRecord record;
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
    // Opens the main window: the toolbar follows the commands' states while it is shown.
    void OpenWindow()
    {
        Command(kOpenTessarom);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) && !IsIconic(frame); }, 30000));
    }
    // Changes a file until the program lists it: from then on the program takes changes and
    // its commands (its first database read has ended).
    bool WaitUntilChangesAreTaken()
    {
        return WriteUntilListed(frame, work + L"probe" + std::to_wstring(++probes) + L".txt", "probe");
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
    int probes = 0;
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
    enginerig::RawRecord record;
    ASSERT_TRUE(FindRecord(storage, damaged, &record));
    const std::wstring copy = enginerig::VersionFile(storage, record.path, record.slot);
    std::string bytes = ReadFileBytes(copy);
    ASSERT_FALSE(bytes.empty()) << Narrow(copy);
    bytes[bytes.size() / 2] ^= 0x10;
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(copy, bytes);
    Run();
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);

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
    for (const enginerig::FileRecord& r : enginerig::ReadRecords(storage)) {
        if (_wcsicmp(r.record.path.c_str(), away.c_str()) != 0 || (r.record.flags & RF_FREE))
            continue;
        enginerig::RawRecord moved = r.record;
        moved.path[0] = L'Q';
        moved.identifier = enginerig::Identifier(moved.path);
        unreachable = moved.path;
        const std::string bytes = enginerig::RecordBytes(moved);
        file.replace(1024 + r.offset, bytes.size(), bytes);
    }
    ASSERT_FALSE(unreachable.empty());
    WriteFileBytes(db, file);
    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    ASSERT_TRUE(DeleteFileW(away.c_str()));
    Run();
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);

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
    OpenWindow();
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);
    // While Suspended a change is not taken, and stays untaken after Resume.
    Command(kSuspend);
    Sleep(3000);
    const std::wstring whileSuspended = work + L"while-suspended.txt";
    WriteOriginal(whileSuspended, "suspended");
    Sleep(8000);
    EXPECT_FALSE(FindRecord(storage, whileSuspended));
    Command(kResume);
    Sleep(8000);
    EXPECT_FALSE(FindRecord(storage, whileSuspended));

    // While Logging a change is kept in the list and stored after Resume. The storage
    // commands are disabled while the storage is closed, which shows the state.
    Command(kLoggingOnly);
    ASSERT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(kAllPending); }, 30000));
    const std::wstring whileLogging = work + L"while-logging.txt";
    WriteOriginal(whileLogging, "logging");
    EXPECT_TRUE(WaitUntil([&] { return ListsShow(frame, 1, whileLogging); }, 30000))
        << Narrow(whileLogging);
    EXPECT_FALSE(FindRecord(storage, whileLogging));
    Command(kResume);
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, whileLogging); }, 60000));

    // While Stopped a change is not taken; after Resume changes are taken again.
    Command(kStop);
    ASSERT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(kAllPending); }, 30000));
    const std::wstring whileStopped = work + L"while-stopped.txt";
    WriteOriginal(whileStopped, "stopped");
    Sleep(8000);
    Command(kResume);
    ASSERT_TRUE(WaitUntil([&] { return ToolbarButtonEnabled(kAllPending); }, 30000));
    ASSERT_TRUE(WaitUntilChangesAreTaken());
    const std::wstring afterResume = work + L"after-resume.txt";
    WriteOriginal(afterResume, "resumed");
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, afterResume); }, 60000));
    EXPECT_FALSE(FindRecord(storage, whileStopped));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramCommandsTest, CommandsGivenWhileAnOperationRunsStartNothing)
{
    // A storage large enough that its validation takes a while (the checksum runs at several
    // GB a second: the commands below must come while it runs).
    Start("BackupFrequency=60\n", 4 * 1024 * 1024, 48);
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
    OpenWindow();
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
    ASSERT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(kAllPending); }, 30000));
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

TEST_F(ProgramCommandsTest, RebuildYesMakesTheRecordsOfTheSlotFolders)
{
    Start("BackupFrequency=60\n");
    // A stored copy that the database does not know of.
    const std::wstring extra = work + L"only-in-the-slots.txt";
    const std::wstring copy = storage + L"X0\\W" + extra.substr(2);
    for (size_t at = copy.find(L'\\', 3); at != std::wstring::npos; at = copy.find(L'\\', at + 1))
        CreateDirectoryW(copy.substr(0, at).c_str(), nullptr);
    WriteFileBytes(copy, "stored only");
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    Sleep(2000);
    Command(kRebuild);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindBoxStartingWith(running->ProcessId(), kAskRebuildStart)) != nullptr; },
                          30000));
    Press(box, IDYES);
    const std::wstring db = storage + L"Database.dat";
    // The records the slot folders give, read by the test's own reader.
    auto paths = [&] {
        std::set<std::wstring> found;
        const std::string bytes = enginerig::SettledDatabaseBytes(db);
        size_t at = 1024, size = 0;
        enginerig::RawRecord r;
        while (at < bytes.size() && enginerig::ParseRecord(bytes, at, &r, &size)) {
            if (!(r.flags & RF_FREE))
                found.insert(r.path);
            at += size;
        }
        return found;
    };
    const std::set<std::wstring> expected = {firstExisting, extra};
    EXPECT_TRUE(WaitUntil([&] { return paths() == expected; }, 60000)) << paths().size() << " records";
    EXPECT_EQ(ReadFileBytes(db).substr(64, 960), std::string(960, '\0')) << "the owner fields are not zero";
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(IsStored(storage, firstExisting));
}

// ---- the menus and the toolbar on the screen ----

constexpr UINT kTrayNotify = WM_USER + 0x123;
constexpr WPARAM kTrayIconId = 0x12345678;

// A visible window of the process of this class, or none.
HWND FindClassWindow(DWORD processId, const char* className)
{
    for (HWND window : ProcessWindows(processId)) {
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        if (strcmp(name, className) == 0 && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// With TESSAROM_SCREENSHOTS set to a folder: the screen as a bitmap file there.
void SaveScreen(const char* name)
{
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("TESSAROM_SCREENSHOTS", folder, MAX_PATH))
        return;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
    file.bfSize = file.bfOffBits + stride * static_cast<DWORD>(height);
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof info.bmiHeader);
    bytes.append(static_cast<const char*>(bits), stride * static_cast<DWORD>(height));
    WriteFileBytes(Widen(std::string(folder) + "\\" + name + ".bmp"), bytes);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The rectangle of a toolbar button of another process, in screen coordinates.
bool ToolbarButtonRect(HWND toolbar, DWORD processId, UINT id, RECT* out)
{
    const LRESULT index = SendMessageA(toolbar, TB_COMMANDTOINDEX, id, 0);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process || index < 0)
        return false;
    bool got = false;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    if (remote && SendMessageA(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote))) {
        SIZE_T read = 0;
        got = ReadProcessMemory(process, remote, out, sizeof *out, &read) && read == sizeof *out;
        MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(out), 2);
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return got;
}

// Moves the mouse to a point of the screen as the user would.
void MoveMouse(int x, int y)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

class ProgramMenusTest : public ProgramCommandsTest {
protected:
    // Opens the tray icon's menu and chooses an item by its underlined letter.
    void ChooseFromTrayMenu(char letter, const char* screenshot = nullptr)
    {
        PostMessageA(frame, kTrayNotify, kTrayIconId, WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (menu = FindClassWindow(running->ProcessId(), "#32768")) != nullptr; }, 20000));
        Sleep(500);
        if (screenshot)
            SaveScreen(screenshot);
        PostMessageA(menu, WM_CHAR, static_cast<WPARAM>(letter), 0);
        EXPECT_TRUE(WaitUntil([&] { return FindClassWindow(running->ProcessId(), "#32768") == nullptr; }, 20000));
    }
};

TEST_F(ProgramMenusTest, TrayMenuCommandsSuspendAndResume)
{
    Start("BackupFrequency=0\n");
    ASSERT_TRUE(WaitUntilChangesAreTaken()) << ListedTexts(frame);
    ChooseFromTrayMenu('s', "tray-menu");
    Sleep(3000);
    const std::wstring whileSuspended = work + L"tray-suspended.txt";
    WriteOriginal(whileSuspended, "suspended from the tray");
    Sleep(8000);
    EXPECT_FALSE(FindRecord(storage, whileSuspended));
    ChooseFromTrayMenu('r');
    Sleep(3000);
    ASSERT_TRUE(WaitUntilChangesAreTaken());
    const std::wstring afterResume = work + L"tray-resumed.txt";
    WriteOriginal(afterResume, "resumed from the tray");
    EXPECT_TRUE(WaitUntil([&] { return IsStored(storage, afterResume); }, 60000));
    EXPECT_FALSE(FindRecord(storage, whileSuspended));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramMenusTest, MenusAndToolbarTooltipsShow)
{
    Start("BackupFrequency=60\n");
    Command(kOpenTessarom);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) && !IsIconic(frame); }, 30000));
    Sleep(1000);
    // Without a report window the frame shows its own menu: the Current activity window that
    // the first show opened goes back to its store view.
    HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
    ASSERT_NE(client, nullptr);
    if (HWND child = FindWindowExW(client, nullptr, nullptr, nullptr))
        PostMessageA(child, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindWindowExW(client, nullptr, nullptr, nullptr) == nullptr; }, 20000));
    // The frame's menus, opened by their underlined letters (View with its Reports submenu).
    for (const auto& [letter, name] : {std::pair<char, const char*>{'v', "menu-view"}, {'b', "menu-backup"}}) {
        PostMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, letter);
        HWND menu = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (menu = FindClassWindow(running->ProcessId(), "#32768")) != nullptr; }, 20000))
            << name;
        if (letter == 'v')
            PostMessageA(menu, WM_KEYDOWN, VK_RIGHT, 0);
        Sleep(700);
        SaveScreen(name);
        PostMessageA(frame, WM_CANCELMODE, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return FindClassWindow(running->ProcessId(), "#32768") == nullptr; }, 20000));
        Sleep(300);
    }
    // The mouse resting on a toolbar button brings its tooltip.
    HWND toolbar = GetDlgItem(frame, kToolbarId);
    ASSERT_NE(toolbar, nullptr);
    RECT button = {};
    ASSERT_TRUE(ToolbarButtonRect(toolbar, running->ProcessId(), kAllPending, &button));
    SetForegroundWindow(frame);
    MoveMouse(button.left + 2, button.top + 2);
    Sleep(200);
    MoveMouse((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    EXPECT_TRUE(WaitUntil([&] { return FindClassWindow(running->ProcessId(), "tooltips_class32") != nullptr; }, 10000));
    Sleep(300);
    SaveScreen("toolbar-tooltip");
    MoveMouse(5, 5);
}

}  // namespace
