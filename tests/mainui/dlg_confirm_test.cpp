// The five-button restore question: each button's result, the "to all" answer it remembers from
// one question to the next (only where "to all" is allowed), arming that forgets it, presets, the
// path it shows and the owner and icon it takes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>

#include "AppDialogIds.h"
#include "ConfirmAllDlg.h"
#include "ResourceIds.h"
#include "FrameRigDialogs.h"

using namespace framerig;

namespace {

class ConfirmAll : public ::testing::Test {
protected:
    // Asks with a button pressed in the dialog; the answer.
    int AskAndPress(const WCHAR* path, int button)
    {
        return static_cast<int>(
            RunScripted("Tessarom", [&] { return static_cast<INT_PTR>(dlg.Ask(path)); },
                        [&](HWND dialog) {
                            shownPath = ItemText(dialog, IDC_CONFIRM_PATH);
                            owner = GetWindow(dialog, GW_OWNER);
                            Click(dialog, button);
                        }));
    }

    // Asks where no dialog may appear: a dialog that does appear is cancelled, so the answer
    // shows it (2) and the test fails.
    int AskWithoutDialog(const WCHAR* path)
    {
        std::atomic<bool> done{false};
        std::atomic<bool> appeared{false};
        std::thread watch([&] {
            while (!done) {
                if (HWND dialog = WaitForDialog("Tessarom", 50)) {
                    appeared = true;
                    Click(dialog, IDCANCEL);
                }
            }
        });
        int answer = dlg.Ask(path);
        done = true;
        watch.join();
        EXPECT_FALSE(appeared) << "the remembered answer is given without asking";
        return answer;
    }

    MainWindowStandIn mainWindow;
    CConfirmAllDlg dlg;
    std::string shownPath;
    HWND owner = nullptr;
};

TEST_F(ConfirmAll, EachButtonGivesItsResult)
{
    struct Case { int button; int result; int remembered; bool toAll; } cases[] = {
        {IDC_CONFIRM_YES, IDYES, IDYES, false},
        {IDC_CONFIRM_YES_ALL, IDYES, IDYES, true},
        {IDC_CONFIRM_NO, IDNO, IDNO, false},
        {IDC_CONFIRM_NO_ALL, IDNO, IDNO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
        EXPECT_EQ(AskAndPress(L"W:\\Docs\\a.txt", c.button), c.result);
        EXPECT_EQ(dlg.RememberedAnswer(), c.remembered);
        EXPECT_EQ(dlg.ToAllChosen(), c.toAll);
        EXPECT_EQ(shownPath, "W:\\Docs\\a.txt");
        EXPECT_EQ(owner, mainWindow.Handle()) << "armed: owned by the main window";
    }
    // Cancel ends with 2 and leaves the remembered answer as it was.
    dlg.Arm(IDS_ASK_ORIGINAL_MISSING, true);
    dlg.Preset(IDYES, false);
    EXPECT_EQ(AskAndPress(L"W:\\Docs\\b.txt", IDCANCEL), IDCANCEL);
    EXPECT_EQ(dlg.RememberedAnswer(), IDYES);
    EXPECT_FALSE(dlg.ToAllChosen());
    // Escape is Cancel too.
    EXPECT_EQ(static_cast<int>(RunScripted("Tessarom", [&] { return static_cast<INT_PTR>(dlg.Ask(L"W:\\c")); },
                                           [](HWND dialog) { PressKey(dialog, VK_ESCAPE); })),
              IDCANCEL);
}

TEST_F(ConfirmAll, ToAllAnswersHoldAcrossQuestionsUntilTheNextArming)
{
    for (int button : {IDC_CONFIRM_YES_ALL, IDC_CONFIRM_NO_ALL}) {
        SCOPED_TRACE(button);
        const int answer = button == IDC_CONFIRM_YES_ALL ? IDYES : IDNO;
        dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
        EXPECT_EQ(AskAndPress(L"W:\\first.txt", button), answer);
        for (const WCHAR* path : {L"W:\\second.txt", L"W:\\third.txt", static_cast<const WCHAR*>(nullptr)})
            EXPECT_EQ(AskWithoutDialog(path), answer);
        // The next restore arms the question again: it asks again.
        dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
        EXPECT_FALSE(dlg.ToAllChosen());
        EXPECT_EQ(AskAndPress(L"W:\\fourth.txt", IDC_CONFIRM_NO), IDNO);
    }
}

TEST_F(ConfirmAll, PlainAnswersAskAgain)
{
    dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    EXPECT_EQ(AskAndPress(L"W:\\a.txt", IDC_CONFIRM_YES), IDYES);
    EXPECT_EQ(AskAndPress(L"W:\\b.txt", IDC_CONFIRM_NO), IDNO);
    EXPECT_EQ(shownPath, "W:\\b.txt");
}

TEST_F(ConfirmAll, WithoutToAllAllowedEveryQuestionIsAsked)
{
    dlg.Arm(IDS_ASK_ORIGINAL_MISSING, false);
    EXPECT_EQ(AskAndPress(L"W:\\a.txt", IDC_CONFIRM_YES_ALL), IDYES);
    EXPECT_TRUE(dlg.ToAllChosen());
    EXPECT_EQ(AskAndPress(L"W:\\b.txt", IDC_CONFIRM_NO_ALL), IDNO);
    EXPECT_EQ(AskAndPress(L"W:\\c.txt", IDC_CONFIRM_YES), IDYES);
    EXPECT_EQ(shownPath, "W:\\c.txt");
}

TEST_F(ConfirmAll, PresetAnswers)
{
    // The restore to another folder presets Yes to all on the missing-original question.
    dlg.Arm(IDS_ASK_ORIGINAL_MISSING, true);
    dlg.Preset(IDYES, true);
    EXPECT_EQ(AskWithoutDialog(L"W:\\a.txt"), IDYES);
    EXPECT_EQ(AskWithoutDialog(L"W:\\b.txt"), IDYES);
    // A preset answer that does not hold for all asks.
    dlg.Preset(IDYES, false);
    EXPECT_EQ(AskAndPress(L"W:\\c.txt", IDC_CONFIRM_NO), IDNO);
}

TEST_F(ConfirmAll, NewInstanceRemembersNoAndAllowsNothing)
{
    CConfirmAllDlg fresh;
    EXPECT_EQ(fresh.RememberedAnswer(), IDNO);
    EXPECT_FALSE(fresh.ToAllAllowed());
    EXPECT_FALSE(fresh.ToAllChosen());
}

TEST_F(ConfirmAll, PathIsShownInTheAnsiCodePageCutTo259Bytes)
{
    dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    const std::wstring longPath = L"W:\\" + std::wstring(300, L'x') + L".txt";
    AskAndPress(longPath.c_str(), IDC_CONFIRM_NO);
    EXPECT_EQ(shownPath, "W:\\" + std::string(256, 'x'));
    const WCHAR accented[] = L"W:\\Caf\u00e9 & Bar\\men\u00fc.txt";
    char ansi[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, accented, -1, ansi, sizeof(ansi), nullptr, nullptr);
    ASSERT_EQ(strlen(ansi), wcslen(accented)) << "one byte per character in the test's code page";
    AskAndPress(accented, IDC_CONFIRM_NO);
    EXPECT_EQ(shownPath, ansi);
    AskAndPress(nullptr, IDC_CONFIRM_NO);
    EXPECT_EQ(shownPath, "");
}

// Pixels tell icons apart (each load of an icon is a handle of its own).
std::string IconPixels(HICON icon)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, 32, 32};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL);
    std::string out;
    for (int y = 0; y < 32; y += 2)
        for (int x = 0; x < 32; x += 2)
            out += std::to_string(GetPixel(dc, x, y)) + ",";
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return out;
}

TEST_F(ConfirmAll, IconByNameOrTheApplicationIcon)
{
    HICON application = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TESSAROM));
    HICON logging = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_STATE_LOGGING));
    ASSERT_NE(IconPixels(application), IconPixels(logging));
    struct Case { const char* name; const char* iconName; HICON expected; } cases[] = {
        {"none named", nullptr, application},
        {"named but missing", "NoSuchIcon", application},
        {"named and present", MAKEINTRESOURCEA(IDI_STATE_LOGGING), logging},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.Arm(IDS_ASK_RESTORE_OVER_NEWER, true, c.iconName);
        std::string shown;
        RunScripted("Tessarom", [&] { return static_cast<INT_PTR>(dlg.Ask(L"W:\\a")); }, [&](HWND dialog) {
            HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, IDC_CONFIRM_ICON, STM_GETICON, 0, 0));
            shown = icon ? IconPixels(icon) : "<no icon>";
            Click(dialog, IDC_CONFIRM_NO);
        });
        EXPECT_EQ(shown, IconPixels(c.expected));
    }
}

}  // namespace
