// A program whose resources lack the dialog templates (only the string table and pictures): each
// dialog that cannot be made answers so that nothing repeats or breaks. The unavailable-media
// question logs, the restore question skips the file, the first-run dialog continues, the splash
// does not appear and leaves no object behind.
#include <gtest/gtest.h>

#include "AboutDlg.h"
#include "BackupSettings.h"
#include "ConfirmAllDlg.h"
#include "FirstRunDlg.h"
#include "ResourceIds.h"
#include "SplashWnd.h"
#include "UnavailableMediaDlg.h"
#include "FrameRigDialogs.h"

using namespace framerig;

namespace {

TEST(MissingTemplates, EachDialogGivesItsSafeAnswer)
{
    ASSERT_EQ(FindResourceA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(146), RT_DIALOG), nullptr)
        << "this program has no dialog templates";
    CBackupSettings settings;
    testsupport::FakePelandraFolder folder = ReadConfiguration(settings, "S:\\Store");

    CUnavailableMediaDlg media(nullptr, settings);
    EXPECT_EQ(media.DoModal(), 3) << "log: a try again would bring the question straight back";
    EXPECT_TRUE(folder.CommandLines().empty());

    CConfirmAllDlg confirm;
    confirm.Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    EXPECT_EQ(confirm.Ask(L"W:\\a.txt"), IDNO) << "the file is skipped, the restore goes on";
    EXPECT_FALSE(confirm.ToAllChosen());

    CFirstRunDlg firstRun(nullptr);
    EXPECT_EQ(firstRun.DoModal(), 2) << "continue: no command is posted";

    CAboutDlg about;
    EXPECT_EQ(about.DoModal(), -1);

    settings.SplashScreenDelay = 2000;
    EXPECT_EQ(CSplashWnd::Show(settings, nullptr), nullptr);
    EXPECT_EQ(CSplashWnd::Instances(), 0);
}

}  // namespace
