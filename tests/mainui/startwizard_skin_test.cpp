// The skin's geometry and its work on a dialog of the start wizard's template, in the test
// process: hit tests of the frame and the painted items, the shift of the controls, the window's
// size, place and region, the timer that reaches the dialog, and the start wizard's buttons as
// they are at its first sight and after a tick.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "ResourceIds.h"
#include "SkinWindow.h"
#include "StartWizardDlg.h"
#include "StartWizardIds.h"
#include "UIState.h"

namespace {

TEST(StartWizardItems, RowsAreHitWhereTheirPicturesLie)
{
    const struct {
        POINT p;
        int row;
    } cases[] = {
        {{284, 101}, -1}, {{284, 102}, 0}, {{284, 149}, 0}, {{284, 150}, -1}, {{284, 166}, -1},
        {{284, 167}, 1},  {{284, 214}, 1}, {{284, 215}, -1}, {{284, 231}, -1}, {{284, 232}, 2},
        {{284, 279}, 2},  {{284, 280}, -1}, {{284, 296}, -1}, {{284, 297}, 3}, {{284, 344}, 3},
        {{284, 345}, -1}, {{55, 120}, -1},  {{56, 120}, 0},  {{512, 120}, 0}, {{513, 120}, -1},
        {{56, 300}, 3},   {{512, 344}, 3},  {{513, 344}, -1}, {{30, 200}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartWizardItemAt(c.p), c.row) << c.p.x << ", " << c.p.y;
}

TEST(SkinGeometry, AreasOfTheFrame)
{
    const struct {
        POINT p;
        SkinArea area;
    } cases[] = {
        {{497, 22}, SkinArea::HelpButton},  {{536, 61}, SkinArea::HelpButton},  {{496, 40}, SkinArea::DragZone},
        {{537, 40}, SkinArea::DragZone},    {{543, 40}, SkinArea::DragZone},    {{544, 22}, SkinArea::CloseButton},
        {{583, 61}, SkinArea::CloseButton}, {{584, 40}, SkinArea::DragZone},    {{516, 62}, SkinArea::DragZone},
        {{409, 378}, SkinArea::LinkStrip},  {{586, 407}, SkinArea::LinkStrip},  {{408, 390}, SkinArea::DragZone},
        {{587, 390}, SkinArea::DragZone},   {{500, 408}, SkinArea::DragZone},   {{26, 86}, SkinArea::Content},
        {{595, 365}, SkinArea::Content},    {{25, 200}, SkinArea::DragZone},    {{300, 85}, SkinArea::DragZone},
        {{596, 200}, SkinArea::DragZone},   {{300, 366}, SkinArea::DragZone},   {{31, 380}, SkinArea::DragZone},
        {{0, 0}, SkinArea::DragZone},       {{619, 419}, SkinArea::DragZone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(SkinAreaAt(c.p)), static_cast<int>(c.area)) << c.p.x << ", " << c.p.y;
}

TEST(SkinGeometry, RegionHasRoundedCornersOfTheWholeWindow)
{
    HRGN region = MakeSkinRegion(620, 420);
    ASSERT_NE(region, nullptr);
    RECT box = {};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_GE(box.right, 620);
    EXPECT_GE(box.bottom, 420);
    for (POINT corner : {POINT{0, 0}, POINT{619, 0}, POINT{0, 419}, POINT{619, 419}, POINT{4, 4}})
        EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << corner.x << ", " << corner.y;
    for (POINT inside : {POINT{24, 0}, POINT{0, 24}, POINT{310, 210}, POINT{619, 210}, POINT{310, 419}, POINT{12, 12}})
        EXPECT_TRUE(PtInRegion(region, inside.x, inside.y)) << inside.x << ", " << inside.y;
    DeleteObject(region);
}

// ---- the skin applied to a dialog of the template ----

INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

std::atomic<int> g_timerTicks{0};
WNDPROC g_dialogProc = nullptr;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == SKIN_TIMER_ID)
        ++g_timerTicks;
    return CallWindowProcA(g_dialogProc, window, message, wParam, lParam);
}


void Pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

RECT ChildRect(HWND dialog, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST(StartWizardTemplate, CaptionSizeAndControls)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_START_WIZARD), nullptr,
                                     PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    char text[128] = {};
    GetWindowTextA(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Tessarom");
    RECT units = {0, 0, 274, 105};
    MapDialogRect(dialog, &units);
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, units.right);
    EXPECT_EQ(client.bottom, units.bottom);
    const struct {
        int id;
        const char* className;
        const char* text;
        LONG_PTR buttonStyle;  // for buttons: the kind in the low bits
    } controls[] = {
        {128, "Static", nullptr, -1},
        {1141, "Button", "&Backup Wizard", BS_PUSHBUTTON},
        {1146, "Static", "Perform a manual backup of your files", -1},
        {1142, "Button", "&Restore Wizard", BS_PUSHBUTTON},
        {1148, "Static", "Restore files and versions from backup", -1},
        {1143, "Button", "&Setup Wizard", BS_PUSHBUTTON},
        {1147, "Static", "Change backup location and/or options", -1},
        {1140, "Button", "&Current Activity", BS_DEFPUSHBUTTON},
        {1145, "Static", "Access reports and manual controls", -1},
        {1144, "Button", "S&how this window at startup", BS_AUTOCHECKBOX},
        {57670, "Button", "&Help", BS_PUSHBUTTON},
    };
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const auto& c : controls) {
        ASSERT_NE(child, nullptr) << c.id;
        EXPECT_EQ(GetDlgCtrlID(child), c.id) << "in the order of the template";
        char className[32] = {};
        GetClassNameA(child, className, sizeof className);
        EXPECT_STRCASEEQ(className, c.className) << c.id;
        if (c.text) {
            GetWindowTextA(child, text, sizeof text);
            EXPECT_STREQ(text, c.text) << c.id;
        }
        if (c.buttonStyle >= 0) {
            EXPECT_EQ(GetWindowLongPtrA(child, GWL_STYLE) & BS_TYPEMASK, c.buttonStyle) << c.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "no further control";
    DestroyWindow(dialog);
}

TEST(SkinApplied, TemplateDialogIsCentredResizedAndRounded)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_START_WIZARD), nullptr, PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    g_dialogProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
    RECT client = {};
    GetClientRect(dialog, &client);
    const RECT button = ChildRect(dialog, IDC_START_BACKUP_WIZARD);
    const RECT help = ChildRect(dialog, ID_HELP_CONTENTS);

    ASSERT_EQ(ApplySkin(dialog, module, ID_HELP_CONTENTS), 0);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWL_STYLE) & WS_CAPTION, 0) << "no frame of the system's";
    RECT window = {};
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.right - window.left, 620);
    EXPECT_EQ(window.bottom - window.top, 420);
    const POINT offset = ClientOffsetInWindow(dialog);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
    // Centred on the desktop.
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    EXPECT_LE(std::abs((window.left - desktop.left) - (desktop.right - window.right)), 1);
    EXPECT_LE(std::abs((window.top - desktop.top) - (desktop.bottom - window.bottom)), 1);

    // Every control moved by the shift plus (25, 85): the old client area lies centred in the
    // 570 x 280 area at (25, 85).
    const POINT shift = SkinControlShift(client.right, client.bottom);
    EXPECT_EQ(shift.x, 285 - client.right / 2);
    EXPECT_EQ(shift.y, 140 - client.bottom / 2);
    const RECT movedButton = ChildRect(dialog, IDC_START_BACKUP_WIZARD);
    const RECT movedHelp = ChildRect(dialog, ID_HELP_CONTENTS);
    EXPECT_EQ(movedButton.left, button.left + shift.x + 25);
    EXPECT_EQ(movedButton.top, button.top + shift.y + 85);
    EXPECT_EQ(movedHelp.left, help.left + shift.x + 25);
    EXPECT_EQ(movedHelp.top, help.top + shift.y + 85);
    const int areaLeft = shift.x + 25;
    const int areaTop = shift.y + 85;
    EXPECT_LE(std::abs((areaLeft - 25) - (595 - (areaLeft + client.right))), 1);
    EXPECT_LE(std::abs((areaTop - 85) - (365 - (areaTop + client.bottom))), 1);

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(dialog, region), ERROR);
    // Compared within the window, where a region shows.
    HRGN expected = MakeSkinRegion(620, 420);
    HRGN windowArea = CreateRectRgn(0, 0, 620, 420);
    CombineRgn(expected, expected, windowArea, RGN_AND);
    CombineRgn(region, region, windowArea, RGN_AND);
    EXPECT_TRUE(EqualRgn(region, expected));
    DeleteObject(windowArea);
    DeleteObject(expected);
    DeleteObject(region);

    // The skin's timer 1 reaches the procedure behind it after the frame's work.
    ShowWindow(dialog, SW_SHOW);
    g_timerTicks = 0;
    Pump(700);
    EXPECT_GE(g_timerTicks.load(), 2);

    // The final destroy puts the previous procedure back.
    DestroyWindow(dialog);
    Pump(50);
}

TEST(SkinApplied, WithoutPanelTheWindowStaysAsItWas)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(IDD_START_WIZARD), nullptr, PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    RECT before = {};
    GetWindowRect(dialog, &before);
    const LONG_PTR style = GetWindowLongPtrA(dialog, GWL_STYLE);
    const LONG_PTR proc = GetWindowLongPtrA(dialog, GWLP_WNDPROC);
    // A module without the skin bitmap.
    EXPECT_EQ(ApplySkin(dialog, GetModuleHandleA("kernel32.dll"), ID_HELP_CONTENTS), -1);
    RECT after = {};
    GetWindowRect(dialog, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_WNDPROC), proc);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), 0);
    DestroyWindow(dialog);
}

// ---- the start wizard's buttons ----

// Watches the start wizard of this process from another thread: the enabled state of the Setup
// Wizard button when the dialog is first seen, and whether it became enabled later. (This
// process has no engine, so the Backup and Restore Wizard buttons stay disabled.)
class ButtonWatcher {
public:
    ButtonWatcher()
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~ButtonWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    int FirstSeen() const { return m_first; }
    bool LaterEnabled() const { return m_laterEnabled; }
    HWND Dialog() const { return m_dialog; }

private:
    void Run()
    {
        const DWORD start = GetTickCount();
        while (!m_stop && GetTickCount() - start < 20000) {
            HWND dialog = m_dialog;
            if (!dialog) {
                dialog = FindWindowExA(nullptr, nullptr, "#32770", nullptr);
                for (; dialog; dialog = FindWindowExA(nullptr, dialog, "#32770", nullptr)) {
                    DWORD pid = 0;
                    GetWindowThreadProcessId(dialog, &pid);
                    if (pid == GetCurrentProcessId() && IsWindowVisible(dialog) && GetDlgItem(dialog, 1140))
                        break;
                }
                if (dialog) {
                    m_first = IsWindowEnabled(GetDlgItem(dialog, IDC_START_SETUP_WIZARD)) ? 1 : 0;
                    m_dialog = dialog;
                }
            } else if (IsWindowEnabled(GetDlgItem(dialog, IDC_START_SETUP_WIZARD))) {
                m_laterEnabled = true;
                PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
                return;
            }
            Sleep(2);
        }
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_first{-1};
    std::atomic<bool> m_laterEnabled{false};
    std::atomic<HWND> m_dialog{nullptr};
};

void CALLBACK OperationEnds(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    OperationRunning = false;
}

TEST(StartWizardButtons, RefusedAtFirstSightAndOfferedAfterTheTick)
{
    // An operation runs when the skinned start wizard opens and ends a second later.
    OperationRunning = true;
    SetTimer(nullptr, 0, 1000, OperationEnds);
    ButtonWatcher watcher;
    CStartWizardDlg dialog(nullptr);
    const INT_PTR result = dialog.DoModal();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialog.Skinned());
    EXPECT_EQ(watcher.FirstSeen(), 0) << "disabled before the first tick";
    EXPECT_TRUE(watcher.LaterEnabled()) << "the dialog's own timer runs under the skin";
    OperationRunning = false;
}

}  // namespace
