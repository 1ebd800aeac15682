// The application dialogs as the user sees them: every dialog is run for real and read from a
// second thread: caption, size, controls in order with their classes, texts and styles; then the
// help contexts that F1 and the Help buttons open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

using namespace framerig;

namespace {

constexpr int kStatic = -1;  // the id of a control without one

struct ExpectedControl {
    int id;
    const char* className;
    const char* text;    // nullptr: not compared (filled in at run time, or an icon)
    DWORD styleBits;     // bits that must be set
};

struct DialogCase {
    const char* name;
    const char* caption;
    SIZE size;           // dialog units
    bool systemMenu;
    bool topMost;
    std::vector<ExpectedControl> controls;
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

const char kMediaLogText[] =
    "Maintain a list of files to backup. When the backup location is available the next time you reboot your "
    "computer, resume backup operations and save your changed files.";
const char kStorageIntro[] =
    "Current information about the backup archive appears below. If you wish to change the backup location or "
    "limit its maximum size, select the Setup Wizard.";
const char kSetupResume[] =
    "You may also re-enable Tessarom backups by selecting Resume from the menu after right-clicking on the "
    "Tessarom icon, or choose Resume under the File menu of the main Tessarom window.";
const char kFirstRunText[] =
    "Congratulations!  Tessarom is now running and will backup your new work files and those work files you "
    "modify automatically in the background!";
const char kFirstRunHint[] =
    "Should you desire to make a backup of your existing work files, you can run the manual Backup Wizard now or "
    "at any later time by clicking on the Tessarom drive icon in the system tray.";

std::vector<DialogCase> Cases()
{
    return {
        {"UnavailableMedia", "Tessarom: Unavailable Media", {270, 164}, false, false,
         {{1089, "Static", "The backup location is not available or may be write protected at:", 0},
          {1090, "Edit", "S:\\Store\\", ES_READONLY},
          {1098, "Button", "&Try Again", BS_DEFPUSHBUTTON},
          {1099, "Button", "&New", 0},
          {1100, "Button", "&Log", 0},
          {1101, "Button", "&Stop", 0},
          {1094, "Static", "Try to access the backup location again.", 0},
          {1095, "Static", "Select a new backup location.", 0},
          {1096, "Static", kMediaLogText, 0},
          {1097, "Static", "Stop backing up files. Automatically resume upon reboot.", 0},
          {kStatic, "Static", "", SS_ETCHEDFRAME},
          {kStatic, "Static", "Options", 0},
          {57670, "Button", "&Help", 0}},
         107, true},
        {"StorageProperties", "Backup storage properties", {257, 169}, true, false,
         {{1002, "Static", nullptr, SS_ICON},
          {1003, "Static", kStorageIntro, 0},
          {1004, "Static", "", SS_ETCHEDHORZ},
          {1000, "Static", "Backup storage location", 0},
          {1001, "Edit", "S:\\Store\\", ES_READONLY},
          {1005, "Static", "Current storage size", 0},
          {1007, "Static", "Maximum storage size", 0},
          {1008, "Static", "Free space to leave", 0},
          {1009, "Static", "Number of files stored", 0},
          {1011, "Static", "Backup database size", 0},
          {1024, "Static", "0M (0K)", 0},
          {1025, "Static", "Not limited", 0},
          {1028, "Static", "10M", 0},
          {1026, "Static", "0", 0},
          {1027, "Static", "0M (0K)", 0},
          {1, "Button", "OK", BS_DEFPUSHBUTTON},
          {1013, "Button", "&Setup Wizard ...", 0},
          {57670, "Button", "&Help", 0}},
         102, true},
        {"ReadError", "Tessarom", {255, 84}, true, true,
         {{1209, "Static", nullptr, SS_ICON},
          {1210, "Static", "Unable to read the file:", 0},
          {1211, "Static", "W:\\Docs\\report.doc", SS_NOPREFIX},
          {1212, "Button", "&Ignore all further read errors", BS_AUTOCHECKBOX},
          {1, "Button", "OK", BS_DEFPUSHBUTTON},
          {57670, "Button", "&Help", 0}},
         101, true},
        {"SetupDetected", "Tessarom", {292, 130}, true, true,
         {{kStatic, "Static", nullptr, SS_ICON},
          {1200, "Static", "Tessarom detected the start of a new program installation from:", 0},
          {1208, "Edit", "W:\\Downloads\\SETUP.EXE", ES_READONLY},
          {1203, "Static", "Select OK to temporarily stop Tessarom backups until the next boot cycle (recommended).", 0},
          {1201, "Static", kSetupResume, 0},
          {1202, "Button", "&Perform smart SETUP detection", BS_AUTOCHECKBOX},
          {1, "Button", "OK", BS_DEFPUSHBUTTON},
          {2, "Button", "Cancel", 0},
          {57670, "Button", "&Help", 0}},
         121, true},
        {"ConfirmAll", "Tessarom", {329, 101}, true, false,
         {{1068, "Static", nullptr, SS_ICON},
          {1074, "Static", nullptr, 0},  // the armed question, compared below
          {1075, "Static", "W:\\Docs\\plan.txt", SS_NOPREFIX},
          {1072, "Button", "&Yes", BS_DEFPUSHBUTTON},
          {1069, "Button", "Y&es to all", 0},
          {1070, "Button", "&No", 0},
          {1071, "Button", "N&o to all", 0},
          {2, "Button", "Cancel", 0},
          {57670, "Button", "&Help", 0}},
         106, true},
        {"FirstRun", "Tessarom", {282, 84}, true, false,
         {{kStatic, "Static", nullptr, SS_ICON},
          {1153, "Static", kFirstRunText, 0},
          {1191, "Static", kFirstRunHint, 0},
          {1152, "Button", "&Continue", BS_DEFPUSHBUTTON},
          {1151, "Button", "&Backup Wizard ...", 0},
          {57670, "Button", "&Help", 0}},
         109, true},
        {"About", "About Tessarom", {235, 55}, true, false,
         {{IDC_ABOUT_ICON, "Static", nullptr, SS_ICON},
          {IDC_ABOUT_VERSION, "Static", "Tessarom Version 1.0", 0},
          {IDC_ABOUT_COPYRIGHT, "Static", "Copyright (C) Quorvane", 0},
          {1, "Button", "OK", BS_DEFPUSHBUTTON}},
         101, false},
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

bool HasBits(DWORD style, DWORD bits)
{
    // Button and static types are values of the low bits, not flags.
    if (bits == BS_DEFPUSHBUTTON || bits == BS_AUTOCHECKBOX)
        return (style & BS_TYPEMASK) == bits;
    if (bits == SS_ICON || bits == SS_ETCHEDFRAME || bits == SS_ETCHEDHORZ)
        return (style & SS_TYPEMASK) == bits;
    return (style & bits) == bits;
}

TEST_F(DialogTemplates, EveryDialogShowsItsTemplate)
{
    for (const DialogCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::vector<ControlInfo> controls;
        std::string caption;
        DWORD style = 0, exStyle = 0;
        RECT client = {}, expectedClient = {0, 0, c.size.cx, c.size.cy};
        std::string question;
        HICON icon = nullptr;
        RunScripted(c.caption, Runner(c.name), [&](HWND dialog) {
            caption = WindowText(dialog);
            style = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE));
            exStyle = static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE));
            GetClientRect(dialog, &client);
            MapDialogRect(dialog, &expectedClient);
            controls = Controls(dialog);
            question = ItemText(dialog, IDC_CONFIRM_QUESTION);
            for (const ControlInfo& control : controls)
                if ((control.style & SS_TYPEMASK) == SS_ICON && control.className == "Static" && !icon)
                    icon = reinterpret_cast<HICON>(SendMessageA(GetDlgItem(dialog, control.id), STM_GETICON, 0, 0));
            CloseDialog(c.name, dialog);
        });
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(client.right, expectedClient.right) << "width in dialog units " << c.size.cx;
        EXPECT_EQ(client.bottom, expectedClient.bottom) << "height in dialog units " << c.size.cy;
        EXPECT_EQ((style & WS_SYSMENU) != 0, c.systemMenu);
        EXPECT_EQ((exStyle & WS_EX_TOPMOST) != 0, c.topMost);
        bool hasIcon = false;
        for (const ExpectedControl& want : c.controls)
            hasIcon = hasIcon || want.styleBits == SS_ICON;
        EXPECT_EQ(icon != nullptr, hasIcon) << "the dialog's icon is loaded";
        ASSERT_EQ(controls.size(), c.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            const ExpectedControl& want = c.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(want.id));
            EXPECT_EQ(controls[i].id, want.id);
            EXPECT_EQ(controls[i].className, want.className);
            if (want.text) {
                EXPECT_EQ(controls[i].text, want.text);
            }
            EXPECT_TRUE(HasBits(controls[i].style, want.styleBits)) << std::hex << controls[i].style;
        }
        if (std::string(c.name) == "ConfirmAll") {
            EXPECT_EQ(question, LoadText(IDS_ASK_RESTORE_OVER_NEWER));
        }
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
