// The report windows' output in the real Tessarom.exe, driven from this second process: "Save as
// text" through the system's save dialog (the file equals the export of the same records made
// here, and a full disk shows error box 5017 with the chosen path), the title tip over a
// shortened cell under the real pointer, and printing through the print dialog to the session's
// PostScript printer on FILE:, read back as text (pages, footers, caption, column titles, rows in
// the list's order, a shortened long path, a chosen page range); without a printer Print leaves
// the program running.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <winspool.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "PostScriptText.h"
#include "ReportExport.h"
#include "ProgramRig.h"
#include "EngineRig.h"
#include "FrameRigReport.h"

using namespace programrig;
using enginerig::WaitUntil;
using namespace testsupport;

namespace {

constexpr UINT kWholeTree = 32806;  // View > Reports: Backed up files, the whole tree
constexpr UINT kCurrentActivity = 32808;
constexpr UINT kSaveAs = 57604;
constexpr UINT kPrint = 57607;
constexpr UINT kPrintSetup = 57606;
const char kPrinter[] = "Tessarom Test Printer";

struct Original {
    std::wstring path;
    size_t bytes;
    uint64_t lastWrite;
};

// A visible dialog of the process that holds a control of this id, or none.
HWND FindDialogWith(DWORD processId, int controlId, const wchar_t* caption = nullptr)
{
    for (HWND window : ProcessWindows(processId)) {
        wchar_t className[32] = {}, text[256] = {};
        GetClassNameW(window, className, 32);
        GetWindowTextW(window, text, 256);
        if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
            continue;
        if (caption && wcscmp(text, caption) != 0)
            continue;
        if (GetDlgItem(window, controlId) || FindWindowExW(window, nullptr, nullptr, nullptr)) {
            HWND found = GetDlgItem(window, controlId);
            if (found)
                return window;
        }
    }
    return nullptr;
}

// The first Edit control below a window (the save dialog's file name).
HWND FirstEdit(HWND window)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[32] = {};
        GetClassNameW(child, className, 32);
        if (wcscmp(className, L"Edit") == 0 && IsWindowVisible(child))
            return child;
        if (HWND inner = FirstEdit(child))
            return inner;
    }
    return nullptr;
}

// Types a file name into the process's save dialog and presses its OK button.
bool AnswerSaveDialog(DWORD processId, const std::wstring& file, const wchar_t* caption = nullptr)
{
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = FindDialogWith(processId, IDOK, caption)) && FirstEdit(dialog); }, 30000))
        return false;
    HWND edit = FirstEdit(dialog);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30000);
}

// A rectangle of another process's list item (LVM_GETITEMRECT / LVM_GETSUBITEMRECT).
RECT RemoteItemRect(HWND list, int row, UINT message, int subItem)
{
    RECT rect = {};
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return rect;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    RECT ask = {LVIR_BOUNDS, subItem, 0, 0};
    SIZE_T moved = 0;
    if (remote && WriteProcessMemory(process, remote, &ask, sizeof ask, &moved) &&
        SendMessageW(list, message, row, reinterpret_cast<LPARAM>(remote)))
        ReadProcessMemory(process, remote, &rect, sizeof rect, &moved);
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return rect;
}

int RowsPerPage(bool landscape = false)
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_ORIENTATION;
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    HDC dc = CreateDCA("WINSPOOL", kPrinter, nullptr, landscape ? &mode : nullptr);
    if (!dc)
        return 0;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    auto mm = [&](int n) { return MulDiv(n * 100, dpi, 2540); };
    const int rows = (GetDeviceCaps(dc, VERTRES) - mm(20) - mm(10)) / std::max(1, mm(5));
    DeleteDC(dc);
    return std::max(rows, 1);
}

// Whether a printed row's fragments show the path: whole, or "..." and its end.
::testing::AssertionResult ShowsPath(const std::vector<std::string>& line, const std::string& path)
{
    if (line.empty())
        return ::testing::AssertionFailure() << "an empty line";
    if (line[0] == path)
        return ::testing::AssertionSuccess();
    if (line[0] == "..." && line.size() >= 2 && line[1].size() > 8 && path.size() > line[1].size() &&
        path.compare(path.size() - line[1].size(), line[1].size(), line[1]) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "printed " << line[0] << (line.size() > 1 ? " " + line[1] : "")
                                         << " for " << path;
}

class ReportOutputTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        WriteConfig(Options("BackupFrequency=60\nCompression=0\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
    }
    // Originals backed up before the program starts, each with a known last-write time.
    void BackUpOriginals(const std::vector<std::wstring>& names, const std::wstring& longFolder = L"")
    {
        std::vector<std::wstring> paths;
        for (size_t i = 0; i < names.size(); ++i) {
            Original o;
            o.path = work + (longFolder.empty() ? L"" : longFolder) + names[i];
            o.bytes = 700 + 900 * (i % 7);
            o.lastWrite = framerig::kBase + (3600 + 61 * i) * framerig::kSecond;
            WriteOriginal(o.path, SampleContent(o.bytes, static_cast<uint32_t>(i + 3)));
            HANDLE file = CreateFileW(o.path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            FILETIME t = {static_cast<DWORD>(o.lastWrite), static_cast<DWORD>(o.lastWrite >> 32)};
            SetFileTime(file, nullptr, nullptr, &t);
            CloseHandle(file);
            originals.push_back(o);
            paths.push_back(o.path);
        }
        if (!paths.empty())
            BackUp(paths);
        std::sort(originals.begin(), originals.end(),
                  [](const Original& a, const Original& b) { return _wcsicmp(a.path.c_str(), b.path.c_str()) < 0; });
    }
    // The program with a report window open (the Backed up files window of the whole tree, or
    // with kCurrentActivity the activity, empty after the start), showing every row.
    void Start(UINT opener = kWholeTree)
    {
        SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", (base + L"Unwatched\\").c_str());
        CreateDirectoryW((base + L"Unwatched").c_str(), nullptr);
        running = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(running->Started());
        frame = running->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr);
        PostMessageA(frame, WM_COMMAND, kOpenTessarom, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(frame) && !IsIconic(frame); }, 30000));
        PostMessageA(frame, WM_COMMAND, opener, 0);
        const wchar_t* title = opener == kWholeTree ? L"Backed up files" : L"Current activity";
        ASSERT_TRUE(WaitUntil([&] { return (list = ReportList(title)) != nullptr; }, 30000));
        ASSERT_TRUE(WaitUntil([&] { return ListColumnTexts(list, 1).size() == originals.size(); }, 60000))
            << ListColumnTexts(list, 1).size() << " rows of " << originals.size();
        // The rows are sorted again when the folder read has ended: wait for a settled order.
        std::vector<std::wstring> before = ListColumnTexts(list, 1);
        for (int i = 0; i < 20; ++i) {
            Sleep(500);
            std::vector<std::wstring> now = ListColumnTexts(list, 1);
            if (now == before && i >= 2)
                break;
            before = now;
        }
        // From here on the originals are in the list's order (the view's sort is its own).
        std::vector<Original> shown;
        for (const std::wstring& path : ListColumnTexts(list, 1)) {
            auto found = std::find_if(originals.begin(), originals.end(),
                                      [&](const Original& o) { return _wcsicmp(o.path.c_str(), path.c_str()) == 0; });
            ASSERT_NE(found, originals.end()) << Narrow(path);
            shown.push_back(*found);
        }
        originals = shown;
    }
    HWND ReportList(const wchar_t* title)
    {
        HWND client = FindWindowExW(frame, nullptr, L"MDIClient", nullptr);
        HWND child = nullptr;
        while (client && (child = FindWindowExW(client, child, nullptr, nullptr)) != nullptr) {
            wchar_t text[256] = {};
            GetWindowTextW(child, text, 256);
            if (wcsncmp(text, title, wcslen(title)) == 0)
                return FindWindowExW(child, nullptr, L"SysListView32", nullptr);
        }
        return nullptr;
    }
    // The export the program must write for these rows, made here.
    std::string ExpectedExport(const std::string& caption)
    {
        std::vector<framerig::Record> records;
        for (const Original& o : originals)
            records.push_back(framerig::MakeRecord(o.path, RF_BACKED_UP, 1,
                                                     static_cast<uint32_t>((o.bytes + 512) / 1024), o.lastWrite));
        std::vector<const BackupRecord*> rows;
        for (const auto& r : records)
            rows.push_back(r.get());
        const std::wstring file = base + L"expected.txt";
        EXPECT_TRUE(ExportReportText(Narrow(file).c_str(), caption, rows));
        return ReadFileBytes(file);
    }
    std::string Caption()
    {
        wchar_t text[512] = {};
        GetWindowTextW(frame, text, 512);
        return Narrow(text);
    }
    // Ctrl+P as the command, OK in the print dialog (pages from-to when given), the output file
    // in the save dialog; the pages read back once the job has ended.
    std::vector<PrintedPage> Print(const std::wstring& output, int from = 0, int to = 0)
    {
        PostMessageA(frame, WM_COMMAND, kPrint, 0);
        HWND dialog = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (dialog = FindDialogWith(running->ProcessId(), rad3)) != nullptr; }, 30000))
            << "the print dialog";
        if (!dialog)
            return {};
        if (from) {
            SendMessageW(GetDlgItem(dialog, rad3), BM_CLICK, 0, 0);
            SetDlgItemInt(dialog, edt1, from, FALSE);
            SetDlgItemInt(dialog, edt2, to, FALSE);
        }
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 30000));
        EXPECT_TRUE(AnswerSaveDialog(running->ProcessId(), output)) << "the output file is asked for";
        std::string text;
        EXPECT_TRUE(WaitUntil([&] {
            text = FileExists(output) ? ReadFileBytes(output) : std::string();
            return text.find("%%EOF") != std::string::npos;
        }, 60000)) << "the job ends";
        return ReadPostScriptPages(text);
    }
    void TearDown() override
    {
        if (running && running->Running()) {
            EXPECT_TRUE(running->Exit());
        }
        running.reset();
        AppTest::TearDown();
    }

    std::vector<Original> originals;
    std::unique_ptr<RunningProgram> running;
    HWND frame = nullptr;
    HWND list = nullptr;
};

std::vector<std::wstring> Names(int count, const wchar_t* stem = L"file")
{
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"%ls%04d.txt", stem, i);
        names.push_back(name);
    }
    return names;
}

TEST_F(ReportOutputTest, SaveAsTextWritesTheListAndAFullDiskShowsTheError)
{
    BackUpOriginals(Names(6));
    Start();
    const std::wstring file = base + L"saved.txt";
    PostMessageA(frame, WM_COMMAND, kSaveAs, 0);
    ASSERT_TRUE(AnswerSaveDialog(running->ProcessId(), file));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(file) && ReadFileBytes(file).find("Total size") != std::string::npos; }, 30000));
    EXPECT_EQ(ReadFileBytes(file), ExpectedExport(Caption()));
    EXPECT_TRUE(MessageBoxTexts(running->ProcessId()).empty());

    if (!SmallDriveIsLimited())
        GTEST_SKIP() << "F: is not a small drive of its own in this session";
    const std::wstring small = FreshFolder(L'F');
    const std::wstring filler = small + L"filler.bin";
    HANDLE fill = CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::vector<char> block(1 << 20, 'x');
    for (size_t size = block.size(); size >= 16; size /= 2) {
        DWORD written = 0;
        while (WriteFile(fill, block.data(), static_cast<DWORD>(size), &written, nullptr) && written == size) {
        }
    }
    CloseHandle(fill);
    const std::wstring full = small + L"full.txt";
    PostMessageA(frame, WM_COMMAND, kSaveAs, 0);
    ASSERT_TRUE(AnswerSaveDialog(running->ProcessId(), full));
    HWND box = running->WaitForMessageBox(L"Unable to write the file\n\n" + full, 30000);
    EXPECT_NE(box, nullptr) << "error box 5017 with the chosen path";
    if (box)
        PressOk(box);
    DeleteFileW(filler.c_str());
}

TEST_F(ReportOutputTest, TheTitleTipShowsAShortenedCellInFull)
{
    BackUpOriginals(Names(3, L"a file with quite a long name "));
    Start();
    // The list gets the focus from a click on its first row's state cell.
    const RECT row = RemoteItemRect(list, 0, LVM_GETITEMRECT, 0);
    ASSERT_GT(row.bottom, row.top);
    POINT onState = {row.right - 20, (row.top + row.bottom) / 2};
    ClientToScreen(list, &onState);
    SetCursorPos(onState.x, onState.y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    Sleep(300);

    // Every report view (the hidden store views too) has a tip window; the shown one, or none.
    int tips = 0;
    auto tipWindow = [&]() -> HWND {
        HWND shown = nullptr;
        tips = 0;
        for (HWND window : ProcessWindows(running->ProcessId())) {
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (wcscmp(className, L"TessaromTitleTip") != 0)
                continue;
            ++tips;
            if (IsWindowVisible(window))
                shown = window;
        }
        return shown;
    };
    tipWindow();
    ASSERT_GE(tips, 1) << "the views have their tip windows";
    const int column0 = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    auto pointAtName = [&](int dx) {
        POINT p = {row.left + column0 + dx, (row.top + row.bottom) / 2};
        ClientToScreen(list, &p);
        return p;
    };

    // A cell drawn whole never shows a tip.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, 900);
    UpdateWindow(list);
    Sleep(200);
    POINT p = pointAtName(30);
    SetCursorPos(p.x, p.y);
    Sleep(800);
    EXPECT_FALSE(IsWindowVisible(tipWindow())) << "no tip over an unshortened cell";

    // Narrowed, the cell is drawn shortened; resting on it shows the tip after 300 ms.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, 120);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Sleep(300);
    p = pointAtName(40);
    SetCursorPos(p.x - 1, p.y);
    SetCursorPos(p.x, p.y);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(tipWindow()) != FALSE; }, 5000)) << "the tip appears";
    RECT tip = {};
    GetWindowRect(tipWindow(), &tip);
    POINT cellLeft = {row.left + column0, row.top};
    ClientToScreen(list, &cellLeft);
    EXPECT_LE(tip.left, cellLeft.x) << "over the cell";
    EXPECT_LE(tip.top, cellLeft.y + (row.bottom - row.top));
    EXPECT_GE(tip.bottom, cellLeft.y);
    EXPECT_GT(tip.right - tip.left, 120) << "wider than the cell: the whole path";
    wchar_t shot[MAX_PATH];
    if (GetEnvironmentVariableW(L"TESSAROM_SHOT_PAUSE", shot, MAX_PATH))
        Sleep(5000);  // time for a screenshot of the tip

    // A key press hides it.
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tipWindow()); }, 5000)) << "hidden by a key";

    // Shown again, leaving the cell hides it.
    SetCursorPos(p.x + 1, p.y);
    SetCursorPos(p.x, p.y);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(tipWindow()) != FALSE; }, 5000));
    // Below the rows: out of the cell and over no other cell that could arm a tip of its own.
    POINT away = {row.left + column0 + 40, row.bottom + 8 * (row.bottom - row.top)};
    ClientToScreen(list, &away);
    SetCursorPos(away.x, away.y);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(tipWindow()); }, 5000)) << "hidden when leaving the cell";
    Sleep(600);
    EXPECT_FALSE(IsWindowVisible(tipWindow())) << "and it stays hidden";
}

struct PrintCase {
    const char* name;
    int extraRows;  // rows = rows per page + extra; -1000: none
    std::vector<std::string> footers;
};

class PrintedReport : public ReportOutputTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintedReport, PagesHoldCaptionTitlesRowsAndFooter)
{
    const PrintCase c = GetParam();
    const int rpp = RowsPerPage();
    ASSERT_GT(rpp, 0) << "the session's printer";
    const int count = c.extraRows == -1000 ? 0 : rpp + c.extraRows;
    std::vector<std::wstring> names = Names(count > 0 ? count - 1 : 1);
    if (count > 0) {
        // One file deep below folders with long names: printed shortened at its start.
        std::wstring folder;
        for (int i = 0; i < 3; ++i)
            folder += L"zz folder with a long name " + std::to_wstring(i) + L"\\";
        names.push_back(folder + L"the end of a long path.txt");
    }
    BackUpOriginals(names);
    // No rows: the activity list, empty after the start (the storage has files, so no greeting).
    if (count == 0)
        originals.clear();
    Start(count == 0 ? kCurrentActivity : kWholeTree);
    const std::wstring output = base + L"printed.ps";
    const auto pages = Print(output);
    ASSERT_EQ(pages.size(), c.footers.size());
    const std::string caption = Caption();
    size_t next = 0;
    bool longPathSeen = false;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto lines = pages[p].Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(pages[p].JoinedLines().front(), caption);
        EXPECT_EQ(pages[p].JoinedLines()[1], "File name|Last backup time|Rev|Size|State");
        EXPECT_EQ(pages[p].JoinedLines().back(), c.footers[p]);
        for (size_t l = 2; l + 1 < lines.size(); ++l, ++next) {
            ASSERT_LT(next, originals.size());
            const std::string path = Narrow(originals[next].path);
            EXPECT_TRUE(ShowsPath(lines[l], path)) << "row " << next;
            if (path.find("zz folder") != std::string::npos) {
                EXPECT_EQ(lines[l][0], "...") << "the long path is shortened at its start";
                longPathSeen = true;
            }
        }
    }
    EXPECT_EQ(next, originals.size()) << "every row once, in the list's order";
    EXPECT_EQ(longPathSeen, count > 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, PrintedReport,
                         ::testing::Values(PrintCase{"NoRows", -1000, {"Page 1 of 1"}},
                                           PrintCase{"OnePageFull", 0, {"Page 1 of 1"}},
                                           PrintCase{"OneMore", 1, {"Page 1 of 2", "Page 2 of 2"}}),
                         [](const ::testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST_F(ReportOutputTest, PrintingTwoPagesOfFiveCountsTheDocument)
{
    const int rpp = RowsPerPage();
    ASSERT_GT(rpp, 0);
    BackUpOriginals(Names(5 * rpp));
    Start();
    const auto pages = Print(base + L"range.ps", 2, 3);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].JoinedLines().back(), "Page 2 of 5");
    EXPECT_EQ(pages[1].JoinedLines().back(), "Page 3 of 5");
    EXPECT_TRUE(ShowsPath(pages[0].Lines()[2], Narrow(originals[rpp].path))) << "page 2 begins after page 1's rows";
}

TEST_F(ReportOutputTest, PrintSetupKeepsTheChosenSettingsForPrinting)
{
    const int portrait = RowsPerPage(false);
    const int landscape = RowsPerPage(true);
    ASSERT_GT(portrait, landscape) << "a landscape page holds fewer rows";
    BackUpOriginals(Names(portrait));
    Start();
    // Print Setup: landscape, OK.
    PostMessageA(frame, WM_COMMAND, kPrintSetup, 0);
    HWND setup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (setup = FindDialogWith(running->ProcessId(), rad2)) != nullptr; }, 30000))
        << "the print setup dialog";
    SendMessageW(GetDlgItem(setup, rad2), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(setup, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(setup) || !IsWindowVisible(setup); }, 30000));
    // The next job uses it: a portrait page's rows take two landscape pages.
    const auto pages = Print(base + L"landscape.ps");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].JoinedLines().back(), "Page 1 of 2");
    EXPECT_EQ(pages[0].Lines().size(), static_cast<size_t>(landscape + 3)) << "caption, titles, rows, footer";
}

TEST_F(ReportOutputTest, WithoutAPrinterPrintLeavesTheProgramRunning)
{
    BackUpOriginals(Names(2));
    // The session's printer goes for this test and comes back after it.
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<char*>(kPrinter), &printer, &access));
    ASSERT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    struct Restore {
        ~Restore()
        {
            PRINTER_INFO_2A info = {};
            info.pPrinterName = const_cast<char*>(kPrinter);
            info.pPortName = const_cast<char*>("FILE:");
            info.pDriverName = const_cast<char*>(kPrinter);
            info.pPrintProcessor = const_cast<char*>("WinPrint");
            info.pDatatype = const_cast<char*>("RAW");
            HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
            EXPECT_TRUE(added) << "the session's printer is back";
            if (added)
                ClosePrinter(added);
            SetDefaultPrinterA(kPrinter);
        }
    } restore;
    Start();
    PostMessageA(frame, WM_COMMAND, kPrint, 0);
    // Whatever the system shows instead of a printer choice is answered; the program stays.
    for (int i = 0; i < 20; ++i) {
        Sleep(250);
        for (HWND window : ProcessWindows(running->ProcessId())) {
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
                if (GetDlgItem(window, IDCANCEL))
                    SendMessageW(GetDlgItem(window, IDCANCEL), BM_CLICK, 0, 0);
                else
                    SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
            }
        }
    }
    EXPECT_TRUE(running->Running());
    EXPECT_NE(running->WaitForInstanceWindow(10000), nullptr) << "the program still answers";
}

}  // namespace
