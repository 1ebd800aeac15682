// The item dialogs of the real Tessarom.exe, driven from this process as a user would: Enter and
// F6 on a row of the Backed up files window, the dialogs' controls read and set through their
// windows, the questions answered, and the storage and Database.dat checked afterwards.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "ProgramRig.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

constexpr UINT kWholeTree = 32806;          // View > Reports > Backed up files
constexpr UINT kRestoreLatest = 32780;      // F9
constexpr UINT kTopLevel = 32774;           // F3: Backed up files, one folder level
constexpr int kOriginal = 1017;
constexpr int kTotalSize = 1028;
constexpr int kVersions = 1030;
constexpr int kState = 1029;
constexpr int kVersionList = 1033;
constexpr int kVersionLocation = 1035;
constexpr int kVersionSize = 1037;
constexpr int kVersionTime = 1039;
constexpr int kActions = 1043;
constexpr int kNewLocation = 1018;
constexpr int kSimilar = 1049;
constexpr int kConfirmNo = 1070;
constexpr int kFileNameColumn = 1;

const wchar_t kOfferChecks[] =
    L"It's highly recommended before moving or renaming file(s) in the backup storage to do the following:\n\n"
    L"1. Close all your applications.\n2. Backup all files to be backed up.\n3. Validate the consistency of the "
    L"backup database.\n\nDo you want to perform all these checks right now?";
const wchar_t kOfferRestoreChecks[] =
    L"It's highly recommended before restoring file(s) from the backup storage to do the following:\n\n"
    L"1. Close all your applications.\n2. Backup all files to be backed up.\n3. Validate the consistency of the "
    L"backup database.\n4. Check the original location of file(s).\n\nDo you want to perform all these checks "
    L"right now?";

// A visible dialog of the process with this caption, or none.
HWND FindDialog(DWORD processId, const char* caption)
{
    for (HWND window : ProcessWindows(processId)) {
        char className[64] = {};
        char text[256] = {};
        GetClassNameA(window, className, sizeof className);
        GetWindowTextA(window, text, sizeof text);
        if (strcmp(className, "#32770") == 0 && IsWindowVisible(window) && strcmp(text, caption) == 0)
            return window;
    }
    return nullptr;
}

const wchar_t kBadLocation[] =
    L"You should enter fully qualified path for a new location. It should begin with drive letter (\"D:\" for "
    L"example) or with server and share name (\"\\\\SERVER\\SHARE\" for example). It can not contain . and .. "
    L"directory aliases. You should always specify the filename for files at the new location.";

std::string Text(HWND dialog, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::string> ComboEntries(HWND dialog, int id)
{
    std::vector<std::string> entries;
    HWND combo = GetDlgItem(dialog, id);
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

void ChooseEntry(HWND dialog, int id, int entry)
{
    HWND combo = GetDlgItem(dialog, id);
    SendMessageA(combo, CB_SETCURSEL, entry, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

// With ITEM_DIALOG_PAUSE_MS set, the program's windows stay as they are that long (time to
// photograph them).
void PauseToLook()
{
    char text[16] = {};
    if (GetEnvironmentVariableA("ITEM_DIALOG_PAUSE_MS", text, sizeof text))
        Sleep(static_cast<DWORD>(atoi(text)));
}

void PressButton(HWND window, int id)
{
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Sets a row's state in another process's list: the item lives in that process's memory.
void SetRowState(HWND list, int row, UINT state, UINT mask)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    ASSERT_NE(process, nullptr);
    void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMA), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(remote, nullptr);
    LVITEMA item = {};
    item.stateMask = mask;
    item.state = state;
    SIZE_T written = 0;
    WriteProcessMemory(process, remote, &item, sizeof item, &written);
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

// Only this row selected and focused, as a click leaves it.
void SelectOnly(HWND list, int row)
{
    SetRowState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SetRowState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void PressKeyOn(HWND window, WPARAM key)
{
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

// The live records of a Database.dat, read by the test's own reader once the program's writes
// and swaps of it have settled.
std::vector<enginerig::RawRecord> LiveRecords(const std::wstring& database)
{
    std::vector<enginerig::RawRecord> records;
    const std::string file = enginerig::SettledDatabaseBytes(database);
    size_t at = 1024;
    enginerig::RawRecord record;
    size_t size = 0;
    while (enginerig::ParseRecord(file, at, &record, &size)) {
        if (!(record.flags & 0x0100))
            records.push_back(record);
        at += size;
    }
    return records;
}

const enginerig::RawRecord* RecordOf(const std::vector<enginerig::RawRecord>& records, const std::wstring& path)
{
    for (const auto& record : records)
        if (_wcsicmp(record.path.c_str(), path.c_str()) == 0)
            return &record;
    return nullptr;
}

// The storage path of version k of a record (0 the latest): slot folder, then the path without
// the drive's colon.
std::wstring VersionFile(const std::wstring& storage, const enginerig::RawRecord& record, uint32_t k, uint32_t maxVersions)
{
    const uint32_t slot = (record.slot + maxVersions - k) % maxVersions;
    std::wstring rest = record.path;
    rest.erase(1, 1);
    return storage + L"X" + std::to_wstring(slot) + L"\\" + rest;
}

class AppItemDialogsTest : public AppTest {
protected:
    void TearDown() override
    {
        if (running && running->Running()) {
            EXPECT_TRUE(running->Exit());
        }
        AppTest::TearDown();
    }

    // Stores each file's contents in turn, one version each, the way the program would.
    void StoreVersions(const std::wstring& path, const std::vector<std::string>& contents)
    {
        for (size_t i = 0; i < contents.size(); ++i) {
            WriteOriginal(path, contents[i]);
            // Distinct last-write times, an hour apart, so each change begins a new version.
            HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            FILETIME now = {};
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
            t.QuadPart -= (contents.size() - i) * 36000000000ull;
            const FILETIME when = {t.LowPart, t.HighPart};
            SetFileTime(file, nullptr, nullptr, &when);
            CloseHandle(file);
            BackUp({path});
        }
    }

    void Start(bool watchWork)
    {
        if (watchWork)
            SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
        PostMessageA(frame, WM_COMMAND, kOpenTessarom, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) != FALSE; }, 30000));
    }

    // Opens the Backed up files window on the whole tree and finds the row of a path in it.
    void ShowRow(const std::wstring& path, HWND* list, int* row)
    {
        PostMessageA(frame, WM_COMMAND, kWholeTree, 0);
        *list = nullptr;
        *row = -1;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND candidate : ListViews(frame)) {
                if (!IsWindowVisible(candidate))
                    continue;
                const std::vector<std::wstring> names = ListColumnTexts(candidate, kFileNameColumn);
                for (size_t i = 0; i < names.size(); ++i) {
                    if (_wcsicmp(names[i].c_str(), path.c_str()) == 0) {
                        *list = candidate;
                        *row = static_cast<int>(i);
                        return true;
                    }
                }
            }
            return false;
        }, 60000)) << Narrow(path);
        SelectOnly(*list, *row);
    }

    HWND WaitForDialog(const char* caption, DWORD timeoutMs = 30000)
    {
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = FindDialog(running->ProcessId(), caption)) != nullptr; }, timeoutMs);
        return dialog;
    }

    // The row of the path in the Backed up files window, a key pressed on it, and the dialog
    // that opens.
    HWND OpenOnRow(const std::wstring& path, WPARAM key, const char* caption, HWND* list)
    {
        int row = -1;
        ShowRow(path, list, &row);
        PressKeyOn(*list, key);
        return WaitForDialog(caption);
    }

    HWND WaitForBox(const std::wstring& text)
    {
        return running->WaitForMessageBox(text, 60000);
    }

    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
};

TEST_F(AppItemDialogsTest, PropertiesOfThreeCompressedVersions)
{
    WriteConfig(Options("BackupFrequency=0\nCompression=6\nTimeWindow=0\nMaxVersions=5\nSplashScreenDelay=0\n",
                        "ShowStartWizard=0\n"));
    const std::wstring path = work + L"Docs\\a.doc";
    StoreVersions(path, {SampleContent(20000, 1), SampleContent(30000, 2), SampleContent(40000, 3)});
    Start(true);
    HWND list = nullptr;
    HWND dialog = OpenOnRow(path, VK_RETURN, "File properties", &list);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(Text(dialog, kOriginal), Narrow(path));
    EXPECT_EQ(Text(dialog, kVersions), "3");
    EXPECT_EQ(Text(dialog, kState), "Backed up, Compressed");
    EXPECT_EQ(ComboEntries(dialog, kVersionList), (std::vector<std::string>{"0", "1", "2"}));

    const auto records = LiveRecords(storage + L"Database.dat");
    const enginerig::RawRecord* record = RecordOf(records, path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(dialog, kTotalSize),
              std::to_string(record->sizeKB) + "K (" + std::to_string(record->sizeKB * 1024) + " bytes)");
    ChooseEntry(dialog, kVersionList, 2);
    const std::wstring oldest = VersionFile(storage, *record, 2, 5);
    EXPECT_EQ(_stricmp(Text(dialog, kVersionLocation).c_str(), Narrow(oldest).c_str()), 0) << Text(dialog, kVersionLocation);
    const std::string stored = ReadFileBytes(oldest);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(Text(dialog, kVersionSize),
              std::to_string((stored.size() + 512) / 1024) + "K (" + std::to_string(stored.size()) + " bytes)");
    const std::string time = Text(dialog, kVersionTime);
    EXPECT_EQ(time.size(), std::string("03-Jan-2027, Sun 14:33:43").size()) << time;
    PauseToLook();

    // The version file gone: both of its fields say so.
    SetFileAttributesW(oldest.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(oldest.c_str()));
    ChooseEntry(dialog, kVersionList, 2);
    EXPECT_EQ(Text(dialog, kVersionSize), "Unavailable");
    EXPECT_EQ(Text(dialog, kVersionTime), "Unavailable");

    // A change of the original while the dialog is up: one version more, the choice kept.
    ChooseEntry(dialog, kVersionList, 1);
    WriteOriginal(path, SampleContent(50000, 4));
    EXPECT_TRUE(WaitUntil([&] { return Text(dialog, kVersions) == "4"; }, 90000)) << Text(dialog, kVersions);
    EXPECT_EQ(ComboEntries(dialog, kVersionList).size(), 4u);
    EXPECT_EQ(SendDlgItemMessageA(dialog, kVersionList, CB_GETCURSEL, 0, 0), 1);

    // Actions, Delete, Yes: the record goes and the dialog with it.
    PressButton(dialog, kActions);
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : ProcessWindows(running->ProcessId())) {
            char className[16] = {};
            GetClassNameA(window, className, sizeof className);
            if (strcmp(className, "#32768") == 0 && IsWindowVisible(window))
                return true;
        }
        return false;
    }, 15000));
    PostMessageA(dialog, WM_CHAR, 'd', 1);
    HWND question = WaitForBox(L"Are you sure you want to delete the file:\n\n" + path + L"\n\nfrom the backup storage?");
    ASSERT_NE(question, nullptr);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 60000));
    EXPECT_TRUE(WaitUntil([&] { return RecordOf(LiveRecords(storage + L"Database.dat"), path) == nullptr; }, 60000));
}

TEST_F(AppItemDialogsTest, MoveEndToEnd)
{
    WriteConfig(Options("BackupFrequency=0\nCompression=0\nTimeWindow=0\nMaxVersions=5\nSplashScreenDelay=0\n",
                        "ShowStartWizard=0\n"));
    const std::wstring path = work + L"b.doc";
    const std::vector<std::string> contents = {"first b", "second b"};
    StoreVersions(path, contents);
    Start(false);
    HWND list = nullptr;
    HWND dialog = OpenOnRow(path, VK_F6, "Rename or move file", &list);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, kOriginal), Narrow(path));
    EXPECT_EQ(Text(dialog, kNewLocation), Narrow(path));

    const std::wstring target = L"E:\\moved\\b.doc";
    SetDlgItemTextA(dialog, kNewLocation, Narrow(target).c_str());
    ASSERT_TRUE(WaitUntil([&] { return Enabled(dialog, IDOK); }, 5000));
    PressButton(dialog, IDOK);
    HWND offer = WaitForBox(kOfferChecks);
    ASSERT_NE(offer, nullptr);
    PostMessageA(offer, WM_COMMAND, IDNO, 0);
    HWND question = WaitForBox(L"Are you sure you want to move the file:\n\n" + path + L"\n\nto\n\n" + target +
                               L"\n\nin the backup storage? If a file at the new location already exists, only newer "
                               L"versions will be stored.");
    ASSERT_NE(question, nullptr);
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 30000));

    ASSERT_TRUE(WaitUntil([&] { return RecordOf(LiveRecords(storage + L"Database.dat"), target) != nullptr; }, 60000));
    const auto records = LiveRecords(storage + L"Database.dat");
    EXPECT_EQ(RecordOf(records, path), nullptr);
    const enginerig::RawRecord* moved = RecordOf(records, target);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->versions, 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(ReadFileBytes(VersionFile(storage, *moved, k, 5)), contents[1 - k]) << k;
        enginerig::RawRecord old = *moved;
        old.path = path;
        EXPECT_EQ(GetFileAttributesW(VersionFile(storage, old, k, 5).c_str()), INVALID_FILE_ATTRIBUTES) << k;
    }
}

TEST_F(AppItemDialogsTest, ButtonsFollowALongOperationAndSimilarFillsTheLocation)
{
    WriteConfig(Options("BackupFrequency=0\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    const std::wstring path = work + L"Letters\\c.doc";
    const std::wstring other = work + L"Old\\c.doc";
    WriteOriginal(path, "c in letters");
    WriteOriginal(other, "c kept old");
    BackUp({path, other});
    // The original changes behind the program's back: a restore meets a newer file and asks.
    WriteOriginal(path, "c changed since");
    Start(false);
    HWND list = nullptr;
    HWND dialog = OpenOnRow(path, VK_F6, "Rename or move file", &list);
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, kNewLocation, "W:\\elsewhere\\c.doc");
    ASSERT_TRUE(WaitUntil([&] { return Enabled(dialog, IDOK) && Enabled(dialog, kSimilar); }, 5000));

    // A restore of the row runs and waits at its question: both buttons go within a second.
    PostMessageA(frame, WM_COMMAND, kRestoreLatest, 0);
    HWND offer = WaitForBox(kOfferRestoreChecks);
    ASSERT_NE(offer, nullptr);
    PostMessageA(offer, WM_COMMAND, IDNO, 0);
    HWND restoreQuestion = WaitForBox(L"Are you sure you want to restore all selected files from the backup storage?");
    ASSERT_NE(restoreQuestion, nullptr);
    PostMessageA(restoreQuestion, WM_COMMAND, IDYES, 0);
    // The engine's question about the newer original (five buttons) while the restore runs.
    HWND newer = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : ProcessWindows(running->ProcessId()))
            if (IsWindowVisible(window) && GetDlgItem(window, kConfirmNo))
                return (newer = window) != nullptr;
        return false;
    }, 60000));
    const DWORD start = GetTickCount();
    ASSERT_TRUE(WaitUntil([&] { return !Enabled(dialog, IDOK) && !Enabled(dialog, kSimilar); }, 5000));
    EXPECT_LE(GetTickCount() - start, 1000u);
    PressButton(newer, kConfirmNo);
    EXPECT_TRUE(WaitUntil([&] { return Enabled(dialog, IDOK) && Enabled(dialog, kSimilar); }, 30000));

    // Similar name search from the dialog, then the other file's row chosen in the results.
    PressButton(dialog, kSimilar);
    HWND results = nullptr;
    int otherRow = -1;
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND candidate : ListViews(frame)) {
            if (!IsWindowVisible(candidate) || candidate == list)
                continue;
            const std::vector<std::wstring> names = ListColumnTexts(candidate, kFileNameColumn);
            for (size_t i = 0; i < names.size(); ++i)
                if (_wcsicmp(names[i].c_str(), other.c_str()) == 0) {
                    results = candidate;
                    otherRow = static_cast<int>(i);
                    return true;
                }
        }
        return false;
    }, 60000));
    ASSERT_TRUE(IsWindow(dialog));
    SelectOnly(results, otherRow);
    EXPECT_TRUE(WaitUntil([&] { return Text(dialog, kNewLocation) == Narrow(other); }, 10000)) << Text(dialog, kNewLocation);
    EXPECT_TRUE(Enabled(dialog, IDOK));
    EXPECT_TRUE(IsWindowVisible(dialog));
    PauseToLook();

    // Opened from the results window itself, its own Similar button refills that window, which
    // closes the dialog while its handler runs: the program goes on.
    PressKeyOn(results, VK_F6);
    HWND fromResults = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        fromResults = FindDialog(running->ProcessId(), "Rename or move file");
        return fromResults && fromResults != dialog;
    }, 30000));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(Text(fromResults, kOriginal), Narrow(other));
    ASSERT_TRUE(WaitUntil([&] { return Enabled(fromResults, kSimilar); }, 5000));
    PressButton(fromResults, kSimilar);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(fromResults); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return ListsShow(frame, kFileNameColumn, path); }, 30000));
    EXPECT_EQ(ProbeWindow(frame, INSTALLER_PROBE_MARKER), INSTANCE_CHECK_REPLY);
    EXPECT_TRUE(running->Running());
}

enum class Outcome { Accepted, Refused, Nothing };

struct TypedLocation {
    const char* typed;  // "%s" stands for the original location
    Outcome expected;
};

// The focused window of the thread that runs a window.
HWND FocusOf(HWND window)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

TEST_F(AppItemDialogsTest, NewLocationsOfAFileAndAFolder)
{
    WriteConfig(Options("BackupFrequency=0\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    const std::wstring path = work + L"Docs\\a.doc";
    WriteOriginal(path, "a");
    BackUp({path});
    Start(false);

    // One case: F6 on the row, the text typed, OK pressed, and what follows.
    auto tryLocation = [&](HWND list, int row, const TypedLocation& c) {
        SelectOnly(list, row);
        PressKeyOn(list, VK_F6);
        HWND dialog = WaitForDialog("Rename or move file");
        ASSERT_NE(dialog, nullptr);
        const std::string original = Text(dialog, kOriginal);
        std::string typed = c.typed;
        const size_t mark = typed.find("%s");
        if (mark != std::string::npos)
            typed.replace(mark, 2, original);
        SCOPED_TRACE("\"" + typed + "\" for " + original);
        SetDlgItemTextA(dialog, kNewLocation, typed.c_str());
        PressButton(dialog, IDOK);
        switch (c.expected) {
        case Outcome::Accepted: {
            HWND offer = WaitForBox(kOfferChecks);
            ASSERT_NE(offer, nullptr);
            PostMessageA(offer, WM_COMMAND, IDNO, 0);
            // The path as the move takes it: blanks and trailing backslashes gone.
            std::string moved = typed.substr(typed.find_first_not_of(' '));
            while (!moved.empty() && (moved.back() == ' ' || moved.back() == '\\'))
                moved.pop_back();
            HWND question = WaitForBox(L"Are you sure you want to move the file:\n\n" + Widen(original) +
                                       L"\n\nto\n\n" + Widen(moved) +
                                       L"\n\nin the backup storage? If a file at the new location already exists, only "
                                       L"newer versions will be stored.");
            ASSERT_NE(question, nullptr);
            // No: nothing is moved, and the dialog closes all the same.
            PostMessageA(question, WM_COMMAND, IDNO, 0);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 30000));
            break;
        }
        case Outcome::Refused: {
            HWND box = WaitForBox(kBadLocation);
            ASSERT_NE(box, nullptr);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) && FocusOf(dialog) == GetDlgItem(dialog, kNewLocation); },
                                  10000));
            EXPECT_TRUE(IsWindow(dialog));
            break;
        }
        case Outcome::Nothing:
            Sleep(700);
            // No box: the dialog is the process's only dialog window.
            EXPECT_EQ(MessageBoxTexts(running->ProcessId()).size(), 1u);
            EXPECT_TRUE(IsWindowVisible(dialog));
            break;
        }
        if (IsWindow(dialog)) {
            PressButton(dialog, IDCANCEL);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));
        }
        // The record is where it was.
        EXPECT_NE(RecordOf(LiveRecords(storage + L"Database.dat"), path), nullptr);
    };

    HWND list = nullptr;
    int row = -1;
    ShowRow(path, &list, &row);
    const TypedLocation fileCases[] = {
        {"D:\\Docs\\b.doc", Outcome::Accepted},
        {"  \\\\srv\\share\\b.doc  ", Outcome::Accepted},
        {"D:", Outcome::Refused},
        {"D:b.doc", Outcome::Refused},
        {"\\\\srv\\share", Outcome::Refused},
        {"\\\\srv", Outcome::Refused},
        {"D:\\Docs\\..\\b.doc", Outcome::Refused},
        {"D:\\Docs\\..", Outcome::Refused},
        {"D:/Docs/../b.doc", Outcome::Refused},
        {"\\\\srv\\share\\..", Outcome::Refused},
        {"%s\\", Outcome::Nothing},
        {"%s\\\\", Outcome::Nothing},
        {"", Outcome::Nothing},
    };
    for (const TypedLocation& c : fileCases)
        tryLocation(list, row, c);

    // The drive's entry at the top level is a folder record: no file name needed.
    PostMessageA(frame, WM_COMMAND, kTopLevel, 0);
    int driveRow = -1;
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::wstring> names = ListColumnTexts(list, kFileNameColumn);
        for (size_t i = 0; i < names.size(); ++i)
            if (_wcsicmp(names[i].c_str(), L"W:") == 0)
                return (driveRow = static_cast<int>(i)) >= 0;
        return false;
    }, 60000));
    const TypedLocation folderCases[] = {
        {"D:", Outcome::Accepted},
        {"D:\\", Outcome::Accepted},
        {"\\\\srv\\share", Outcome::Accepted},
        {"D:\\Docs\\..", Outcome::Refused},
        {"\\\\srv\\share\\..", Outcome::Refused},
        {"D:/Docs", Outcome::Refused},
        {"\\\\srv", Outcome::Refused},
        {"%s\\", Outcome::Nothing},
    };
    for (const TypedLocation& c : folderCases)
        tryLocation(list, driveRow, c);
}

}  // namespace
