// The report windows of the real Tessarom.exe, driven from this second process: browsing the
// backed-up folders (F3, Enter on a folder row, expanded view, Back, a file that joins the open
// window), the similar-name search, and the item commands end to end. Each row's item data is
// read through a buffer in the program's process, and the record image behind it is parsed with
// the test's own reader of the record layout; Database.dat and the restored files are read from
// disk.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AppDialogIds.h"
#include "BackupRecord.h"
#include "ResourceIds.h"
#include "EngineRig.h"
#include "ProgramRig.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

// ---- reading another process's report lists ----

class RemoteProcess {
public:
    explicit RemoteProcess(HWND window)
    {
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
        if (m_process)
            m_buffer = static_cast<BYTE*>(VirtualAllocEx(m_process, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteProcess()
    {
        if (m_buffer)
            VirtualFreeEx(m_process, m_buffer, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    RemoteProcess(const RemoteProcess&) = delete;
    RemoteProcess& operator=(const RemoteProcess&) = delete;

    bool Ready() const { return m_buffer != nullptr; }
    BYTE* Buffer() const { return m_buffer; }
    bool Write(const void* bytes, size_t size)
    {
        SIZE_T moved = 0;
        return WriteProcessMemory(m_process, m_buffer, bytes, size, &moved) && moved == size;
    }
    bool Read(const void* at, void* bytes, size_t size)
    {
        SIZE_T moved = 0;
        return ReadProcessMemory(m_process, at, bytes, size, &moved) && moved == size;
    }

private:
    HANDLE m_process = nullptr;
    BYTE* m_buffer = nullptr;
};

// The records behind a list's rows, in row order.
std::vector<enginerig::RawRecord> RowRecords(HWND list)
{
    std::vector<enginerig::RawRecord> rows;
    RemoteProcess remote(list);
    if (!remote.Ready())
        return rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        if (!remote.Write(&item, sizeof item) || !SendMessageW(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.Buffer())) ||
            !remote.Read(remote.Buffer(), &item, sizeof item))
            break;
        enginerig::RawRecord record;
        if (item.lParam) {
            const BYTE* image = reinterpret_cast<const BYTE*>(item.lParam);
            std::string bytes(RECORD_FIXED_SIZE, '\0');
            if (!remote.Read(image, bytes.data(), bytes.size()))
                break;
            bytes.resize(RecordSize(enginerig::U16(bytes, 60)) + 2);
            size_t size = 0;
            if (!remote.Read(image, bytes.data(), bytes.size()) || !enginerig::ParseRecord(bytes, 0, &record, &size))
                break;
        }
        rows.push_back(record);
    }
    return rows;
}

std::vector<std::wstring> RowPaths(HWND list)
{
    std::vector<std::wstring> paths;
    for (const enginerig::RawRecord& r : RowRecords(list))
        paths.push_back(r.path);
    return paths;
}

std::string Joined(const std::vector<std::wstring>& texts)
{
    std::string out;
    for (const std::wstring& t : texts)
        out += Narrow(t) + "\n";
    return out;
}

// Sets the selected state of exactly these rows.
void SelectRows(HWND list, const std::vector<int>& rows)
{
    RemoteProcess remote(list);
    ASSERT_TRUE(remote.Ready());
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ASSERT_TRUE(remote.Write(&item, sizeof item));
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote.Buffer()));
    for (int row : rows) {
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ASSERT_TRUE(remote.Write(&item, sizeof item));
        SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote.Buffer()));
    }
}

int RowOf(HWND list, const std::wstring& path)
{
    const std::vector<std::wstring> paths = RowPaths(list);
    for (size_t i = 0; i < paths.size(); ++i)
        if (_wcsicmp(paths[i].c_str(), path.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The MDI child of the frame whose caption starts with the prefix, or none.
HWND ReportWindow(HWND frame, const std::wstring& prefix)
{
    HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
    HWND child = nullptr;
    while (client && (child = FindWindowExW(client, child, nullptr, nullptr)) != nullptr)
        if (WindowText(child).compare(0, prefix.size(), prefix) == 0)
            return child;
    return nullptr;
}

HWND ListOf(HWND child)
{
    return child ? FindWindowExW(child, nullptr, L"SysListView32", nullptr) : nullptr;
}

std::wstring WithoutBackslash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

bool IsFolderRow(const enginerig::RawRecord& r)
{
    return (r.flags & RF_DIRECTORY) != 0;
}

// The live record of a path in Database.dat (the last one without RF_FREE); false also while the
// program swaps the file during a compaction.
bool Stored(const std::wstring& storage, const std::wstring& path, enginerig::RawRecord* out = nullptr)
{
    HANDLE file = CreateFileW((storage + L"Database.dat").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    const bool whole = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    CloseHandle(file);
    bool found = false;
    size_t size = 0;
    enginerig::RawRecord record;
    for (size_t at = 1024; whole && enginerig::ParseRecord(bytes, at, &record, &size); at += size) {
        if (!(record.flags & RF_FREE) && _wcsicmp(record.path.c_str(), path.c_str()) == 0) {
            found = true;
            if (out)
                *out = record;
        }
    }
    return found;
}

// The visible message box of the process whose text starts with the string-table text's first line.
HWND BoxStartingWith(DWORD processId, const std::wstring& start)
{
    for (const HWND window : ProcessWindows(processId)) {
        wchar_t className[32] = {};
        GetClassNameW(window, className, 32);
        if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
            continue;
        HWND child = nullptr;
        while ((child = FindWindowExW(window, child, L"Static", nullptr)) != nullptr)
            if (WindowText(child).compare(0, start.size(), start) == 0)
                return window;
    }
    return nullptr;
}

// Moves a file's last-write time forward, so that the next backup sees a newer version.
void MoveLastWriteTime(const std::wstring& path, int seconds)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME written = {};
    GetFileTime(file, nullptr, nullptr, &written);
    ULARGE_INTEGER time = {{written.dwLowDateTime, written.dwHighDateTime}};
    time.QuadPart += static_cast<uint64_t>(seconds) * 10000000ull;
    written = {time.LowPart, time.HighPart};
    SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
}

class ReportWindowsTest : public AppTest {
protected:
    void Start(const std::string& general, const std::vector<std::wstring>& files)
    {
        WriteConfig(Options(general + "Compression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        BackUp(files);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", work.c_str());
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
        PostMessageA(frame, WM_COMMAND, kOpenTessarom, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) && !IsIconic(frame); }, 30000));
    }
    void TearDown() override
    {
        if (running && running->Running()) {
            EXPECT_TRUE(running->Exit());
        }
        running.reset();
        AppTest::TearDown();
    }
    void Command(UINT id) { PostMessageA(frame, WM_COMMAND, id, 0); }
    void Key(UINT key)
    {
        // The frame's accelerators take keys posted to the frame, as the F2 test of the frame does.
        PostMessageA(frame, WM_KEYDOWN, key, 1);
        PostMessageA(frame, WM_KEYUP, key, 0xC0000001);
    }
    bool ToolbarButtonEnabled(UINT id)
    {
        HWND toolbar = GetDlgItem(frame, 59392);
        return toolbar && SendMessageA(toolbar, TB_ISBUTTONENABLED, id, 0) != 0;
    }
    // Waits until no operation runs (the shown toolbar enables the storage commands again): the
    // frame drops a command given while one runs, and an operation ends a moment after its
    // last visible effect.
    bool WaitUntilIdle() { return WaitUntil([&] { return ToolbarButtonEnabled(ID_BACKUP_ALL_PENDING); }, 60000); }
    // Waits for the window of that exact caption and for its rows to be these paths (any order).
    bool WaitForRows(const std::wstring& caption, std::vector<std::wstring> expected, DWORD timeoutMs = 30000)
    {
        std::sort(expected.begin(), expected.end());
        return WaitUntil([&] {
            HWND child = ReportWindow(frame, caption);
            if (!child || WindowText(child) != caption)
                return false;
            std::vector<std::wstring> paths = RowPaths(ListOf(child));
            std::sort(paths.begin(), paths.end());
            return paths == expected;
        }, timeoutMs);
    }
    std::string Shown(const std::wstring& prefix)
    {
        HWND child = ReportWindow(frame, prefix);
        return child ? Narrow(WindowText(child)) + ":\n" + Joined(RowPaths(ListOf(child))) : "no window";
    }
    // Answers the box whose text starts with the first line of the string with a button.
    bool Answer(UINT textId, int button, DWORD timeoutMs = 30000)
    {
        std::wstring first = Widen(LoadText(textId));
        first = first.substr(0, first.find(L'\n'));
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = BoxStartingWith(running->ProcessId(), first)) != nullptr; }, timeoutMs))
            return false;
        if (button == IDOK)
            PressOk(box);
        else
            SendMessageA(GetDlgItem(box, button), BM_CLICK, 0, 0);
        return true;
    }
    static std::string LoadText(UINT id)
    {
        char text[2048] = {};
        static HMODULE strings = LoadLibraryExW(ProductPath(L"Tessarom.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        LoadStringA(strings, id, text, sizeof text);
        return text;
    }

    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
};

TEST_F(ReportWindowsTest, BackedUpFilesBrowseFolderByFolder)
{
    const std::wstring docs = work + L"Docs\\";
    const std::wstring a = docs + L"a.txt", b = docs + L"Sub\\b.txt", c = work + L"c.txt";
    WriteOriginal(a, "alpha");
    WriteOriginal(b, "beta");
    WriteOriginal(c, "gamma");
    Start("BackupFrequency=0\n", {a, b, c});
    const std::wstring title = L"Backed up files: ";

    // F3: the top level, one row per drive.
    Key(VK_F3);
    ASSERT_TRUE(WaitForRows(title, {L"W:"})) << Shown(title);
    HWND list = ListOf(ReportWindow(frame, title));
    EXPECT_TRUE(IsFolderRow(RowRecords(list)[0]));
    EXPECT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(ID_BACK); }, 5000)) << "no parent above the top level";

    // Enter on a folder row opens it, one level at a time, down to the folder of originals.
    std::wstring shown = L"W:";
    const std::wstring levels[] = {WithoutBackslash(base), WithoutBackslash(work)};
    for (const std::wstring& next : levels) {
        SelectRows(list, {0});
        PostMessageA(list, WM_KEYDOWN, VK_RETURN, 1);
        ASSERT_TRUE(WaitForRows(title + shown, {next})) << Shown(title);
        shown = next;
    }
    SelectRows(list, {0});
    PostMessageA(list, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(WaitForRows(title + shown, {WithoutBackslash(docs), c})) << Shown(title);
    const std::vector<enginerig::RawRecord> level = RowRecords(list);
    ASSERT_EQ(level.size(), 2u);
    EXPECT_TRUE(IsFolderRow(level[0])) << "folders above files";
    EXPECT_FALSE(IsFolderRow(level[1]));
    EXPECT_EQ(level[1].versions, 1u);
    EXPECT_TRUE(WaitUntil([&] { return ToolbarButtonEnabled(ID_BACK); }, 5000));

    // Expanded view (Alt+F3; a posted key cannot hold Alt down, so the command is given): the
    // whole tree below the folder, no folder rows.
    const std::wstring filesTitle = title + WithoutBackslash(work);
    Command(ID_EXPANDED_VIEW);
    ASSERT_TRUE(WaitForRows(filesTitle, {a, b, c})) << Shown(title);

    // A file backed up while the window is open joins it.
    const std::wstring late = docs + L"late.txt";
    WriteOriginal(late, "joins the open window");
    EXPECT_TRUE(WaitForRows(filesTitle, {a, b, c, late}, 60000)) << Shown(title);

    // Back: the parent folder, in the same way of showing (the whole tree below it).
    Command(ID_BACK);
    ASSERT_TRUE(WaitForRows(title + WithoutBackslash(base), {a, b, c, late})) << Shown(title);
    Command(ID_EXPANDED_VIEW);  // one level again
    ASSERT_TRUE(WaitForRows(title + WithoutBackslash(base), {WithoutBackslash(work)})) << Shown(title);
    Command(ID_BACK);
    ASSERT_TRUE(WaitForRows(title + L"W:", {WithoutBackslash(base)})) << Shown(title);
    Command(ID_BACK);
    ASSERT_TRUE(WaitForRows(title, {L"W:"})) << Shown(title);
    EXPECT_TRUE(WaitUntil([&] { return !ToolbarButtonEnabled(ID_BACK); }, 5000));
}

TEST_F(ReportWindowsTest, SimilarNameSearchListsTheNamesLikeTheSelectedFile)
{
    const std::wstring report = work + L"Docs\\report.txt", other = work + L"Old\\report.txt",
                       notes = work + L"Docs\\notes.txt", unlike = work + L"Old\\budget.xls";
    for (const std::wstring& path : {report, other, notes, unlike})
        WriteOriginal(path, Narrow(path));
    Start("BackupFrequency=60\n", {report, other, notes, unlike});
    Command(ID_REPORT_BACKED_UP_FILES);
    const std::wstring title = L"Backed up files: ";
    ASSERT_TRUE(WaitForRows(title, {report, other, notes, unlike})) << Shown(title);
    HWND list = ListOf(ReportWindow(frame, title));
    SelectRows(list, {RowOf(list, report)});
    Command(ID_SIMILAR_NAME_SEARCH);
    const std::wstring similar = L"Similar name search results: " + report;
    EXPECT_TRUE(WaitForRows(similar, {other, notes})) << Shown(L"Similar name search results: ");
}

TEST_F(ReportWindowsTest, ItemCommandsActOnTheSelectedRows)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(work + L"item" + std::to_wstring(i) + L".bin");
        WriteOriginal(files.back(), SampleContent(2000 + i, static_cast<uint32_t>(i + 1)));
    }
    // Two versions of item5.
    WriteConfig(Options("BackupFrequency=60\nMaxVersions=5\nTimeWindow=0\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    BackUp(files);
    WriteOriginal(files[5], SampleContent(3000, 99));
    MoveLastWriteTime(files[5], 60);
    Start("BackupFrequency=60\nMaxVersions=5\nTimeWindow=0\n", {files[5]});
    enginerig::RawRecord record;
    ASSERT_TRUE(Stored(storage, files[5], &record));
    ASSERT_EQ(record.versions, 2u);

    Command(ID_REPORT_BACKED_UP_FILES);
    const std::wstring title = L"Backed up files: ";
    ASSERT_TRUE(WaitForRows(title, files)) << Shown(title);
    HWND list = ListOf(ReportWindow(frame, title));

    // Delete selected over three rows: asked once, then gone from Database.dat.
    SelectRows(list, {RowOf(list, files[0]), RowOf(list, files[1]), RowOf(list, files[2])});
    Command(ID_DELETE_SELECTED);
    ASSERT_TRUE(Answer(IDS_ASK_DELETE_SELECTED, IDYES));
    EXPECT_TRUE(WaitUntil([&] {
        return !Stored(storage, files[0]) && !Stored(storage, files[1]) && !Stored(storage, files[2]);
    }, 60000));
    ASSERT_TRUE(WaitForRows(title, {files[3], files[4], files[5]})) << Shown(title);

    // Delete old revisions: the latest version stays.
    SelectRows(list, {RowOf(list, files[5])});
    ASSERT_TRUE(WaitUntilIdle());
    Command(ID_DELETE_OLD_REVISIONS);
    ASSERT_TRUE(Answer(IDS_ASK_DELETE_OLD_VERSIONS_SELECTED, IDYES));
    EXPECT_TRUE(WaitUntil([&] { return Stored(storage, files[5], &record) && record.versions == 1; }, 60000));

    // Restore selected after the originals were deleted: back byte for byte.
    const std::string content3 = ReadFileBytes(files[3]), content4 = ReadFileBytes(files[4]);
    DeleteFileW(files[3].c_str());
    DeleteFileW(files[4].c_str());
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, files[3]) >= 0 && RowOf(list, files[4]) >= 0; }, 5000));
    SelectRows(list, {RowOf(list, files[3]), RowOf(list, files[4])});
    ASSERT_TRUE(WaitUntilIdle());
    Command(ID_RESTORE_LATEST_REVISION);
    ASSERT_TRUE(Answer(IDS_OFFER_RESTORE_CHECKS, IDNO));
    ASSERT_TRUE(Answer(IDS_ASK_RESTORE_SELECTED, IDYES));
    // The engine asks whether to restore over a missing original: yes, for all.
    std::wstring missing = Widen(LoadText(IDS_ASK_ORIGINAL_MISSING));
    EXPECT_TRUE(WaitUntil([&] {
        if (HWND box = BoxStartingWith(running->ProcessId(), missing))
            SendMessageA(GetDlgItem(box, IDC_CONFIRM_YES_ALL), BM_CLICK, 0, 0);
        return FileExists(files[3]) && FileExists(files[4]);
    }, 60000));
    ASSERT_TRUE(WaitUntilIdle()) << "the restore ends";
    EXPECT_EQ(ReadFileBytes(files[3]), content3);
    EXPECT_EQ(ReadFileBytes(files[4]), content4);

    // Compare after an original was edited: the mismatch notice and the Exceptions window.
    WriteOriginal(files[4], "edited after the backup");
    SelectRows(list, {RowOf(list, files[4])});
    Command(ID_COMPARE);
    ASSERT_TRUE(Answer(IDS_NOTE_COMPARE_MISMATCH, IDOK, 60000));
    EXPECT_TRUE(WaitUntil([&] { return ReportWindow(frame, L"Exceptions") != nullptr; }, 10000));

    // Backup selected file(s): the edited file is stored now (the next batch is an hour away).
    HWND browse = ReportWindow(frame, title);
    ASSERT_NE(browse, nullptr);
    SendMessageA(GetParent(browse), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(browse), 0);
    SelectRows(list, {RowOf(list, files[4])});
    ASSERT_TRUE(WaitUntilIdle());
    Command(ID_BACKUP_SELECTED);
    EXPECT_TRUE(WaitUntil([&] { return Stored(storage, files[4], &record) && record.versions == 2; }, 60000));
    EXPECT_TRUE(MessageBoxTexts(running->ProcessId()).empty());
}

// Clicks a column header of a list of another process, as the mouse would.
void ClickHeader(HWND list, int column)
{
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    RemoteProcess remote(header);
    ASSERT_TRUE(remote.Ready());
    RECT r = {};
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(remote.Buffer())));
    ASSERT_TRUE(remote.Read(remote.Buffer(), &r, sizeof r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(header, WM_MOUSEMOVE, 0, at);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> paths, bool descending)
{
    std::sort(paths.begin(), paths.end(), [&](const std::wstring& a, const std::wstring& b) {
        const int order = _wcsicmp(a.c_str(), b.c_str());
        return descending ? order > 0 : order < 0;
    });
    return paths;
}

TEST_F(ReportWindowsTest, CurrentActivityListsRefreshesAndKeepsItsRowsWhenReopened)
{
    const std::wstring existing = work + L"existing.txt";
    WriteOriginal(existing, "stored before the start");
    Start("BackupFrequency=60\n", {existing});
    const std::wstring title = L"Current activity";
    Command(ID_CURRENT_ACTIVITY);
    ASSERT_TRUE(WaitUntil([&] { return ReportWindow(frame, title) != nullptr; }, 10000));
    HWND list = ListOf(ReportWindow(frame, title));

    // Once the program takes changes (its tracker settles after the start), changed files appear
    // as they are reported.
    const std::wstring probe = work + L"probe.txt";
    ASSERT_TRUE(WaitUntil([&] {
        WriteOriginal(probe, "probe " + std::to_string(GetTickCount()));
        return WaitUntil([&] { return RowOf(list, probe) >= 0; }, 2000);
    }, 60000)) << Shown(title);
    const std::wstring first = work + L"first.txt", second = work + L"second.txt", later = work + L"later.txt";
    WriteOriginal(first, "one");
    WriteOriginal(second, "two");
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, first) >= 0 && RowOf(list, second) >= 0; }, 60000))
        << Shown(title);
    // Stored by F2; then one more change waits for the next batch.
    Key(VK_F2);
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<enginerig::RawRecord> rows = RowRecords(list);
        return std::count_if(rows.begin(), rows.end(), [&](const enginerig::RawRecord& r) {
                   return (r.path == first || r.path == second) && (r.flags & RF_BACKED_UP);
               }) == 2;
    }, 60000)) << Shown(title);
    WriteOriginal(later, "three");
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, later) >= 0; }, 60000)) << Shown(title);

    // Refresh drops what is backed up and keeps what waits.
    Key(VK_F5);
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, first) < 0 && RowOf(list, second) < 0; }, 60000)) << Shown(title);
    EXPECT_GE(RowOf(list, later), 0);

    // Header clicks: another column first, then File name gives ascending order, and a second
    // click on it descending order.
    WriteOriginal(first, "one again");
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, first) >= 0; }, 60000)) << Shown(title);
    ClickHeader(list, 4);
    ClickHeader(list, 1);
    EXPECT_TRUE(WaitUntil([&] { return RowPaths(list) == Sorted(RowPaths(list), false); }, 5000)) << Shown(title);
    ClickHeader(list, 1);
    EXPECT_TRUE(WaitUntil([&] { return RowPaths(list) == Sorted(RowPaths(list), true); }, 5000)) << Shown(title);

    // Closing and opening the window again: the same rows in the same order.
    const std::vector<std::wstring> before = RowPaths(list);
    ASSERT_EQ(before, Sorted(before, true));
    SendMessageW(ReportWindow(frame, title), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReportWindow(frame, title) == nullptr; }, 10000));
    Command(ID_CURRENT_ACTIVITY);
    ASSERT_TRUE(WaitUntil([&] { return ReportWindow(frame, title) != nullptr; }, 10000));
    list = ListOf(ReportWindow(frame, title));
    EXPECT_EQ(RowPaths(list), before);
    // A new row goes to its place under the kept key.
    const std::wstring middle = work + L"middle.txt";
    WriteOriginal(middle, "four");
    ASSERT_TRUE(WaitUntil([&] { return RowOf(list, middle) >= 0; }, 60000)) << Shown(title);
    EXPECT_EQ(RowPaths(list), Sorted(RowPaths(list), true));
}

TEST_F(ReportWindowsTest, ExitKeepsTheCurrentActivityLayout)
{
    const std::wstring existing = work + L"existing.txt";
    WriteOriginal(existing, "stored before the start");
    Start("BackupFrequency=60\n", {existing});
    const std::wstring title = L"Current activity";
    Command(ID_CURRENT_ACTIVITY);
    HWND child = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (child = ReportWindow(frame, title)) != nullptr; }, 10000));
    SendMessageW(GetParent(child), WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    ASSERT_TRUE(SetWindowPos(child, nullptr, 12, 34, 456, 234, SWP_NOZORDER | SWP_NOACTIVATE));
    HWND list = ListOf(child);
    const int widths[7] = {21, 222, 123, 44, 55, 26, 177};
    for (int column = 0; column < 7; ++column)
        SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(widths[column], 0));
    ASSERT_TRUE(running->Exit());

    const std::string ini = Narrow(program + L"Tessarom.ini");
    char text[200] = {};
    GetPrivateProfileStringA("UISettings", "CurrentAct", "", text, sizeof text, ini.c_str());
    EXPECT_STREQ(text, "21 222 123 44 55 26 177");
    GetPrivateProfileStringA("UISettings", "MDIChild", "", text, sizeof text, ini.c_str());
    EXPECT_STREQ(text, "12 34 468 268");
    EXPECT_EQ(GetPrivateProfileIntA("UISettings", "MDIChildMaximized", -1, ini.c_str()), 0);
}

}  // namespace
