// Property sheets in wizard mode on a three-page test wizard, driven from a second thread by
// PSM_PRESSBUTTON as a user's clicks would: the page handlers in order, jumps and refusals of
// Back and Next, the pages that keep themselves, Finish and Cancel with the modal result,
// Cancel for every created page, the system menu, the DM_SETDEFID filter, the button states and
// the Help button and F1. Also the smaller controls: tree view, image list, progress bar, and the
// wait that keeps handling sent messages.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FrameworkTestKit.h"
#include "WinFrameTestIds.h"

namespace {

// Ids of the wizard's own buttons.
constexpr int SHEET_BACK_BUTTON = 0x3023;
constexpr int SHEET_NEXT_BUTTON = 0x3024;
constexpr int SHEET_FINISH_BUTTON = 0x3025;

class TestPage : public CPropertyPage {
public:
    TestPage(UINT templateId, int number, std::vector<std::string>& log)
        : CPropertyPage(templateId, 500 + static_cast<UINT>(number)), m_number(number), m_log(log)
    {
    }
    LRESULT nextResult = 0;
    LRESULT backResult = 0;
    bool keepOnLeave = false;
    BOOL finishAllowed = TRUE;
    DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT;
    std::string text;

    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_TEST_PAGE_EDIT, text); }
    BOOL OnInitDialog() override
    {
        Note("init");
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        Note("set");
        SetWizardButtons(buttons);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        Note("kill");
        return !keepOnLeave && CPropertyPage::OnKillActive();
    }
    LRESULT OnWizardNext() override
    {
        Note("next");
        return nextResult;
    }
    LRESULT OnWizardBack() override
    {
        Note("back");
        return backResult;
    }
    BOOL OnWizardFinish() override
    {
        Note("finish");
        return finishAllowed;
    }
    void OnCancel() override { Note("cancel"); }

private:
    void Note(const char* what) { m_log.push_back(std::string(what) + " " + std::to_string(m_number)); }
    int m_number;
    std::vector<std::string>& m_log;
};

class TestSheet : public CPropertySheet {
public:
    TestSheet()
        : CPropertySheet(IDS_TEST_SHEET_CAPTION, nullptr, PSH_WIZARD | PSH_HASHELP),
          first(IDD_TEST_PAGE_FIRST, 1, log), second(IDD_TEST_PAGE_SECOND, 2, log), third(IDD_TEST_PAGE_THIRD, 3, log)
    {
        first.buttons = PSWIZB_NEXT;
        third.buttons = PSWIZB_BACK | PSWIZB_FINISH;
        AddPage(&first);
        AddPage(&second);
        AddPage(&third);
    }
    std::vector<std::string> log;
    TestPage first, second, third;
};

// Waits (up to 5 s) for a condition tested on the driver's thread.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        Sleep(10);
    }
    return condition();
}

// What the driver thread sees of the running sheet.
struct SheetDriver {
    HWND sheet = nullptr;

    bool Find()
    {
        return WaitFor([&] {
            sheet = FindWindowA(nullptr, "Test wizard");
            return sheet && IsWindowVisible(sheet);
        });
    }
    void Press(int button)
    {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0, SMTO_NORMAL, 5000, &result);
    }
    HWND Page() const { return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }
    int PageIndex() const
    {
        return static_cast<int>(SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(Page()), 0));
    }
    bool Enabled(int buttonId) const
    {
        HWND button = GetDlgItem(sheet, buttonId);
        return button && IsWindowEnabled(button) && IsWindowVisible(button);
    }
};

// Runs the sheet modally while `drive` works on it from a second thread.
INT_PTR RunDriven(TestSheet& sheet, const std::function<void(SheetDriver&)>& drive)
{
    std::atomic<bool> found{false};
    std::thread driver([&] {
        SheetDriver d;
        if (d.Find()) {
            found = true;
            drive(d);
        }
        // A sheet the drive left open is cancelled.
        if (d.sheet && !WaitFor([&] { return !IsWindow(d.sheet); }))
            PostMessageA(d.sheet, WM_COMMAND, IDCANCEL, 0);
    });
    const INT_PTR result = sheet.DoModal();
    driver.join();
    EXPECT_TRUE(found) << "the sheet never showed";
    return result;
}

std::vector<std::string> Events(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}

TEST(PropertySheetTest, NextNextFinishRunsEachHandlerInOrderAndEndsWithFinish)
{
    TestSheet sheet;
    bool backOnFirst = true, nextOnFirst = false, finishOnLast = false;
    int afterFirst = -1, afterSecond = -1;
    const INT_PTR result = RunDriven(sheet, [&](SheetDriver& d) {
        WaitFor([&] { return !d.Enabled(SHEET_BACK_BUTTON); });
        nextOnFirst = d.Enabled(SHEET_NEXT_BUTTON);
        backOnFirst = d.Enabled(SHEET_BACK_BUTTON);
        SetWindowTextA(GetDlgItem(d.Page(), IDC_TEST_PAGE_EDIT), "typed on the first page");
        d.Press(PSBTN_NEXT);
        afterFirst = d.PageIndex();
        d.Press(PSBTN_NEXT);
        afterSecond = d.PageIndex();
        WaitFor([&] { return d.Enabled(SHEET_FINISH_BUTTON); });
        finishOnLast = d.Enabled(SHEET_FINISH_BUTTON);
        d.Press(PSBTN_FINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(result, 12325);
    EXPECT_TRUE(nextOnFirst);
    EXPECT_FALSE(backOnFirst);
    EXPECT_TRUE(finishOnLast);
    EXPECT_EQ(afterFirst, 1);
    EXPECT_EQ(afterSecond, 2);
    EXPECT_EQ(sheet.first.text, "typed on the first page");
    EXPECT_EQ(sheet.log, Events({"init 1", "set 1", "next 1", "kill 1", "init 2", "set 2", "next 2", "kill 2",
                                 "init 3", "set 3", "finish 3"}));
    // The windows are gone and the objects let them go.
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(sheet.first.m_hWnd, nullptr);
}

TEST(PropertySheetTest, NextJumpsToADialogIdAndBackTakesTheNeighbour)
{
    TestSheet sheet;
    sheet.first.nextResult = IDD_TEST_PAGE_THIRD;
    std::vector<int> indexes;
    const INT_PTR result = RunDriven(sheet, [&](SheetDriver& d) {
        d.Press(PSBTN_NEXT);
        indexes.push_back(d.PageIndex());
        d.Press(PSBTN_BACK);
        indexes.push_back(d.PageIndex());
        d.Press(PSBTN_CANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(indexes, (std::vector<int>{2, 1}));
    // Every created page hears the cancel; the skipped second page was created by Back.
    EXPECT_EQ(sheet.log, Events({"init 1", "set 1", "next 1", "kill 1", "init 3", "set 3", "back 3", "kill 3",
                                 "init 2", "set 2", "cancel 1", "cancel 2", "cancel 3"}));
}

TEST(PropertySheetTest, PagesKeepThemselvesByResultAndByRefusingToLeave)
{
    TestSheet sheet;
    sheet.first.nextResult = -1;
    sheet.second.keepOnLeave = true;
    std::vector<int> indexes;
    const INT_PTR result = RunDriven(sheet, [&](SheetDriver& d) {
        d.Press(PSBTN_NEXT);  // -1: stays without leaving
        indexes.push_back(d.PageIndex());
        SendMessageA(d.sheet, PSM_SETCURSEL, 1, 0);
        indexes.push_back(d.PageIndex());
        d.Press(PSBTN_NEXT);  // the second page refuses to be left
        indexes.push_back(d.PageIndex());
        d.Press(PSBTN_BACK);
        indexes.push_back(d.PageIndex());
        d.Press(PSBTN_CANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 1, 1}));
    // Only the pages that were made hear the cancel: the third never was.
    EXPECT_EQ(sheet.log, Events({"init 1", "set 1", "next 1", "kill 1", "init 2", "set 2", "next 2", "kill 2",
                                 "back 2", "kill 2", "cancel 1", "cancel 2"}));
}

TEST(PropertySheetTest, FinishRefusedKeepsTheSheetOpen)
{
    TestSheet sheet;
    sheet.first.nextResult = IDD_TEST_PAGE_THIRD;
    sheet.third.finishAllowed = FALSE;
    bool openAfterFinish = false;
    const INT_PTR result = RunDriven(sheet, [&](SheetDriver& d) {
        d.Press(PSBTN_NEXT);
        d.Press(PSBTN_FINISH);
        Sleep(100);
        openAfterFinish = IsWindow(d.sheet) && d.PageIndex() == 2;
        d.Press(PSBTN_CANCEL);
    });
    EXPECT_TRUE(openAfterFinish);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(PropertySheetTest, SystemMenuClosesAsCancelAndForeignDefaultIdsAreSwallowed)
{
    TestSheet sheet;
    bool systemMenu = false;
    LRESULT foreignAnswer = 0;
    DWORD defaultBefore = 0, defaultAfter = 0, defaultNext = 0;
    const INT_PTR result = RunDriven(sheet, [&](SheetDriver& d) {
        systemMenu = (GetWindowLongPtrA(d.sheet, GWL_STYLE) & WS_SYSMENU) != 0;
        defaultBefore = static_cast<DWORD>(SendMessageA(d.sheet, DM_GETDEFID, 0, 0));
        // A page's own button is no child of the sheet: the sheet keeps its default.
        foreignAnswer = SendMessageA(d.sheet, DM_SETDEFID, IDC_TEST_PAGE_BUTTON, 0);
        defaultAfter = static_cast<DWORD>(SendMessageA(d.sheet, DM_GETDEFID, 0, 0));
        // One of its own buttons is taken.
        SendMessageA(d.sheet, DM_SETDEFID, SHEET_NEXT_BUTTON, 0);
        defaultNext = static_cast<DWORD>(SendMessageA(d.sheet, DM_GETDEFID, 0, 0));
        SendMessageTimeoutA(d.sheet, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 5000, nullptr);
    });
    EXPECT_TRUE(systemMenu);
    EXPECT_EQ(foreignAnswer, TRUE);
    EXPECT_EQ(defaultAfter, defaultBefore);
    EXPECT_EQ(LOWORD(defaultNext), SHEET_NEXT_BUTTON);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(sheet.log.back(), "cancel 1");
}

TEST(PropertySheetTest, HelpButtonAndF1OpenThePageContext)
{
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string logPath = std::string(folder) + "sheet_help_log.txt";
    DeleteFileA(logPath.c_str());
    SetEnvironmentVariableA("TESSAROM_HELP_LOG", logPath.c_str());
    TestSheet sheet;
    RunDriven(sheet, [&](SheetDriver& d) {
        d.Press(PSBTN_HELP);
        d.Press(PSBTN_NEXT);
        HELPINFO info = {};
        info.cbSize = sizeof info;
        SendMessageA(d.Page(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        d.Press(PSBTN_CANCEL);
    });
    SetEnvironmentVariableA("TESSAROM_HELP_LOG", nullptr);
    std::ifstream file(logPath);
    std::vector<std::string> contexts;
    for (std::string word, context, rest; file >> word >> context && std::getline(file, rest);)
        contexts.push_back(word + " " + context);
    EXPECT_EQ(contexts, (std::vector<std::string>{"context 501", "context 502"}));
    DeleteFileA(logPath.c_str());
}

TEST(PropertySheetTest, ASheetWithoutPagesOrWithAMissingTemplateIsNotMade)
{
    CPropertySheet empty(IDS_TEST_SHEET_CAPTION, nullptr, PSH_WIZARD);
    EXPECT_EQ(empty.DoModal(), -1);
    std::vector<std::string> log;
    TestPage missing(9999, 1, log);
    CPropertySheet sheet(IDS_TEST_SHEET_CAPTION, nullptr, PSH_WIZARD);
    sheet.AddPage(&missing);
    EXPECT_EQ(sheet.DoModal(), -1);
    EXPECT_TRUE(log.empty());
}

// ---- the smaller controls ----

class ControlsTest : public ::testing::Test {
protected:
    TestHostWindow host;
};

TEST_F(ControlsTest, TreeInsertsSortedAndKeepsDataAndStateImages)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.CreateEx(0, WC_TREEVIEWA, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, 0, 0, 200, 200,
                              host.m_hWnd, reinterpret_cast<HMENU>(1), nullptr));
    HTREEITEM parent = nullptr;
    for (const char* name : {"pear", "apple", "fig"}) {
        TVINSERTSTRUCTA insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_SORT;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        insert.item.pszText = const_cast<char*>(name);
        insert.item.lParam = reinterpret_cast<LPARAM>(name);
        insert.item.state = INDEXTOSTATEIMAGEMASK(2);
        insert.item.stateMask = TVIS_STATEIMAGEMASK;
        HTREEITEM item = tree.InsertItem(&insert);
        ASSERT_NE(item, nullptr);
        if (std::string(name) == "fig")
            parent = item;
    }
    std::vector<std::string> order;
    for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
        order.push_back(tree.GetItemText(item));
    EXPECT_EQ(order, (std::vector<std::string>{"apple", "fig", "pear"}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tree.GetItemData(parent))), "fig");
    EXPECT_EQ(tree.GetItemState(parent, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(tree.SetItemState(parent, INDEXTOSTATEIMAGEMASK(3), TVIS_STATEIMAGEMASK));
    EXPECT_EQ(tree.GetItemState(parent, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(3));
    EXPECT_TRUE(tree.SelectItem(parent));
    EXPECT_EQ(tree.GetSelectedItem(), parent);
    EXPECT_EQ(tree.GetCount(), 3u);
    tree.DestroyWindow();
}

TEST_F(ControlsTest, ImageListCutsTheBitmapAndMasksItsColour)
{
    // A 16-colour strip (as the program's check images are), its first image's pixels read back.
    HINSTANCE module = GetModuleHandleA(nullptr);
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(IDR_TEST_FRAME), IMAGE_BITMAP, 0, 0,
                                                     LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    ASSERT_EQ(info.bmBitsPixel, 4);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::vector<COLORREF> source;
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < 16; ++x)
            source.push_back(GetPixel(memory, x, y));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    const COLORREF corner = source.front();

    // Drawn on white: every pixel of the mask colour stays white, every other one is the image's.
    auto mismatches = [&](COLORREF mask, size_t* masked) {
        CImageList images;
        EXPECT_TRUE(images.CreateFromBitmap(module, IDR_TEST_FRAME, 16, mask));
        EXPECT_EQ(images.GetImageCount(), info.bmWidth / 16);
        EXPECT_EQ(images.GetIconSize().cx, 16);
        EXPECT_EQ(images.GetIconSize().cy, info.bmHeight);
        HDC screen = GetDC(nullptr);
        HBITMAP canvas = CreateCompatibleBitmap(screen, 16, info.bmHeight);
        ReleaseDC(nullptr, screen);
        HGDIOBJ previous = SelectObject(memory, canvas);
        RECT all = {0, 0, 16, info.bmHeight};
        FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        images.Draw(memory, 0, 0, 0, ILD_TRANSPARENT);
        int wrong = 0;
        *masked = 0;
        for (int y = 0; y < info.bmHeight; ++y) {
            for (int x = 0; x < 16; ++x) {
                const COLORREF from = source[static_cast<size_t>(y * 16 + x)];
                const COLORREF expected = from == mask ? RGB(255, 255, 255) : from;
                *masked += from == mask;
                wrong += GetPixel(memory, x, y) != expected;
            }
        }
        SelectObject(memory, previous);
        DeleteObject(canvas);
        return wrong;
    };
    size_t masked = 0;
    EXPECT_EQ(mismatches(corner, &masked), 0);
    EXPECT_GT(masked, 16u);
    const COLORREF unused = corner == RGB(1, 2, 3) ? RGB(4, 5, 6) : RGB(1, 2, 3);
    EXPECT_EQ(mismatches(unused, &masked), 0);
    EXPECT_EQ(masked, 0u);
    DeleteDC(memory);

    CImageList missing;
    EXPECT_FALSE(missing.CreateFromBitmap(module, 9999, 16, corner));
    EXPECT_EQ(missing.GetImageCount(), 0);
}

TEST_F(ControlsTest, ProgressBarTakesA32BitRange)
{
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, host.m_hWnd,
                             reinterpret_cast<HMENU>(2), nullptr));
    bar.SetRange32(0, 100000);
    bar.SetStep(1);
    bar.SetPos(70000);
    bar.StepIt();
    EXPECT_EQ(bar.GetPos(), 70001);
    EXPECT_EQ(bar.GetRangeHigh(), 100000);
    bar.DestroyWindow();
}

TEST_F(ControlsTest, WaitKeepsHandlingMessagesSentToThisThread)
{
    // Another thread sends to a window of this thread and only then lets the wait end: a wait
    // that did not handle the send would never see the flag.
    std::atomic<bool> sent{false};
    std::atomic<LRESULT> answer{0};
    HWND window = host.m_hWnd;
    std::thread sender([&] {
        answer = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0) + 1;
        sent = true;
    });
    EXPECT_TRUE(WaitHandlingSentMessages([&] { return sent.load(); }, 5000, 50));
    sender.join();
    EXPECT_GT(answer.load(), 0);

    const DWORD started = GetTickCount();
    EXPECT_FALSE(WaitHandlingSentMessages([] { return false; }, 300, 50));
    const DWORD waited = GetTickCount() - started;
    EXPECT_GE(waited, 250u);
    EXPECT_LT(waited, 2000u);
}

}  // namespace
