// The application dialogs as their code and their user rely on them: every dialog is run for real
// and read from a second thread: the controls its code names, what it shows, its layout and keys;
// then the help contexts that F1 and the Help buttons open.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AboutDlg.h"
#include "AppDialogIds.h"
#include "BackupSettings.h"
#include "ConfirmAllDlg.h"
#include "FirstRunDlg.h"
#include "ReadErrorDlg.h"
#include "ResourceIds.h"
#include "SetupDetectedDlg.h"
#include "StoragePropertiesDlg.h"
#include "UnavailableMediaDlg.h"
#include "FrameRigDialogs.h"
#include "UsedResourceIds.h"

using namespace framerig;

namespace {

struct DialogCase {
    const char* name;
    const char* caption;
    const UsedId* controls;    // the controls the dialog's code names
    const UsedId* checkBoxes;  // ... and those it reads or sets as check boxes
    std::vector<std::string> shownTexts;  // what the runner hands the dialog, shown in a control
    UINT helpContext;
    bool helpButton;
};

// How a case's dialog is made and run on the test thread.
using DialogRunner = std::function<INT_PTR()>;

class DialogTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReadConfiguration(settings, "S:\\Store");
        confirm.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    }

    DialogRunner Runner(const std::string& name)
    {
        if (name == "About")
            return [] { CAboutDlg dlg; return dlg.DoModal(); };
        if (name == "StorageProperties")
            return [this] { CStoragePropertiesDlg dlg(nullptr, nullptr, settings); return dlg.DoModal(); };
        if (name == "UnavailableMedia")
            return [this] { CUnavailableMediaDlg dlg(nullptr, settings); return dlg.DoModal(); };
        if (name == "ReadError")
            return [this] { CReadErrorDlg dlg(nullptr, "W:\\Docs\\report.doc", settings); return dlg.DoModal(); };
        if (name == "SetupDetected")
            return [this] {
                CSetupDetectedDlg dlg(nullptr, settings);
                dlg.SetPath("W:\\Downloads\\SETUP.EXE");
                return dlg.DoModal();
            };
        if (name == "ConfirmAll")
            return [this] { return static_cast<INT_PTR>(confirm.Ask(L"W:\\Docs\\plan.txt")); };
        if (name == "FirstRun")
            return [] { CFirstRunDlg dlg(nullptr); return dlg.DoModal(); };
        ADD_FAILURE() << "no runner for " << name;
        return [] { return INT_PTR(-1); };
    }

    CBackupSettings settings;
    CConfirmAllDlg confirm;
};

std::vector<DialogCase> Cases()
{
    return {
        {"UnavailableMedia", "Tessarom: Unavailable Media", kUsed_controlsOfUnavailableMediaDlg,
         kUsed_checkBoxesOfUnavailableMediaDlg, {"S:\\Store\\"}, 107, true},
        {"StorageProperties", "Backup storage properties", kUsed_controlsOfStoragePropertiesDlg,
         kUsed_checkBoxesOfStoragePropertiesDlg, {"S:\\Store\\"}, 102, true},
        {"ReadError", "Tessarom", kUsed_controlsOfReadErrorDlg, kUsed_checkBoxesOfReadErrorDlg,
         {"W:\\Docs\\report.doc"}, 101, true},
        {"SetupDetected", "Tessarom", kUsed_controlsOfSetupDetectedDlg, kUsed_checkBoxesOfSetupDetectedDlg,
         {"W:\\Downloads\\SETUP.EXE"}, 121, true},
        {"ConfirmAll", "Tessarom", kUsed_controlsOfConfirmAllDlg, kUsed_checkBoxesOfConfirmAllDlg,
         {"W:\\Docs\\plan.txt", LoadText(IDS_ASK_RESTORE_OVER_NEWER)}, 106, true},
        {"FirstRun", "Tessarom", kUsed_controlsOfFirstRunDlg, kUsed_checkBoxesOfFirstRunDlg, {}, 109, true},
        {"About", "About Tessarom", kUsed_controlsOfAboutDlg, kUsed_checkBoxesOfAboutDlg, {}, 101, false},
    };
}

// Closes whichever dialog a case runs, by a button that ends it.
void CloseDialog(const std::string& name, HWND dialog)
{
    if (name == "UnavailableMedia")
        Click(dialog, IDC_MEDIA_RETRY);
    else if (name == "ConfirmAll" || name == "SetupDetected")
        Click(dialog, IDCANCEL);
    else if (name == "FirstRun")
        Click(dialog, IDC_FIRST_RUN_CONTINUE);
    else
        Click(dialog, IDOK);
}

struct ShownControl {
    int id;
    std::string className;
    std::string text;
    DWORD style;
    RECT rect;  // in the dialog's client coordinates
};

BOOL CALLBACK CollectShown(HWND control, LPARAM param)
{
    auto* out = reinterpret_cast<std::pair<HWND, std::vector<ShownControl>*>*>(param);
    if (GetParent(control) != out->first || !IsWindowVisible(control))
        return TRUE;
    ShownControl shown;
    shown.id = GetDlgCtrlID(control);
    char name[64] = {};
    GetClassNameA(control, name, sizeof name);
    shown.className = name;
    shown.text = WindowText(control);
    shown.style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
    GetWindowRect(control, &shown.rect);
    MapWindowPoints(nullptr, out->first, reinterpret_cast<POINT*>(&shown.rect), 2);
    out->second->push_back(shown);
    return TRUE;
}

std::vector<ShownControl> ShownControls(HWND dialog)
{
    std::vector<ShownControl> controls;
    std::pair<HWND, std::vector<ShownControl>*> param{dialog, &controls};
    EnumChildWindows(dialog, CollectShown, reinterpret_cast<LPARAM>(&param));
    return controls;
}

bool IsButtonOfType(const ShownControl& c, DWORD type)
{
    return c.className == "Button" && (c.style & BS_TYPEMASK) == type;
}

bool IsPushButton(const ShownControl& c)
{
    return IsButtonOfType(c, BS_PUSHBUTTON) || IsButtonOfType(c, BS_DEFPUSHBUTTON);
}

bool Overlap(const RECT& a, const RECT& b)
{
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

// What a case's dialog shows, read while it is up.
struct Seen {
    std::vector<ShownControl> controls;
    std::vector<int> missing;     // named by the code, not in the dialog
    std::vector<int> notChecks;   // read as check boxes, but of another kind
    RECT client = {};
    HICON icon = nullptr;
    bool hasIconControl = false;
};

Seen Look(HWND dialog, const DialogCase& c)
{
    Seen seen;
    GetClientRect(dialog, &seen.client);
    seen.controls = ShownControls(dialog);
    for (const UsedId* used = c.controls; used->name; ++used)
        if (!GetDlgItem(dialog, static_cast<int>(used->id)))
            seen.missing.push_back(static_cast<int>(used->id));
    for (const UsedId* used = c.checkBoxes; used->name; ++used) {
        const HWND box = GetDlgItem(dialog, static_cast<int>(used->id));
        const DWORD type = box ? static_cast<DWORD>(GetWindowLongPtrA(box, GWL_STYLE)) & BS_TYPEMASK : 0;
        if (type != BS_AUTOCHECKBOX && type != BS_CHECKBOX)
            seen.notChecks.push_back(static_cast<int>(used->id));
    }
    for (const ShownControl& control : seen.controls) {
        if (control.className == "Static" && (control.style & SS_TYPEMASK) == SS_ICON) {
            seen.hasIconControl = true;
            HWND item = control.id > 0 ? GetDlgItem(dialog, control.id) : nullptr;
            if (item && !seen.icon)
                seen.icon = reinterpret_cast<HICON>(SendMessageA(item, STM_GETICON, 0, 0));
        }
    }
    if (seen.hasIconControl && !seen.icon) {
        // An icon without an id of its own: ask it through its window.
        for (HWND child = GetWindow(dialog, GW_CHILD); child && !seen.icon; child = GetWindow(child, GW_HWNDNEXT))
            if ((GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                seen.icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    }
    return seen;
}

// Every dialog holds the controls its code reads, sets and presses, shows what it was handed,
// fits its controls in its window without buttons covering anything, gives every access key to
// one control, has one default button, and shows its icon.
TEST_F(DialogTemplates, EveryDialogHoldsWhatItsCodeAndItsUserRelyOn)
{
    for (const DialogCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Seen seen;
        RunScripted(c.caption, Runner(c.name), [&](HWND dialog) {
            seen = Look(dialog, c);
            CloseDialog(c.name, dialog);
        });
        ASSERT_FALSE(seen.controls.empty());
        EXPECT_TRUE(seen.missing.empty()) << "control " << (seen.missing.empty() ? 0 : seen.missing[0]) << " missing";
        EXPECT_TRUE(seen.notChecks.empty()) << "control " << (seen.notChecks.empty() ? 0 : seen.notChecks[0])
                                            << " is not a check box";
        for (const std::string& text : c.shownTexts) {
            bool shown = false;
            for (const ShownControl& control : seen.controls)
                shown = shown || control.text == text;
            EXPECT_TRUE(shown) << "\"" << text << "\" is not shown";
        }
        std::set<char> keys;
        int defaults = 0;
        bool helpButton = false;
        for (const ShownControl& control : seen.controls) {
            SCOPED_TRACE("control " + std::to_string(control.id) + " \"" + control.text + "\"");
            RECT inside;
            IntersectRect(&inside, &control.rect, &seen.client);
            EXPECT_TRUE(EqualRect(&inside, &control.rect)) << "cut off by the dialog's edge";
            if (IsPushButton(control)) {
                for (const ShownControl& other : seen.controls) {
                    const bool frame = other.className == "Static" && (other.style & SS_TYPEMASK) == SS_ETCHEDFRAME;
                    if (&other != &control && !frame) {
                        EXPECT_FALSE(Overlap(control.rect, other.rect)) << "covers control " << other.id;
                    }
                }
            }
            defaults += IsButtonOfType(control, BS_DEFPUSHBUTTON) ? 1 : 0;
            helpButton = helpButton || control.id == ID_HELP_CONTENTS;
            const bool takesKeys = control.className == "Button" ||
                                   (control.className == "Static" && !(control.style & SS_NOPREFIX));
            const size_t amp = control.text.find('&');
            if (takesKeys && amp != std::string::npos && amp + 1 < control.text.size() && control.text[amp + 1] != '&') {
                const char key = static_cast<char>(toupper(static_cast<unsigned char>(control.text[amp + 1])));
                EXPECT_TRUE(keys.insert(key).second) << "access key '" << key << "' twice";
            }
        }
        EXPECT_EQ(defaults, 1) << "default buttons";
        EXPECT_EQ(helpButton, c.helpButton) << "Help button";
        EXPECT_TRUE(!seen.hasIconControl || seen.icon) << "the dialog's icon is loaded";
    }
}

// F1 (WM_HELP, which the system sends for the key) opens each dialog's context, and so does its
// Help button where the dialog handles it.
TEST_F(DialogTemplates, HelpContextsOfF1AndTheHelpButton)
{
    for (const DialogCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        HelpLog log;
        RunScripted(c.caption, Runner(c.name), [&](HWND dialog) {
            HELPINFO info = {};
            info.cbSize = sizeof(info);
            info.iContextType = HELPINFO_WINDOW;
            info.hItemHandle = dialog;
            SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            if (c.helpButton)
                Click(dialog, ID_HELP_CONTENTS);
            EXPECT_TRUE(IsWindow(dialog)) << "help leaves the dialog open";
            CloseDialog(c.name, dialog);
        });
        std::vector<UINT> expected(c.helpButton ? 2 : 1, c.helpContext);
        EXPECT_EQ(log.Contexts(), expected);
    }
}

}  // namespace
