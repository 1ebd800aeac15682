// The Restore Wizard of the real Tessarom.exe, driven from this second process: pages pressed
// with PSM_PRESSBUTTON, controls inside the page dialogs by id, the tree and the list read
// through buffers in the program's memory, and restored files compared byte for byte.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "EngineRig.h"
#include "ProgramRig.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

constexpr UINT kRestoreWizard = 32810;
constexpr int kNextButton = 0x3024;
const wchar_t kOfferChecks[] = L"It's highly recommended before restoring file(s) from the backup storage";
const wchar_t kAskRestoreAll[] = L"Are you sure you want to restore all selected files from the backup storage?";
const wchar_t kAskLatestForRest[] = L"Are you sure you want to restore the latest version for all remaining files?";

// Pages by their dialog ids, told apart by a control only that page has.
struct PageMark {
    int page;
    int control;
};
const PageMark kPageMarks[] = {{141, 1053}, {155, 1154}, {142, 1055}, {156, 1156}, {157, 1162}, {144, 1081}};

std::wstring TextOf(HWND window)
{
    wchar_t text[1024] = {};
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, nullptr);
    return text;
}

// Memory in another process for a control's structures and texts.
class RemoteBuffer {
public:
    RemoteBuffer(HWND window, size_t size)
    {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        m_process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
        if (m_process)
            m_remote = static_cast<BYTE*>(VirtualAllocEx(m_process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteBuffer()
    {
        if (m_remote)
            VirtualFreeEx(m_process, m_remote, 0, MEM_RELEASE);
        if (m_process)
            CloseHandle(m_process);
    }
    BYTE* At(size_t offset) const { return m_remote + offset; }
    void Write(size_t offset, const void* data, size_t size) const
    {
        SIZE_T moved = 0;
        WriteProcessMemory(m_process, m_remote + offset, data, size, &moved);
    }
    void Read(size_t offset, void* data, size_t size) const
    {
        SIZE_T moved = 0;
        ReadProcessMemory(m_process, m_remote + offset, data, size, &moved);
    }
    bool Ready() const { return m_remote != nullptr; }

private:
    HANDLE m_process = nullptr;
    BYTE* m_remote = nullptr;
};

std::string TreeText(HWND tree, HTREEITEM item)
{
    RemoteBuffer remote(tree, sizeof(TVITEMA) + 260);
    TVITEMA data = {};
    data.mask = TVIF_TEXT | TVIF_HANDLE;
    data.hItem = item;
    data.pszText = reinterpret_cast<char*>(remote.At(sizeof data));
    data.cchTextMax = 260;
    remote.Write(0, &data, sizeof data);
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.At(0)));
    char text[260] = {};
    remote.Read(sizeof data, text, 259);
    return text;
}

HTREEITEM TreeNext(HWND tree, HTREEITEM item, UINT code)
{
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

int TreeCheckImage(HWND tree, HTREEITEM item)
{
    return static_cast<int>((SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK) >> 12) & 0xF);
}

int ListCheckImage(HWND list, int row)
{
    return static_cast<int>((SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF);
}

void FocusListRow(HWND list, int row)
{
    RemoteBuffer remote(list, sizeof(LVITEMA));
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    remote.Write(0, &item, sizeof item);
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(remote.At(0)));
}

int FindListRow(HWND list, const std::wstring& name)
{
    const std::vector<std::wstring> names = ListColumnTexts(list, 1);
    for (size_t i = 0; i < names.size(); ++i)
        if (_wcsicmp(names[i].c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// The bounds of a list row, in the list's client coordinates.
RECT RowBounds(HWND list, int row)
{
    RemoteBuffer remote(list, sizeof(RECT));
    RECT bounds = {LVIR_BOUNDS, 0, 0, 0};
    remote.Write(0, &bounds, sizeof bounds);
    SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote.At(0)));
    remote.Read(0, &bounds, sizeof bounds);
    return bounds;
}

// A real click at a point of a window's client area.
void ClickClient(HWND window, POINT at)
{
    POINT screen = at;
    ClientToScreen(window, &screen);
    RECT frame = {};
    GetWindowRect(window, &frame);
    Click(window, POINT{screen.x - frame.left, screen.y - frame.top});
}

// The content of a file, empty while it does not exist.
std::string ContentOf(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : ReadFileBytes(path);
}

// A key pressed on a control of another process, as the control sees it.
void KeyOn(HWND control, WORD key)
{
    PostMessageA(control, WM_KEYDOWN, key, 1);
    PostMessageA(control, WM_KEYUP, key, 0xC0000001);
}

class RestoreWizardTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        config = "Compression=0\nSplashScreenDelay=0\nMaxVersions=5\nTimeWindow=0\nBackupFrequency=60\n";
    }
    void TearDown() override
    {
        if (running && running->Running()) {
            EXPECT_TRUE(running->Exit());
        }
        running.reset();
        AppTest::TearDown();
    }
    // Backs up each file in turn, one version per content.
    void Store(const std::wstring& path, const std::vector<std::string>& versions)
    {
        for (const std::string& content : versions) {
            WriteOriginal(path, content);
            BackUp({path});
        }
    }
    // The program; its tracker watches only an empty folder unless told to watch the originals.
    void Run(bool watchOriginals = false)
    {
        CreateDirectoryW((base + L"none").c_str(), nullptr);
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", watchOriginals ? work.c_str() : (base + L"none\\").c_str());
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
    }
    void Command(UINT id) { PostMessageA(frame, WM_COMMAND, id, 0); }
    HWND FindBox(const std::wstring& start)
    {
        for (HWND window : ProcessWindows(running->ProcessId())) {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
                continue;
            HWND child = nullptr;
            while ((child = FindWindowExW(window, child, L"Static", nullptr)) != nullptr) {
                if (TextOf(child).compare(0, start.size(), start) == 0)
                    return window;
            }
        }
        return nullptr;
    }
    HWND WaitForBox(const std::wstring& start, DWORD timeoutMs = 30000)
    {
        HWND box = nullptr;
        WaitUntil([&] { return (box = FindBox(start)) != nullptr; }, timeoutMs);
        return box;
    }
    void Click(HWND dialog, int id) { SendMessageTimeoutA(GetDlgItem(dialog, id), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, nullptr); }
    // The command, No to the offered checks, and the sheet. An operation that starts while the
    // offer is up (the program's first database read) blocks the command: it is given again.
    void OpenWizard()
    {
        for (int attempt = 0; attempt < 5 && !sheet; ++attempt) {
            Command(kRestoreWizard);
            HWND offer = WaitForBox(kOfferChecks, 10000);
            if (offer)
                Click(offer, IDNO);
            WaitUntil([&] { return (sheet = FindSheet()) != nullptr; }, 10000);
        }
        ASSERT_NE(sheet, nullptr) << Windows();
        ASSERT_TRUE(WaitForPage(141));
    }
    // The program's top-level windows, for a failure's message.
    std::string Windows()
    {
        std::string out;
        for (HWND window : ProcessWindows(running->ProcessId())) {
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            out += Narrow(className) + " \"" + Narrow(TextOf(window)) + "\" " + (IsWindowVisible(window) ? "shown" : "hidden") + "\n";
        }
        return out;
    }
    HWND FindSheet()
    {
        for (HWND window : ProcessWindows(running->ProcessId())) {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (wcscmp(className, L"#32770") == 0 && IsWindowVisible(window) && TextOf(window) == L"Restore Wizard")
                return window;
        }
        return nullptr;
    }
    HWND Page() const
    {
        DWORD_PTR page = 0;
        SendMessageTimeoutA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_NORMAL, 5000, &page);
        return reinterpret_cast<HWND>(page);
    }
    int PageId() const
    {
        HWND page = Page();
        for (const PageMark& mark : kPageMarks)
            if (page && GetDlgItem(page, mark.control))
                return mark.page;
        return 0;
    }
    bool WaitForPage(int id, DWORD timeoutMs = 20000)
    {
        return WaitUntil([&] { return PageId() == id; }, timeoutMs);
    }
    // Presses a button of the sheet; a button that brings up a box returns when the box is up.
    void Press(int button) { SendMessageTimeoutA(sheet, PSM_PRESSBUTTON, button, 0, SMTO_NORMAL, 2000, nullptr); }
    std::wstring PageText(int id) { return TextOf(GetDlgItem(Page(), id)); }
    bool SheetButtonEnabled(int id)
    {
        HWND button = GetDlgItem(sheet, id);
        return button && IsWindowEnabled(button) && IsWindowVisible(button);
    }
    // Answers every restore question with "Yes to all" and the question before a restore with
    // Yes, until the restore has put the file back.
    bool WaitAnswering(const std::function<bool()>& done, DWORD timeoutMs = 60000)
    {
        return WaitUntil(
            [&] {
                for (HWND window : ProcessWindows(running->ProcessId())) {
                    if (!IsWindowVisible(window) || window == frame)
                        continue;
                    if (HWND yesToAll = GetDlgItem(window, 1069))
                        SendMessageTimeoutA(yesToAll, BM_CLICK, 0, 0, SMTO_NORMAL, 2000, nullptr);
                }
                if (HWND ask = FindBox(kAskRestoreAll))
                    Click(ask, IDYES);
                return done();
            },
            timeoutMs);
    }

    // The page keeps its list disabled until its tree scan has finished.
    bool ScanFinished() { return IsWindowEnabled(GetDlgItem(Page(), 1155)) != FALSE; }
    // The selection page ready: the tree scan finished (list and Next enabled). The page asks
    // for its buttons by a posted message, so Next may still be the previous page's for a moment.
    void GoToSelection()
    {
        OpenWizard();
        Click(Page(), 1054);
        Press(PSBTN_NEXT);
        ASSERT_TRUE(WaitForPage(155));
        ASSERT_TRUE(WaitUntil([&] { return ScanFinished() && SheetButtonEnabled(kNextButton); }, 30000));
        tree = GetDlgItem(Page(), 1154);
        list = GetDlgItem(Page(), 1155);
    }
    // The child of a node (none: of the top level) with this text.
    HTREEITEM Child(HTREEITEM parent, const std::string& text)
    {
        HTREEITEM item = parent ? TreeNext(tree, parent, TVGN_CHILD) : TreeNext(tree, nullptr, TVGN_ROOT);
        for (; item; item = TreeNext(tree, item, TVGN_NEXT))
            if (_stricmp(TreeText(tree, item).c_str(), text.c_str()) == 0)
                return item;
        return nullptr;
    }
    // The node of a folder below the drive, one level per part.
    HTREEITEM Node(const std::wstring& folder)
    {
        HTREEITEM item = nullptr;
        std::string rest = Narrow(folder);
        while (!rest.empty()) {
            const size_t cut = rest.find('\\');
            item = Child(item, rest.substr(0, cut));
            if (!item || cut == std::string::npos)
                break;
            rest = rest.substr(cut + 1);
        }
        return item;
    }
    // Selects a node, which lists its contents, and waits for the rows.
    bool ShowFolder(HTREEITEM item, size_t rows)
    {
        SendMessageTimeoutA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, 5000, nullptr);
        return WaitUntil([&] { return ListColumnTexts(list, 1).size() == rows; }, 20000);
    }
    // Space on a row of the list.
    void ToggleRow(int row)
    {
        FocusListRow(list, row);
        KeyOn(list, VK_SPACE);
    }

    std::string config;
    HWND tree = nullptr;
    HWND list = nullptr;
    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
    HWND sheet = nullptr;
};

TEST_F(RestoreWizardTest, AllFilesRunsGeneralLocationSummaryAndRestoresTheLatestVersions)
{
    WriteConfig(Options(config, "ShowStartWizard=0\n"));
    const std::wstring one = work + L"one.txt";
    const std::wstring two = work + L"sub\\two.txt";
    Store(one, {"one, first", "one, latest"});
    Store(two, {"two, only"});
    Run();
    OpenWizard();
    SaveScreenshot(L"restore-general");
    Click(Page(), 1053);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(142));
    SaveScreenshot(L"restore-location");
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(144));
    SaveScreenshot(L"restore-summary-all");
    EXPECT_EQ(PageText(1067), L"All files");
    EXPECT_EQ(PageText(1068), L"Latest version");
    EXPECT_EQ(PageText(1078), L"Original directory");
    Press(PSBTN_BACK);
    EXPECT_TRUE(WaitForPage(142));
    Press(PSBTN_BACK);
    EXPECT_TRUE(WaitForPage(141));
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(142));
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(144));

    DeleteFileW(one.c_str());
    WriteOriginal(two, "two, altered since");
    Press(PSBTN_FINISH);
    EXPECT_TRUE(WaitAnswering([&] {
        return ContentOf(one) == "one, latest" && ContentOf(two) == "two, only";
    })) << ContentOf(two) << "\n" << Windows();
}

// E:\\d\\a.txt in 3 versions, E:\\d\\b.txt in 1 and E:\\d\\c\\e.txt in 2, here below the test's work folder.
class ChosenFilesTest : public RestoreWizardTest {
protected:
    void SetUp() override
    {
        RestoreWizardTest::SetUp();
        WriteConfig(Options(config, "ShowStartWizard=0\n"));
        a = work + L"d\\a.txt";
        b = work + L"d\\b.txt";
        e = work + L"d\\c\\e.txt";
        Store(a, {"a, version 2 (oldest)", "a, version 1", "a, version 0 (latest)"});
        Store(b, {"b, only version"});
        Store(e, {"e, older", "e, latest"});
        Run();
    }
    // The folder d below the drive: its path without the drive.
    std::wstring FolderD() const { return work.substr(3) + L"d"; }
    std::wstring a, b, e;
};

TEST_F(ChosenFilesTest, PickedFilesInAnOlderVersionGoIntoAFolder)
{
    GoToSelection();
    ASSERT_NE(tree, nullptr);
    HTREEITEM drive = TreeNext(tree, nullptr, TVGN_ROOT);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(TreeText(tree, drive), "W:");
    HTREEITEM d = Node(L"W:\\" + FolderD());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TreeText(tree, d), "d");
    // Its subfolder first, then its files.
    ASSERT_TRUE(ShowFolder(d, 3)) << Narrow(ListColumnTexts(list, 1).empty() ? L"" : ListColumnTexts(list, 1)[0]);
    EXPECT_EQ(ListColumnTexts(list, 1), (std::vector<std::wstring>{L"c", L"a.txt", L"b.txt"}));
    const int rowA = FindListRow(list, L"a.txt");
    const int rowB = FindListRow(list, L"b.txt");
    EXPECT_EQ(ListCheckImage(list, rowA), 1);
    // One toggle at a time, as a user's keys come: a request made while another still waits in
    // the engine's slot is dropped.
    ToggleRow(rowA);
    EXPECT_TRUE(WaitUntil([&] { return ListCheckImage(list, rowA) == 2; }, 10000));
    ToggleRow(rowB);
    EXPECT_TRUE(WaitUntil([&] { return ListCheckImage(list, rowB) == 2; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return TreeCheckImage(tree, d) == 3 && TreeCheckImage(tree, drive) == 3; }, 10000));
    EXPECT_EQ(ListCheckImage(list, FindListRow(list, L"c")), 1);
    SaveScreenshot(L"restore-selection");

    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(142));
    Click(Page(), 1056);
    SendMessageTimeoutW(GetDlgItem(Page(), 1058), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"T:\\r"), SMTO_NORMAL, 5000, nullptr);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(156));
    SaveScreenshot(L"restore-versions-question");
    Click(Page(), 1157);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(157));
    HWND versions = GetDlgItem(Page(), 1162);
    ASSERT_TRUE(WaitUntil([&] { return ListColumnTexts(versions, 0).size() == 3; }, 10000));
    EXPECT_EQ(PageText(1168), L"2");
    EXPECT_EQ(PageText(1176), L"1");
    EXPECT_EQ(PageText(1172), L"50%");
    EXPECT_EQ(PageText(1161), a);
    EXPECT_EQ(ListColumnTexts(versions, 0), (std::vector<std::wstring>{L"0", L"1", L"2"}));
    SaveScreenshot(L"restore-version-walk");
    // Row 2 for a.txt; b.txt has one version and is passed without showing.
    FocusListRow(versions, 2);
    Click(Page(), 1163);
    ASSERT_TRUE(WaitForPage(144));
    EXPECT_EQ(PageText(1067), L"2");
    EXPECT_EQ(PageText(1068), L"User defined version");
    EXPECT_EQ(PageText(1078), L"T:\\r\\");
    SaveScreenshot(L"restore-summary-chosen");

    const std::wstring target = L"T:\\r\\";
    Press(PSBTN_FINISH);
    EXPECT_TRUE(WaitAnswering([&] {
        return ContentOf(target + L"a.txt") == "a, version 2 (oldest)" && ContentOf(target + L"b.txt") == "b, only version";
    })) << ContentOf(target + L"a.txt") << "\n" << Windows();
    // Only what was selected.
    EXPECT_EQ(GetFileAttributesW((target + L"c\\e.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ChosenFilesTest, RefusalsKeepThePageAndTheWalkStartsAgain)
{
    GoToSelection();
    HTREEITEM d = Node(L"W:\\" + FolderD());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(ShowFolder(d, 3));
    // Nothing selected: Next stays.
    Press(PSBTN_NEXT);
    Sleep(500);
    EXPECT_EQ(PageId(), 155);
    // Space on the selected node selects the whole folder.
    KeyOn(tree, VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return TreeCheckImage(tree, d) == 2; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return ListCheckImage(list, FindListRow(list, L"a.txt")) == 2; }, 10000));
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(142));

    // Another folder that is empty, or longer than 259 characters with its backslash: stays,
    // with the focus in the folder box.
    HWND folder = GetDlgItem(Page(), 1058);
    Click(Page(), 1056);
    for (const std::wstring& text : {std::wstring(), L"T:\\" + std::wstring(259, L'x')}) {
        SendMessageTimeoutW(folder, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, 5000, nullptr);
        Press(PSBTN_NEXT);
        Sleep(300);
        EXPECT_EQ(PageId(), 142) << text.size();
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(sheet, nullptr), &info);
        EXPECT_EQ(info.hwndFocus, folder) << text.size();
    }
    Click(Page(), 1055);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(156));
    Click(Page(), 1157);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(157));
    EXPECT_EQ(PageText(1168), L"3");
    EXPECT_EQ(PageText(1161), a);

    // Files left: Cancel to the question stays on the same file, OK goes on to the summary.
    Press(PSBTN_NEXT);
    HWND ask = WaitForBox(kAskLatestForRest);
    ASSERT_NE(ask, nullptr);
    Click(ask, IDCANCEL);
    Sleep(300);
    EXPECT_EQ(PageId(), 157);
    EXPECT_EQ(PageText(1161), a);
    Press(PSBTN_NEXT);
    ask = WaitForBox(kAskLatestForRest);
    ASSERT_NE(ask, nullptr);
    Click(ask, IDOK);
    ASSERT_TRUE(WaitForPage(144));
    EXPECT_EQ(PageText(1067), L"3");
    EXPECT_EQ(PageText(1078), L"Original directory");

    // Back from the summary starts the walk again from the first file.
    Press(PSBTN_BACK);
    ASSERT_TRUE(WaitForPage(157));
    EXPECT_EQ(PageText(1161), a);
    EXPECT_EQ(PageText(1176), L"2");
    Press(PSBTN_CANCEL);
    EXPECT_TRUE(WaitUntil([&] { return FindSheet() == nullptr; }, 10000));
}

TEST_F(ChosenFilesTest, CancelRightAfterAContentsScanStartedLeavesTheProgramIdle)
{
    GoToSelection();
    HTREEITEM d = Node(L"W:\\" + FolderD());
    ASSERT_NE(d, nullptr);
    SendMessageTimeoutA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(d), SMTO_NORMAL, 5000, nullptr);
    Press(PSBTN_CANCEL);
    ASSERT_TRUE(WaitUntil([&] { return FindSheet() == nullptr; }, 10000));
    // The command is blocked while an operation counts as running: the wizard opening again
    // shows the program idle.
    sheet = nullptr;
    OpenWizard();
    EXPECT_NE(sheet, nullptr);
    Press(PSBTN_CANCEL);
}

TEST_F(ChosenFilesTest, AMissingVersionFileShowsUnavailable)
{
    enginerig::RawRecord record;
    ASSERT_TRUE(enginerig::LiveRecord(storage, a, &record));
    const std::wstring older = enginerig::VersionFile(storage, record.path, (record.slot + 5 - 1) % 5);
    SetFileAttributesW(older.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(older.c_str())) << Narrow(older);
    GoToSelection();
    HTREEITEM d = Node(L"W:\\" + FolderD());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(ShowFolder(d, 3));
    ToggleRow(FindListRow(list, L"a.txt"));
    ASSERT_TRUE(WaitUntil([&] { return ListCheckImage(list, FindListRow(list, L"a.txt")) == 2; }, 10000));
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(142));
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(156));
    Click(Page(), 1157);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(157));
    HWND versions = GetDlgItem(Page(), 1162);
    ASSERT_TRUE(WaitUntil([&] { return ListColumnTexts(versions, 0).size() == 3; }, 10000));
    EXPECT_EQ(ListColumnTexts(versions, 1)[1], L"Unavailable");
    EXPECT_EQ(ListColumnTexts(versions, 2)[1], L"Unavailable");
    EXPECT_NE(ListColumnTexts(versions, 1)[0], L"Unavailable");
    EXPECT_EQ(ListColumnTexts(versions, 2)[2], L"0K (21 bytes)");
    Press(PSBTN_CANCEL);
}

TEST_F(RestoreWizardTest, YesToTheChecksRunsThemAndThenOpensTheWizard)
{
    WriteConfig(Options(config, "ShowStartWizard=0\n"));
    const std::wstring stored = work + L"stored.txt";
    Store(stored, {"stored before"});
    Run(true);
    // A change the program takes: it waits for the next batch, an hour away.
    const std::wstring pending = work + L"pending.txt";
    enginerig::RawRecord record;
    for (int round = 0; round < 30 && !enginerig::LiveRecord(storage, pending, &record); ++round) {
        WriteOriginal(pending, "pending " + std::to_string(round));
        Sleep(2000);
    }
    ASSERT_TRUE(enginerig::LiveRecord(storage, pending, &record));
    EXPECT_FALSE(record.flags & RF_BACKED_UP);
    // An operation that starts while the offer is up blocks the command: it is given again.
    for (int attempt = 0; attempt < 5 && !sheet; ++attempt) {
        Command(kRestoreWizard);
        HWND offer = WaitForBox(kOfferChecks, 10000);
        ASSERT_NE(offer, nullptr);
        Click(offer, IDYES);
        // Backup, validate and compare run; a box they end with is answered; then the wizard.
        WaitUntil(
            [&] {
                for (const wchar_t* done : {L"Database validation complete", L"Comparison"}) {
                    if (HWND box = FindBox(done))
                        Click(box, IDOK);
                }
                return (sheet = FindSheet()) != nullptr;
            },
            30000);
    }
    ASSERT_NE(sheet, nullptr) << Windows();
    EXPECT_TRUE(WaitForPage(141));
    // The checks' backup stored the pending change before the wizard came up.
    ASSERT_TRUE(enginerig::LiveRecord(storage, pending, &record));
    EXPECT_TRUE(record.flags & RF_BACKED_UP);
    EXPECT_GT(record.versions, 0u);
    Press(PSBTN_CANCEL);
}

// A storage of 20,000 records written by the test, whose tree scan takes a while.
class LargeStorageTest : public RestoreWizardTest {
protected:
    void SetUp() override
    {
        RestoreWizardTest::SetUp();
        WriteConfig(Options(config, "ShowStartWizard=0\n"));
        std::string bytes = enginerig::HeaderBytes();
        for (uint32_t n = 0; n < 20000; ++n) {
            wchar_t path[160];
            swprintf(path, 160, L"%lsbig\\Sub %03u\\Part %u\\file %05u.txt", work.c_str(), n / 100, n % 100 / 10, n);
            bytes += enginerig::RecordBytes(enginerig::Record(path, n + 1));
        }
        WriteFileBytes(storage + L"Database.dat", bytes);
        Run();
    }
};

TEST_F(LargeStorageTest, CancelDuringTheTreeScanLeavesTheProgramIdle)
{
    OpenWizard();
    Click(Page(), 1054);
    Press(PSBTN_NEXT);
    ASSERT_TRUE(WaitForPage(155));
    const bool stillScanning = !ScanFinished();
    Press(PSBTN_CANCEL);
    ASSERT_TRUE(WaitUntil([&] { return FindSheet() == nullptr; }, 10000));
    EXPECT_TRUE(stillScanning) << "the scan ended before the cancel";
    // The frame got the scan's end from the page: the command runs again.
    sheet = nullptr;
    OpenWizard();
    EXPECT_NE(sheet, nullptr);
    Press(PSBTN_CANCEL);
}

TEST_F(ChosenFilesTest, AClickOnTheCheckBoxTogglesAndOneBesideItOnlySelects)
{
    GoToSelection();
    HTREEITEM d = Node(L"W:\\" + FolderD());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(ShowFolder(d, 3));
    SetForegroundWindow(sheet);
    const int rowA = FindListRow(list, L"a.txt");
    const int rowB = FindListRow(list, L"b.txt");
    // The check box of column 0 (16-pixel images): centred in what the two images leave.
    const int column0 = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    const int spare = column0 - 16 - 16;
    ASSERT_GE(spare, 0);
    const RECT a = RowBounds(list, rowA), b = RowBounds(list, rowB);
    // Beside the box (on the icon) and on the name: the row is selected, nothing toggles.
    ClickClient(list, POINT{a.left + spare / 2 + 16 + 2, (a.top + a.bottom) / 2});
    ClickClient(list, POINT{b.left + column0 + 20, (b.top + b.bottom) / 2});
    EXPECT_TRUE(WaitUntil([&] { return SendMessageA(list, LVM_GETITEMSTATE, rowB, LVIS_SELECTED) != 0; }, 5000));
    Sleep(1000);
    EXPECT_EQ(ListCheckImage(list, rowA), 1);
    EXPECT_EQ(ListCheckImage(list, rowB), 1);
    // Inside the box.
    ClickClient(list, POINT{a.left + spare / 2 + 8, (a.top + a.bottom) / 2});
    EXPECT_TRUE(WaitUntil([&] { return ListCheckImage(list, rowA) == 2; }, 10000));
    EXPECT_EQ(ListCheckImage(list, rowB), 1);
    Press(PSBTN_CANCEL);
}

}  // namespace
