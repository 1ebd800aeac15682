// The report rows' painter with real device contexts, DIB sections and fonts: the ellipsis
// fitting against measured text extents, the truncation marks that follow the column widths,
// the exception colours on screen and on paper, the bold font of waiting files, rows without a
// record, and the marks written while another thread changes the record's other flags.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ReportLookup.h"
#include "ReportPainter.h"
#include "ReportTexts.h"
#include "FrameRigReport.h"

using namespace framerig;

namespace {

int Extent(HDC dc, const std::wstring& text)
{
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

class Painter : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSharedImagesAndTitles(GetModuleHandleW(nullptr));
        normal = MakeTestFont(14, FW_NORMAL);
        bold = MakeTestFont(14, FW_BOLD);
    }
    void TearDown() override
    {
        image.Release();
        DeleteObject(normal);
        DeleteObject(bold);
    }
    // The row drawn on paper into the picture at (0, 0) with these column widths.
    void Print(Picture& picture, BackupRecord* record, HWND list, const int* widths, UINT state = 0,
               bool namesOnly = false)
    {
        PrintCells cells;
        cells.iconWidth = 16;
        cells.iconHeight = 16;
        cells.columnWidths = widths;
        DRAWITEMSTRUCT request = {};
        request.CtlType = ODT_LISTVIEW;
        request.itemState = state;
        request.hwndItem = list;
        request.hDC = picture.dc();
        request.rcItem = {0, 0, picture.width(), 20};
        request.itemData = reinterpret_cast<ULONG_PTR>(record);
        DrawItemRow(request, list, normal, bold, nullptr, namesOnly, &cells);
    }
    // Row 0 of the list drawn as the list's owner-draw request would ask, into the picture.
    void Screen(Picture& picture, ReportList& rows, BackupRecord* record, UINT state)
    {
        DRAWITEMSTRUCT request = {};
        request.CtlType = ODT_LISTVIEW;
        request.itemID = 0;
        request.itemAction = ODA_DRAWENTIRE;
        request.itemState = state;
        request.hwndItem = rows.list();
        request.hDC = picture.dc();
        request.rcItem = rows.RowBounds(0);
        request.itemData = reinterpret_cast<ULONG_PTR>(record);
        DrawItemRow(request, rows.list(), normal, bold, &image, false, nullptr);
    }
    HFONT normal = nullptr;
    HFONT bold = nullptr;
    RowImage image;
};

// ---- FitTextWithEllipsis ----

struct FitCase {
    const char* name;
    int widthMinusFull;   // width = full text width + this (unless belowDots)
    bool belowDots;       // width = width of "..." - 1
    bool trimLeft;
    bool failMeasure;     // no device context
};

class Fitting : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fitting, ShowsTheLongestPartThatFitsBesideTheDots)
{
    const FitCase c = GetParam();
    Picture picture(10, 10);
    HFONT font = MakeTestFont(14, FW_NORMAL);
    HGDIOBJ old = SelectObject(picture.dc(), font);
    const std::wstring text = L"W:\\Work\\Reports\\quarterly-summary.txt";
    const int full = Extent(picture.dc(), text);
    const int dots = Extent(picture.dc(), L"...");
    const int width = c.belowDots ? dots - 1 : full + c.widthMinusFull;
    const int count = static_cast<int>(text.size());

    FittedText fitted;
    fitted.textHeight = 23;
    const int shown = FitTextWithEllipsis(c.failMeasure ? nullptr : picture.dc(), width, text.c_str(), count,
                                          c.trimLeft, fitted);
    if (c.failMeasure) {
        EXPECT_EQ(shown, count) << "drawn whole";
        EXPECT_TRUE(fitted.shortened) << "counted as shortened";
        EXPECT_EQ(fitted.textHeight, 23) << "the given height";
        EXPECT_EQ(fitted.shownWidth, width);
    } else if (width >= full) {
        EXPECT_EQ(shown, count);
        EXPECT_FALSE(fitted.shortened);
        EXPECT_EQ(fitted.shownWidth, full);
        EXPECT_EQ(fitted.ellipsisWidth, 0);
    } else if (width <= dots) {
        EXPECT_EQ(shown, 0);
        EXPECT_TRUE(fitted.shortened);
        EXPECT_EQ(fitted.shownWidth, 0);
    } else {
        ASSERT_GT(shown, 0);
        ASSERT_LT(shown, count);
        EXPECT_TRUE(fitted.shortened);
        EXPECT_EQ(fitted.ellipsisWidth, dots);
        auto part = [&](int n) { return c.trimLeft ? text.substr(text.size() - n) : text.substr(0, n); };
        EXPECT_LE(Extent(picture.dc(), part(shown)) + dots, width) << "the shown part fits";
        EXPECT_GT(Extent(picture.dc(), part(shown + 1)) + dots, width) << "one more does not";
        EXPECT_EQ(fitted.shownWidth, Extent(picture.dc(), part(shown)));
    }
    if (!c.failMeasure) {
        SIZE size = {};
        GetTextExtentPoint32W(picture.dc(), text.c_str(), count, &size);
        EXPECT_EQ(fitted.textHeight, size.cy) << "the measured height";
    }
    SelectObject(picture.dc(), old);
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Cases, Fitting,
                         ::testing::Values(FitCase{"Fits", 0, false, false, false},
                                           FitCase{"TooWideTrimRight", -1, false, false, false},
                                           FitCase{"MuchTooWideTrimRight", -150, false, false, false},
                                           FitCase{"TooWideTrimLeft", -1, false, true, false},
                                           FitCase{"MuchTooWideTrimLeft", -150, false, true, false},
                                           FitCase{"BelowTheDots", 0, true, false, false},
                                           FitCase{"FailedMeasurement", -100, false, false, true}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// ---- truncation marks ----

TEST_F(Painter, TheMarksFollowTheColumnWidths)
{
    const int listWidths[7] = {20, 300, 300, 40, 60, 20, 300};
    ReportList rows(listWidths);
    Record r = MakeRecord(L"W:\\Projects\\Alpha\\Long folder name\\deliverable-final-version.docx", 0);
    rows.Add(r.get());
    Picture picture(900, 20);

    int wide[7] = {20, 600, 300, 40, 60, 20, 300};
    Print(picture, r.get(), rows.list(), wide);
    EXPECT_EQ(r.get()->flags & (RF_NAME_TRUNCATED | RF_DATE_TRUNCATED | RF_STATE_TRUNCATED), 0);

    const struct {
        int column;
        uint16_t mark;
    } cells[] = {{1, RF_NAME_TRUNCATED}, {2, RF_DATE_TRUNCATED}, {6, RF_STATE_TRUNCATED}};
    for (const auto& cell : cells) {
        int narrow[7] = {20, 600, 300, 40, 60, 20, 300};
        narrow[cell.column] = 30;
        Print(picture, r.get(), rows.list(), narrow);
        EXPECT_EQ(r.get()->flags & 0xE000, cell.mark) << "column " << cell.column << " alone is shortened";
    }
    Print(picture, r.get(), rows.list(), wide);
    EXPECT_EQ(r.get()->flags & 0xE000, 0) << "drawn whole again";

    // On screen the list's own column widths count.
    rows.SetWidth(1, 40);
    Picture screen(900, 200);
    Screen(screen, rows, r.get(), 0);
    EXPECT_EQ(r.get()->flags & 0xE000, RF_NAME_TRUNCATED);
    rows.SetWidth(1, 700);
    Screen(screen, rows, r.get(), 0);
    EXPECT_EQ(r.get()->flags & 0xE000, 0);
    EXPECT_EQ(r.get()->flags & 0x1FFF, 0) << "no other flag changed";
}

// ---- colours ----

struct ColourCase {
    const char* name;
    uint16_t flags;
    bool print;
    bool selected;
    bool focused;
    COLORREF expected;
};

class RowColours : public Painter, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(RowColours, ExceptionsOverrideTheTextColour)
{
    const ColourCase c = GetParam();
    const int widths[7] = {20, 400, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    Record r = MakeRecord(L"W:\\Docs\\colour.txt", c.flags);
    rows.Add(r.get());
    if (c.focused) {
        SetForegroundWindow(rows.window());
        SetFocus(rows.list());
        ASSERT_EQ(GetFocus(), rows.list());
    }
    Picture picture(900, 200);
    picture.Fill(RGB(255, 255, 255));
    RECT name = {21, 0, 400, 20};
    COLORREF background = RGB(255, 255, 255);
    if (c.print) {
        Print(picture, r.get(), rows.list(), widths, c.selected ? ODS_SELECTED : 0);
    } else {
        Screen(picture, rows, r.get(), c.selected ? ODS_SELECTED : 0);
        const RECT bounds = rows.RowBounds(0);
        name = {bounds.left + 21, bounds.top, bounds.left + 400, bounds.bottom};
        background = GetSysColor(c.selected && c.focused ? COLOR_HIGHLIGHT : (c.selected ? COLOR_BTNFACE : COLOR_WINDOW));
    }
    const std::vector<COLORREF> ink = picture.ColoursOtherThan(name, background);
    ASSERT_EQ(ink.size(), 1u) << "one text colour over the background";
    EXPECT_EQ(ink[0], c.expected) << "got " << std::hex << ink[0];
}

const COLORREF kWindowText = GetSysColor(COLOR_WINDOWTEXT);

INSTANTIATE_TEST_SUITE_P(
    Cases, RowColours,
    ::testing::Values(ColourCase{"CorruptedOnPaper", RF_CORRUPTED, true, false, false, RGB(128, 0, 0)},
                      ColourCase{"CorruptedSelectedOnPaper", RF_CORRUPTED, true, true, false, RGB(128, 0, 0)},
                      ColourCase{"DeletedOnPaper", RF_ORIGINAL_DELETED | RF_BACKED_UP, true, false, false, RGB(128, 0, 128)},
                      ColourCase{"MismatchOnPaper", RF_NOT_MATCHING | RF_BACKED_UP, true, false, false, RGB(0, 128, 128)},
                      ColourCase{"CorruptedBeforeDeleted", RF_CORRUPTED | RF_ORIGINAL_DELETED, true, false, false, RGB(128, 0, 0)},
                      ColourCase{"PlainOnPaper", RF_BACKED_UP, true, true, false, kWindowText},
                      ColourCase{"CorruptedOnScreen", RF_CORRUPTED, false, false, false, RGB(128, 0, 0)},
                      ColourCase{"CorruptedSelectedUnfocused", RF_CORRUPTED, false, true, false, RGB(128, 0, 0)},
                      ColourCase{"CorruptedSelectedFocused", RF_CORRUPTED, false, true, true, RGB(255, 0, 0)},
                      ColourCase{"DeletedSelectedFocused", RF_ORIGINAL_DELETED, false, true, true, RGB(255, 0, 255)},
                      ColourCase{"MismatchSelectedFocused", RF_NOT_MATCHING, false, true, true, RGB(0, 255, 255)}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST_F(Painter, FilesThatWaitForABackupAreBold)
{
    const int widths[7] = {20, 400, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    Record pending = MakeRecord(L"W:\\Docs\\weight.txt", RF_CORRUPTED);
    Record done = MakeRecord(L"W:\\Docs\\weight.txt", RF_CORRUPTED | RF_BACKED_UP);
    const RECT name = {21, 0, 400, 20};
    Picture a(900, 20), b(900, 20);
    a.Fill(RGB(255, 255, 255));
    b.Fill(RGB(255, 255, 255));
    Print(a, pending.get(), rows.list(), widths);
    Print(b, done.get(), rows.list(), widths);
    const int boldInk = a.Count(name, RGB(128, 0, 0));
    const int normalInk = b.Count(name, RGB(128, 0, 0));
    EXPECT_GT(normalInk, 0);
    EXPECT_GT(boldInk, normalInk) << "the pending row is drawn with the bold font (red either way)";
}

TEST_F(Painter, ARowWithoutARecordDrawsNothing)
{
    const int widths[7] = {20, 400, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    rows.Add(nullptr);
    Picture picture(900, 200);
    picture.Fill(RGB(1, 2, 3));
    Screen(picture, rows, nullptr, ODS_SELECTED | ODS_FOCUS);
    Print(picture, nullptr, rows.list(), widths);
    EXPECT_EQ(picture.CountOther({0, 0, 900, 200}, RGB(1, 2, 3)), 0);
}

TEST_F(Painter, AShortenedPathKeepsItsEndAndANameItsBeginning)
{
    // Read back through the marks and the pixels: the path's end is drawn at the cell's right
    // part, a name's beginning at its left.
    const int widths[7] = {20, 120, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    Record r = MakeRecord(L"W:\\A rather long folder\\and another one\\file name that is long.txt");
    Picture path(900, 20), name(900, 20);
    path.Fill(RGB(255, 255, 255));
    name.Fill(RGB(255, 255, 255));
    Print(path, r.get(), rows.list(), widths, 0, false);
    EXPECT_TRUE(r.get()->flags & RF_NAME_TRUNCATED);
    Print(name, r.get(), rows.list(), widths, 0, true);
    EXPECT_TRUE(r.get()->flags & RF_NAME_TRUNCATED);

    // The same texts drawn by hand where the painter must have put them.
    HGDIOBJ old = SelectObject(path.dc(), normal);
    const int dots = Extent(path.dc(), L"...");
    SelectObject(path.dc(), old);
    Picture expected(900, 20);
    expected.Fill(RGB(255, 255, 255));
    SetBkMode(expected.dc(), TRANSPARENT);
    SetTextColor(expected.dc(), GetSysColor(COLOR_WINDOWTEXT));
    SelectObject(expected.dc(), normal);
    FittedText fitted;
    const std::wstring full(r.get()->path, r.get()->length);
    const int kept = FitTextWithEllipsis(expected.dc(), 120, full.c_str(), static_cast<int>(full.size()), true, fitted);
    ASSERT_GT(kept, 0);
    const int y = (20 - fitted.textHeight) / 2;
    HRGN clip = CreateRectRgn(20, 0, 140, 20);
    SelectClipRgn(expected.dc(), clip);
    TextOutW(expected.dc(), 20, y, L"...", 3);
    TextOutW(expected.dc(), 20 + dots, y, full.c_str() + full.size() - kept, kept);
    SelectClipRgn(expected.dc(), nullptr);
    DeleteObject(clip);
    for (int x = 20; x < 140; ++x)
        for (int yy = 0; yy < 20; ++yy)
            ASSERT_EQ(path.At(x, yy), expected.At(x, yy)) << "at " << x << "," << yy;
    // The name version starts with the name's first letters at the cell's left edge.
    EXPECT_NE(name.CountOther({20, 0, 30, 20}, RGB(255, 255, 255)), 0);
}

// ---- the painter against the engine's worker ----

TEST_F(Painter, TheMarksNeverPutBackTheWorkersFlags)
{
    const int widths[7] = {20, 400, 200, 40, 60, 20, 150};
    ReportList rows(widths);
    Record r = MakeRecord(L"W:\\Docs\\shared record with a long name.txt", 0);
    BackupRecord* record = r.get();
    auto* word = reinterpret_cast<volatile uint16_t*>(reinterpret_cast<BYTE*>(record) + offsetof(BackupRecord, flags));
    const uint16_t workerBits = RF_BACKED_UP | RF_FREE | RF_LOGGED;
    std::atomic<bool> stop{false};
    std::atomic<int> lost{0};
    std::atomic<uint16_t> last{0};
    std::thread worker([&] {
        // The worker writes its own flags as its code does (plain read-modify-write of the word)
        // and checks that they stay as it left them until its next write.
        uint16_t state = 0;
        for (unsigned i = 0; !stop; ++i) {
            if ((*word & workerBits) != state)
                ++lost;
            state = static_cast<uint16_t>((i * 0x9E37u >> 4) & workerBits);
            *word = static_cast<uint16_t>((*word & ~workerBits) | state);
            last = state;
        }
        if ((*word & workerBits) != state)
            ++lost;
    });
    Picture picture(900, 20);
    int narrow[7] = {20, 40, 30, 40, 60, 20, 20};
    for (int i = 0; i < 3000; ++i)
        Print(picture, record, rows.list(), (i & 1) ? widths : narrow);
    stop = true;
    worker.join();
    EXPECT_EQ(lost.load(), 0) << "a worker's flag was written back by the painter";
    EXPECT_EQ(*word & workerBits, last.load());
}

}  // namespace

// ---- the report view paints through the painter ----

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "ItemRoutines.h"
#include "ReportRowImage.h"

namespace {

struct ShownRow {
    const wchar_t* path;
    uint16_t flags;
    bool selected;
};

// Draws a view's rows on the screen and reads the colours back from the window.
class ViewPainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSharedImagesAndTitles(GetModuleHandleW(nullptr));
        parent = std::make_unique<CWnd>();
        ASSERT_TRUE(parent->CreateEx(0, nullptr, "Report rows", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 300,
                                     nullptr, nullptr));
        document = new CActiveDoc;
        document->m_bAutoDelete = FALSE;
        view = static_cast<CActiveView*>(CActiveView::NewView());
        CCreateContext context;
        context.m_pCurrentDoc = document;
        const RECT r = {0, 0, 880, 260};
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, parent.get(), 1, &context));
        document->SetPathName("Exceptions", FALSE);
        for (int column = 0; column < 7; ++column)
            SendMessageA(view->m_hWnd, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(column == 1 ? 330 : (column == 2 ? 190 : 90), 0));
    }
    void TearDown() override
    {
        parent.reset();
        delete document;
    }
    void Show(const std::vector<ShownRow>& shown)
    {
        for (const ShownRow& s : shown)
            records.push_back(MakeRecord(s.path, s.flags, 2, 40));
        for (auto& r : records)
            view->AddItem(r.get(), nullptr);
        for (size_t i = 0; i < shown.size(); ++i) {
            const int row = view->RowOf(records[i].get());
            LVITEMA state = {};
            state.stateMask = LVIS_SELECTED;
            state.state = shown[i].selected ? LVIS_SELECTED : 0;
            SendMessageA(view->m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        }
        RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // The colours of a row's name cell on the screen.
    std::vector<COLORREF> NameColours(const BackupRecord* record)
    {
        const int row = view->RowOf(record);
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        SendMessageA(view->m_hWnd, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        const int width = static_cast<int>(SendMessageA(view->m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0));
        HDC dc = GetDC(view->m_hWnd);
        std::vector<COLORREF> colours;
        for (int y = bounds.top + 1; y < bounds.bottom - 1; ++y)
            for (int x = bounds.left + width + 4; x < bounds.left + width + 200; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                if (std::find(colours.begin(), colours.end(), c) == colours.end())
                    colours.push_back(c);
            }
        ReleaseDC(view->m_hWnd, dc);
        return colours;
    }
    void PauseForAScreenshot()
    {
        wchar_t pause[8];
        if (!GetEnvironmentVariableW(L"TESSAROM_SHOT_PAUSE", pause, 8))
            return;
        const DWORD end = GetTickCount() + 4000;
        MSG msg;
        while (GetTickCount() < end) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(20);
        }
    }
    std::unique_ptr<CWnd> parent;
    CActiveDoc* document = nullptr;
    CActiveView* view = nullptr;
    std::vector<Record> records;
};

bool Has(const std::vector<COLORREF>& colours, COLORREF c)
{
    return std::find(colours.begin(), colours.end(), c) != colours.end();
}

// The pixels of a 16 x 16 square of a window's client area.
std::vector<COLORREF> ScreenSquare(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    std::vector<COLORREF> pixels;
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx)
            pixels.push_back(GetPixel(dc, x + dx, y + dy));
    ReleaseDC(window, dc);
    return pixels;
}

// An image of a list drawn as a row's icon cell draws it: on the window colour, transparent.
std::vector<COLORREF> DrawnIcon(HIMAGELIST images, int index)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT square = {0, 0, 16, 16};
    FillRect(dc, &square, GetSysColorBrush(COLOR_WINDOW));
    ImageList_Draw(images, index, dc, 0, 0, ILD_TRANSPARENT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

TEST_F(ViewPainting, ARowsIconIsLookedUpWhenTheRowIsFirstDrawn)
{
    // Away from the corner where the system tray's window sits.
    SetWindowPos(parent->m_hWnd, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"PaintedIcons";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\Sub").c_str(), nullptr);
    HANDLE file = CreateFileW((folder + L"\\notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    records.reserve(2);
    records.push_back(MakeRecord(folder + L"\\Sub", RF_DIRECTORY, 0, 0));
    records.push_back(MakeRecord(folder + L"\\notes.txt", 0, 0, 1));
    for (auto& r : records)
        view->AddItem(r.get(), nullptr);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(StoredRowImage(view, row), I_IMAGECALLBACK) << "row " << row << ": nothing looked up before drawing";

    RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int width = static_cast<int>(SendMessageA(view->m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0));
    for (int row = 0; row < 2; ++row) {
        const BackupRecord* record = records[row].get();
        ASSERT_EQ(view->RowOf(record), row);
        const ShellIcon icon = GetItemIcon(nullptr, record, true, false);
        ASSERT_NE(icon.imageList, nullptr) << "row " << row << ": the shell knows the path";
        EXPECT_EQ(StoredRowImage(view, row), icon.iconIndex) << "row " << row << " keeps the icon it was drawn with";
        EXPECT_EQ(ListView_GetImageList(view->m_hWnd, LVSIL_SMALL), icon.imageList);
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        SendMessageA(view->m_hWnd, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
        const int x = bounds.left + (width - 16) / 2;
        const int y = bounds.top + (bounds.bottom - bounds.top - 16) / 2;
        EXPECT_EQ(ScreenSquare(view->m_hWnd, x, y), DrawnIcon(icon.imageList, icon.iconIndex))
            << "row " << row << " shows its icon";
    }
    EXPECT_NE(StoredRowImage(view, 0), StoredRowImage(view, 1)) << "a folder and a text file have icons of their own";
    PauseForAScreenshot();
}

TEST_F(ViewPainting, ExceptionRowsInTheirColoursSelectedAndNot)
{
    records.reserve(8);
    Show({{L"W:\\Docs\\a corrupted file.doc", RF_CORRUPTED | RF_BACKED_UP, false},
          {L"W:\\Docs\\b corrupted and selected.doc", RF_CORRUPTED | RF_BACKED_UP, true},
          {L"W:\\Docs\\c original deleted.xls", RF_ORIGINAL_DELETED | RF_BACKED_UP, false},
          {L"W:\\Docs\\d deleted and selected.xls", RF_ORIGINAL_DELETED | RF_BACKED_UP, true},
          {L"W:\\Docs\\e does not match.txt", RF_NOT_MATCHING | RF_BACKED_UP, false},
          {L"W:\\Docs\\f mismatch and selected.txt", RF_NOT_MATCHING | RF_BACKED_UP, true},
          {L"W:\\Docs\\g waiting for a backup.txt", 0, false},
          {L"W:\\Docs\\h a path long enough to be shown shortened in its narrow cell.txt", RF_BACKED_UP, false}});
    // Without the focus a selected row keeps the dim colours on the button face.
    SetFocus(parent->m_hWnd);
    RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(Has(NameColours(records[0].get()), RGB(128, 0, 0)));
    EXPECT_TRUE(Has(NameColours(records[1].get()), RGB(128, 0, 0)));
    EXPECT_TRUE(Has(NameColours(records[1].get()), GetSysColor(COLOR_BTNFACE)));
    EXPECT_TRUE(Has(NameColours(records[2].get()), RGB(128, 0, 128)));
    EXPECT_TRUE(Has(NameColours(records[4].get()), RGB(0, 128, 128)));
    EXPECT_TRUE(records[7].get()->flags & RF_NAME_TRUNCATED);
    PauseForAScreenshot();

    // With the focus the selected rows are bright on the highlight colour.
    SetForegroundWindow(parent->m_hWnd);
    SetFocus(view->m_hWnd);
    ASSERT_EQ(GetFocus(), view->m_hWnd);
    RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(Has(NameColours(records[1].get()), RGB(255, 0, 0)));
    EXPECT_TRUE(Has(NameColours(records[1].get()), GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_TRUE(Has(NameColours(records[3].get()), RGB(255, 0, 255)));
    EXPECT_TRUE(Has(NameColours(records[5].get()), RGB(0, 255, 255)));
    EXPECT_TRUE(Has(NameColours(records[0].get()), RGB(128, 0, 0))) << "unselected rows stay dim";
    PauseForAScreenshot();
}

}  // namespace
