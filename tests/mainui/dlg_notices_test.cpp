// The notices with a check box that writes [General] at once (read error, setup program
// detected), the first-run dialog's two ways on, and the About box.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AboutDlg.h"
#include "AppDialogIds.h"
#include "BackupSettings.h"
#include "FirstRunDlg.h"
#include "ReadErrorDlg.h"
#include "ResourceIds.h"
#include "SetupDetectedDlg.h"
#include "FrameRigDialogs.h"

using namespace framerig;

namespace {

class Notices : public ::testing::Test {
protected:
    CBackupSettings settings;
};

TEST_F(Notices, ReadErrorCheckBoxStopsFurtherNotices)
{
    struct Case {
        const char* name;
        bool check;            // the user checks "Ignore all further read errors"
        int show;              // ShowReadAccessErrors afterwards
        const char* written;   // the key in the file afterwards
    } cases[] = {
        {"left unchecked", false, 1, "<none>"},
        {"checked", true, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadConfiguration(settings, "S:\\Store");
        ASSERT_EQ(settings.ShowReadAccessErrors, 1);
        bool startedChecked = true;
        std::string path;
        INT_PTR result = RunScripted("Tessarom",
            [&] { CReadErrorDlg dlg(nullptr, "W:\\Docs\\locked.xls", settings); return dlg.DoModal(); },
            [&](HWND dialog) {
                startedChecked = IsChecked(dialog, IDC_READ_ERROR_IGNORE);
                path = ItemText(dialog, IDC_READ_ERROR_PATH);
                if (c.check)
                    Click(dialog, IDC_READ_ERROR_IGNORE);
                Click(dialog, IDOK);
            });
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(startedChecked) << "shown only while the notices are on";
        EXPECT_EQ(path, "W:\\Docs\\locked.xls");
        EXPECT_EQ(settings.ShowReadAccessErrors, c.show);
        EXPECT_EQ(GeneralValue(settings, "ShowReadAccessErrors"), c.written);
        // A new start reads what the dialog wrote.
        CBackupSettings reread;
        ASSERT_EQ(reread.Read(settings.ProgramFolder), 0);
        EXPECT_EQ(reread.ShowReadAccessErrors, c.show);
    }
}

TEST_F(Notices, ReadErrorWithTheBoxCheckedFromAnEarlierValue)
{
    // Shown while the value is off (an old configuration): the box starts checked, and clearing
    // it turns the notices on again.
    ReadConfiguration(settings, "S:\\Store", "ShowReadAccessErrors=0\n");
    bool startedChecked = false;
    RunScripted("Tessarom", [&] { CReadErrorDlg dlg(nullptr, "W:\\a", settings); return dlg.DoModal(); },
                [&](HWND dialog) {
                    startedChecked = IsChecked(dialog, IDC_READ_ERROR_IGNORE);
                    Click(dialog, IDC_READ_ERROR_IGNORE);
                    Click(dialog, IDOK);
                });
    EXPECT_TRUE(startedChecked);
    EXPECT_EQ(settings.ShowReadAccessErrors, 1);
    EXPECT_EQ(GeneralValue(settings, "ShowReadAccessErrors"), "1");
}

TEST_F(Notices, SetupDetectedOkAndCancel)
{
    struct Case {
        const char* name;
        bool uncheck;
        int button;
        INT_PTR result;
        int detection;
        const char* written;
    } cases[] = {
        {"OK as it is", false, IDOK, 1, 1, "1"},
        {"unchecked, OK", true, IDOK, 1, 0, "0"},
        {"unchecked, Cancel", true, IDCANCEL, 2, 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadConfiguration(settings, "S:\\Store", "SetupDetection=1\n");
        bool startedChecked = false;
        std::string path;
        INT_PTR result = RunScripted("Tessarom",
            [&] {
                CSetupDetectedDlg dlg(nullptr, settings);
                dlg.SetPath("W:\\Downloads\\Tools\\SETUP.EXE");
                return dlg.DoModal();
            },
            [&](HWND dialog) {
                startedChecked = IsChecked(dialog, IDC_SETUP_DETECTION);
                path = ItemText(dialog, IDC_SETUP_PATH);
                if (c.uncheck)
                    Click(dialog, IDC_SETUP_DETECTION);
                Click(dialog, c.button);
            });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(startedChecked);
        EXPECT_EQ(path, "W:\\Downloads\\Tools\\SETUP.EXE");
        EXPECT_EQ(settings.SetupDetection, c.detection);
        EXPECT_EQ(GeneralValue(settings, "SetupDetection"), c.written);
    }
}

TEST_F(Notices, SetupDetectedEscapeIsCancel)
{
    ReadConfiguration(settings, "S:\\Store", "SetupDetection=1\n");
    INT_PTR result = RunScripted("Tessarom",
        [&] { CSetupDetectedDlg dlg(nullptr, settings); return dlg.DoModal(); },
        [](HWND dialog) {
            Click(dialog, IDC_SETUP_DETECTION);
            PressKey(dialog, VK_ESCAPE);
        });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(settings.SetupDetection, 1);
    EXPECT_EQ(GeneralValue(settings, "SetupDetection"), "1");
}

TEST_F(Notices, FirstRunWaysOn)
{
    struct Case { const char* name; std::function<void(HWND)> act; INT_PTR result; } cases[] = {
        {"Continue", [](HWND d) { Click(d, IDC_FIRST_RUN_CONTINUE); }, 2},
        {"Backup Wizard", [](HWND d) { Click(d, IDC_FIRST_RUN_BACKUP); }, ID_BACKUP_WIZARD},
        {"Escape", [](HWND d) { PressKey(d, VK_ESCAPE); }, 2},
        {"Enter (Continue is the default)", [](HWND d) { PressKey(d, VK_RETURN); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunScripted("Tessarom", [] { CFirstRunDlg dlg(nullptr); return dlg.DoModal(); }, c.act), c.result);
    }
}

TEST_F(Notices, AboutBoxIsOwnedByTheMainWindow)
{
    MainWindowStandIn mainWindow;
    HWND owner = nullptr;
    INT_PTR result = RunScripted("About Tessarom", [] { CAboutDlg dlg; return dlg.DoModal(); }, [&](HWND dialog) {
        owner = GetWindow(dialog, GW_OWNER);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(owner, mainWindow.Handle());
}

}  // namespace
