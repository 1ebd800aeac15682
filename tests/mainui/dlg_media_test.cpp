// The unavailable-media question: each button's answer to the engine, the New button's start of
// the setup wizard (a fake one in the program folder), and Escape that only beeps.
#include <gtest/gtest.h>

#include "AppDialogIds.h"
#include "BackupSettings.h"
#include "UnavailableMediaDlg.h"
#include "FrameRigDialogs.h"

using namespace framerig;

namespace {

const char kCaption[] = "Tessarom: Unavailable Media";

class UnavailableMedia : public ::testing::Test {
protected:
    INT_PTR Run(const std::function<void(HWND)>& action)
    {
        return RunScripted(kCaption, [this] { CUnavailableMediaDlg dlg(nullptr, settings); return dlg.DoModal(); },
                           action);
    }

    CBackupSettings settings;
};

TEST_F(UnavailableMedia, EachButtonGivesItsAnswer)
{
    testsupport::FakePelandraFolder folder = ReadConfiguration(settings, "S:\\Store");
    struct Case { int button; INT_PTR answer; } cases[] = {
        {IDC_MEDIA_RETRY, 1}, {IDC_MEDIA_LOG, 3}, {IDC_MEDIA_STOP, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(Run([&](HWND dialog) { Click(dialog, c.button); }), c.answer);
    }
    // Enter presses the default button, Try Again.
    EXPECT_EQ(Run([](HWND dialog) { PressKey(dialog, VK_RETURN); }), 1);
    EXPECT_TRUE(folder.CommandLines().empty()) << "only New starts the setup wizard";
}

TEST_F(UnavailableMedia, NewStartsTheSetupWizardAndLogs)
{
    testsupport::FakePelandraFolder folder = ReadConfiguration(settings, "S:\\Store");
    EXPECT_EQ(Run([](HWND dialog) { Click(dialog, IDC_MEDIA_NEW); }), 3);
    ASSERT_TRUE(folder.WaitForRuns(1));
    ASSERT_EQ(folder.CommandLines().size(), 1u);
    EXPECT_EQ(folder.CommandLines()[0], folder.ExpectedCommandLine("/NewBackupLocation"));
}

TEST_F(UnavailableMedia, NewWithoutASetupWizardStillLogsAndSaysNothing)
{
    testsupport::FakePelandraFolder folder = ReadConfiguration(settings, "S:\\Store");
    folder.RemovePelandra();
    EXPECT_EQ(Run([](HWND dialog) { Click(dialog, IDC_MEDIA_NEW); }), 3);
    HWND box = WaitForDialog("", 500);
    EXPECT_EQ(box, nullptr) << "no message box after the failed start: \"" << (box ? WindowText(box) : "") << "\" "
                            << (box ? ItemText(box, 0xFFFF) : "");
}

TEST_F(UnavailableMedia, LocationGetsItsBackslash)
{
    for (const char* location : {"S:\\Store", "S:\\"}) {
        ReadConfiguration(settings, location);
        std::string shown;
        Run([&](HWND dialog) {
            shown = ItemText(dialog, IDC_MEDIA_LOCATION);
            Click(dialog, IDC_MEDIA_LOG);
        });
        EXPECT_EQ(shown, location[3] ? std::string(location) + "\\" : std::string(location));
    }
}

TEST_F(UnavailableMedia, EscapeAndCloseOnlyBeep)
{
    ReadConfiguration(settings, "S:\\Store");
    bool openAfterEscape = false, openAfterCancel = false, openAfterClose = false;
    INT_PTR answer = Run([&](HWND dialog) {
        PressKey(dialog, VK_ESCAPE);
        Settle(dialog);
        openAfterEscape = IsWindowVisible(dialog) != FALSE;
        SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        openAfterCancel = IsWindowVisible(dialog) != FALSE;
        SendMessageA(dialog, WM_CLOSE, 0, 0);
        openAfterClose = IsWindowVisible(dialog) != FALSE;
        Click(dialog, IDC_MEDIA_STOP);
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(answer, 4);
}

}  // namespace
