// The report windows' item dialogs in a test process with the program's frame and a real engine:
// the new-location check over a table of typed texts, the trimming rules, the state text, and
// the file-properties and rename-or-move dialogs run for real on stored and made-up records.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "FilePropertiesDlg.h"
#include "ItemDialogIds.h"
#include "ItemDialogRules.h"
#include "ItemDialogs.h"
#include "MoveFileDlg.h"
#include "ReportLookup.h"
#include "ResourceIds.h"
#include "TestSupport.h"
#include "UIState.h"
#include "FrameRig.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using namespace testsupport;

namespace {

// ---- the new location ----

struct LocationCase {
    const char* typed;
    const char* original;
    bool folder;
    NewLocationVerdict expected;
};

void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << "\"" << c.typed << "\" for " << (c.folder ? "folder " : "file ") << c.original;
}

constexpr auto kAccept = NewLocationVerdict::Accept;
constexpr auto kRefuse = NewLocationVerdict::Refuse;
constexpr auto kIgnore = NewLocationVerdict::Ignore;

const LocationCase kLocationCases[] = {
    {"D:\\Docs\\b.doc", "C:\\Docs\\a.doc", false, kAccept},
    {"  D:\\Docs\\b.doc\t", "C:\\Docs\\a.doc", false, kAccept},
    {"D:", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"\\\\srv\\share\\b.doc", "C:\\Docs\\a.doc", false, kAccept},
    {"\\\\srv\\share", "C:\\Docs\\a.doc", false, kRefuse},
    {"\\\\srv", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\Docs\\..\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\Docs\\..", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\Docs\\.", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\.\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:/Docs/../b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\Docs/b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"\\\\srv\\share\\..", "C:\\Docs\\a.doc", false, kRefuse},
    {"D:\\Docs\\\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"Docs\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"\\Docs\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"\\\\\\srv\\share\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"1:\\Docs\\b.doc", "C:\\Docs\\a.doc", false, kRefuse},
    {"C:\\DOCS\\A.DOC\\", "C:\\Docs\\a.doc", false, kIgnore},
    {"C:\\Docs\\a.doc\\\\", "C:\\Docs\\a.doc", false, kIgnore},
    {"", "C:\\Docs\\a.doc", false, kIgnore},
    {"   ", "C:\\Docs\\a.doc", false, kIgnore},
    {"E:\\moved\\b.doc", "W:\\Docs\\b.doc", false, kAccept},
    // Folder records need no file name.
    {"D:", "C:\\Docs", true, kAccept},
    {"D:\\", "C:\\Docs", true, kAccept},
    {"\\\\srv\\share", "C:\\Docs", true, kAccept},
    {"\\\\srv\\share\\Docs", "C:\\Docs", true, kAccept},
    {"D:\\Docs\\..", "C:\\Docs", true, kRefuse},
    {"\\\\srv\\share\\..", "C:\\Docs", true, kRefuse},
    {"D:/Docs", "C:\\Docs", true, kRefuse},
    {"\\\\srv", "C:\\Docs", true, kRefuse},
    {"c:\\docs\\", "C:\\Docs", true, kIgnore},
    // A bare server entry may become another server or a drive.
    {"\\\\other", "\\\\srv", true, kAccept},
    {"D:", "\\\\srv", true, kAccept},
    {"\\\\..", "\\\\srv", true, kRefuse},
    {"Docs", "\\\\srv", true, kRefuse},
};

class NewLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(NewLocationTest, VerdictOfOk)
{
    const LocationCase& c = GetParam();
    EXPECT_EQ(CheckNewLocation(c.typed, c.original, c.folder), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, NewLocationTest, ::testing::ValuesIn(kLocationCases));

TEST(ItemDialogRules, TrimmingForButtonsAndForOk)
{
    const struct {
        const char* typed;
        const char* buttons;
        const char* move;
    } cases[] = {
        {"  D:\\a\\b.doc  ", "D:\\a\\b.doc", "D:\\a\\b.doc"},
        {"\tD:\\a\\", "D:\\a", "D:\\a"},
        {"D:\\a\\\\", "D:\\a\\", "D:\\a"},
        {"\\\\", "\\", ""},
        {"  ", "", ""},
        {"D:\\a\\ ", "D:\\a", "D:\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(LocationForButtons(c.typed), c.buttons);
        EXPECT_EQ(LocationForMove(c.typed), c.move);
    }
    // OK is offered for a text that differs once one trailing "\" is gone, even when pressing
    // it then finds the original location.
    EXPECT_TRUE(MoveTextDiffers("C:\\Docs\\a.doc\\\\", "C:\\Docs\\a.doc"));
    EXPECT_FALSE(MoveTextDiffers("c:\\docs\\A.DOC\\ ", "C:\\Docs\\a.doc"));
    EXPECT_FALSE(MoveTextDiffers("  ", "C:\\Docs\\a.doc"));
    EXPECT_TRUE(MoveTextDiffers("D:\\x", "C:\\Docs\\a.doc"));
}

TEST(ItemDialogRules, StateText)
{
    const struct {
        uint16_t flags;
        const char* text;
    } cases[] = {
        {RF_BACKED_UP, "Backed up"},
        {0, "Not backed up yet"},
        {RF_DIRECTORY | RF_BACKED_UP, "Directory"},
        {RF_BACKED_UP | RF_COMPRESSED, "Backed up, Compressed"},
        {RF_DEFERRED | RF_NOT_MATCHING | RF_COMPRESSED | RF_ORIGINAL_DELETED | RF_CORRUPTED,
         "Not backed up yet, Corrupted, Original deleted, Compressed, Original does not match, Backup deferred"},
        {RF_DIRECTORY | RF_CORRUPTED, "Directory, Corrupted"},
        {RF_BACKED_UP | RF_FREE | RF_LOGGED | RF_NAME_TRUNCATED, "Backed up"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordStateText(c.flags), c.text) << std::hex << c.flags;
}

TEST(ItemDialogRules, VersionKeptAcrossRefresh)
{
    EXPECT_EQ(KeptVersionSelection(2, 3), 2);
    EXPECT_EQ(KeptVersionSelection(2, 2), 0);
    EXPECT_EQ(KeptVersionSelection(1, 2), 1);
    EXPECT_EQ(KeptVersionSelection(-1, 3), 0);
    EXPECT_EQ(KeptVersionSelection(0, 0), 0);
}

// ---- the dialogs on the frame ----

std::string Text(HWND dialog, int id)
{
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

std::vector<std::string> VersionEntries(HWND dialog)
{
    std::vector<std::string> entries;
    HWND list = GetDlgItem(dialog, IDC_PROPS_VERSION_LIST);
    const int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[64] = {};
        SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

int ChosenVersion(HWND dialog)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, IDC_PROPS_VERSION_LIST, CB_GETCURSEL, 0, 0));
}

// Chooses an entry as the user does: the list's selection, then its notification.
void ChooseVersion(HWND dialog, int version)
{
    SendDlgItemMessageA(dialog, IDC_PROPS_VERSION_LIST, CB_SETCURSEL, version, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PROPS_VERSION_LIST, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_PROPS_VERSION_LIST)));
}

// With ITEM_DIALOG_PAUSE_MS set, the dialog stays up that long (time to photograph it).
void PauseToLook()
{
    char text[16] = {};
    if (!GetEnvironmentVariableA("ITEM_DIALOG_PAUSE_MS", text, sizeof text))
        return;
    const DWORD until = GetTickCount() + static_cast<DWORD>(atoi(text));
    PumpUntil([&] { return static_cast<int>(GetTickCount() - until) >= 0; }, 120000);
}

bool Enabled(HWND dialog, int id)
{
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

class ItemDialogsTest : public FrameTest {
protected:
    void TearDown() override
    {
        CloseAllItemDialogs();
        PumpPending();
        OperationRunning = false;
        FrameTest::TearDown();
    }

    HWND PropertiesWindow() const { return FilePropertiesDialog.dialog ? FilePropertiesDialog.dialog->m_hWnd : nullptr; }
    HWND MoveWindow() const { return MoveFileDialog.dialog ? MoveFileDialog.dialog->m_hWnd : nullptr; }
};

TEST_F(ItemDialogsTest, PropertiesOfAStoredFile)
{
    StartBackingUpAtOnce();
    const std::wstring path = Store(L"a.doc", std::string(3000, 'a'));
    const BackupRecord* record = ActivityRow(path);
    ASSERT_NE(record, nullptr);
    CActiveView* view = FindReportView(0);
    ASSERT_TRUE(OpenFilePropertiesDialog(view, record));
    HWND dialog = PropertiesWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(testsupport::Narrow(testsupport::WindowTextOf(dialog)), "File properties");
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Text(dialog, IDC_ITEM_ORIGINAL), Narrow(path));
    EXPECT_EQ(Text(dialog, IDC_PROPS_VERSIONS), "1");
    EXPECT_EQ(Text(dialog, IDC_PROPS_STATE), "Backed up");
    EXPECT_EQ(Text(dialog, IDC_PROPS_TOTAL_SIZE), "3K (3072 bytes)");
    EXPECT_EQ(VersionEntries(dialog), std::vector<std::string>{"0"});
    EXPECT_EQ(ChosenVersion(dialog), 0);
    EXPECT_EQ(Text(dialog, IDC_PROPS_LOCATION), Narrow(engine->GetVersionPath(record, 0)));
    EXPECT_EQ(Text(dialog, IDC_PROPS_SIZE), "3K (3000 bytes)");
    const std::string time = Text(dialog, IDC_PROPS_TIME);
    EXPECT_NE(time, "Unavailable");
    EXPECT_EQ(time.size(), std::string("03-Jan-2027, Sun 14:33:43").size()) << time;
    PauseToLook();
    // A second one does not open while the first is up.
    EXPECT_FALSE(OpenFilePropertiesDialog(view, record));
    // The record's departure closes it and clears what it held.
    CloseItemDialogsFor(record);
    PumpPending();
    EXPECT_EQ(FilePropertiesDialog.dialog, nullptr);
    EXPECT_EQ(FilePropertiesDialog.record, nullptr);
    EXPECT_EQ(FilePropertiesDialog.view, nullptr);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(ItemDialogsTest, VersionListKeepsItsChoiceWhileTheVersionExists)
{
    StartBackingUpAtOnce();
    FakeRecord fake(workFolder + L"gone\\report.doc", RF_BACKED_UP | RF_COMPRESSED);
    BackupRecord* record = fake.get();
    record->versionCount = 3;
    record->sizeKB = 7;
    ASSERT_TRUE(OpenFilePropertiesDialog(FindReportView(0), record));
    HWND dialog = PropertiesWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(VersionEntries(dialog), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Text(dialog, IDC_PROPS_STATE), "Backed up, Compressed");
    ChooseVersion(dialog, 2);
    EXPECT_EQ(Text(dialog, IDC_PROPS_LOCATION), Narrow(engine->GetVersionPath(record, 2)));
    // No stored file there.
    EXPECT_EQ(Text(dialog, IDC_PROPS_SIZE), "Unavailable");
    EXPECT_EQ(Text(dialog, IDC_PROPS_TIME), "Unavailable");

    record->versionCount = 2;
    RefreshItemDialogsFor(record);
    EXPECT_EQ(VersionEntries(dialog), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(ChosenVersion(dialog), 0);
    EXPECT_EQ(Text(dialog, IDC_PROPS_VERSIONS), "2");
    EXPECT_EQ(Text(dialog, IDC_PROPS_LOCATION), Narrow(engine->GetVersionPath(record, 0)));

    ChooseVersion(dialog, 1);
    record->versionCount = 3;
    RefreshItemDialogsFor(record);
    EXPECT_EQ(ChosenVersion(dialog), 1);
    EXPECT_EQ(Text(dialog, IDC_PROPS_LOCATION), Narrow(engine->GetVersionPath(record, 1)));

    // Without versions the list is empty and the version fields stay as they were.
    record->versionCount = 0;
    RefreshItemDialogsFor(record);
    EXPECT_TRUE(VersionEntries(dialog).empty());
    EXPECT_EQ(Text(dialog, IDC_PROPS_LOCATION), Narrow(engine->GetVersionPath(record, 1)));
}

TEST_F(ItemDialogsTest, MoveDialogFollowsTheEngineAndRefusesAliases)
{
    StartBackingUpAtOnce();
    const std::wstring path = Store(L"b.doc", "bbb");
    const BackupRecord* record = ActivityRow(path);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(OpenMoveFileDialog(FindReportView(0), record));
    HWND dialog = MoveWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(testsupport::Narrow(testsupport::WindowTextOf(dialog)), "Rename or move file");
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Text(dialog, IDC_ITEM_ORIGINAL), Narrow(path));
    EXPECT_EQ(Text(dialog, IDC_MOVE_NEW_LOCATION), Narrow(path));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_MOVE_NEW_LOCATION));
    PumpPending();
    EXPECT_FALSE(Enabled(dialog, IDOK));  // unchanged
    EXPECT_TRUE(Enabled(dialog, IDC_MOVE_SIMILAR));

    SetDlgItemTextA(dialog, IDC_MOVE_NEW_LOCATION, "W:\\moved\\b.doc");
    EXPECT_TRUE(Enabled(dialog, IDOK));
    PauseToLook();
    // A long operation disables both buttons within the timer's period, and its end brings
    // them back.
    OperationRunning = true;
    const DWORD start = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return !Enabled(dialog, IDOK) && !Enabled(dialog, IDC_MOVE_SIMILAR); }, 2000));
    EXPECT_LE(GetTickCount() - start, 1000u);
    OperationRunning = false;
    ASSERT_TRUE(PumpUntil([&] { return Enabled(dialog, IDOK) && Enabled(dialog, IDC_MOVE_SIMILAR); }, 2000));

    // An alias in the path: 5019, the dialog stays with the focus back in the edit.
    SetDlgItemTextA(dialog, IDC_MOVE_NEW_LOCATION, "W:\\moved\\..");
    DialogAnswerer refusal(TextContains("You should enter fully qualified path"), IDOK);
    SetFocus(GetDlgItem(dialog, IDOK));
    PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    ASSERT_TRUE(PumpUntil([&] { return refusal.Answered(); }, 15000)) << refusal.Log();
    PumpPending();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_MOVE_NEW_LOCATION));
    EXPECT_EQ(MoveFileDialog.record, record);

    // The same path once trailing backslashes are gone: nothing happens.
    SetDlgItemTextA(dialog, IDC_MOVE_NEW_LOCATION, (Narrow(path) + "\\\\").c_str());
    EXPECT_TRUE(Enabled(dialog, IDOK));
    SendMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    EXPECT_TRUE(IsWindow(dialog));

    // A record that became corrupted closes the dialog at its refresh.
    BackupRecord* writable = const_cast<BackupRecord*>(record);
    const uint16_t flags = writable->flags;
    writable->flags = static_cast<uint16_t>(flags | RF_CORRUPTED);
    RefreshItemDialogsFor(record);
    writable->flags = flags;
    PumpPending();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(MoveFileDialog.dialog, nullptr);
    EXPECT_EQ(MoveFileDialog.record, nullptr);
}

TEST_F(ItemDialogsTest, OpenersFollowTheirRules)
{
    StartBackingUpAtOnce();
    FakeRecord corrupted(workFolder + L"c.doc", RF_BACKED_UP | RF_CORRUPTED);
    FakeRecord folder(workFolder + L"Sub", RF_DIRECTORY);
    FakeRecord file(workFolder + L"f.doc", RF_BACKED_UP);
    CActiveView* view = FindReportView(0);
    EXPECT_FALSE(OpenMoveFileDialog(view, corrupted.get()));
    EXPECT_FALSE(OpenFilePropertiesDialog(view, folder.get()));
    OperationRunning = true;
    EXPECT_FALSE(OpenMoveFileDialog(view, file.get()));
    OperationRunning = false;
    EXPECT_TRUE(OpenMoveFileDialog(view, folder.get()));
    HWND first = MoveWindow();
    // A second move dialog replaces the first.
    EXPECT_TRUE(OpenMoveFileDialog(view, file.get()));
    PumpPending();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(MoveFileDialog.record, file.get());
    ASSERT_TRUE(OpenFilePropertiesDialog(view, file.get()));
    // The view's end closes both; the program's end too.
    CloseItemDialogsOfView(view);
    PumpPending();
    EXPECT_EQ(MoveFileDialog.dialog, nullptr);
    EXPECT_EQ(FilePropertiesDialog.dialog, nullptr);
    ASSERT_TRUE(OpenFilePropertiesDialog(view, file.get()));
    ASSERT_TRUE(OpenMoveFileDialog(view, file.get()));
    CloseAllItemDialogs();
    PumpPending();
    EXPECT_EQ(MoveFileDialog.dialog, nullptr);
    EXPECT_EQ(FilePropertiesDialog.dialog, nullptr);
}

TEST_F(ItemDialogsTest, ActionsFollowTheDialogsRecordAndDoNothingWithoutOne)
{
    StartBackingUpAtOnce();
    CActiveView* view = FindReportView(0);
    FakeRecord fake(workFolder + L"two.doc", RF_BACKED_UP);
    BackupRecord* record = fake.get();
    record->versionCount = 2;
    const UINT actions[] = {ID_ITEM_BACKUP_THIS_FILE, ID_ITEM_OPEN_ORIGINAL, ID_ITEM_COMPARE,
                            ID_ITEM_SIMILAR_NAME_SEARCH, ID_ITEM_RESTORE_LATEST, ID_ITEM_RESTORE_SELECTED_VERSION,
                            ID_ITEM_MOVE_OR_RENAME, ID_ITEM_DELETE, ID_ITEM_DELETE_OLD_REVISIONS};
    auto enabled = [&](UINT id) {
        CCmdUI item(id);
        EXPECT_TRUE(RouteItemDialogCommand(view, id, CN_UPDATE_COMMAND_UI, &item));
        return item.m_bEnabled != FALSE;
    };
    ASSERT_TRUE(OpenFilePropertiesDialog(view, record));
    PumpUntil([] { return !OperationRunning; });
    for (UINT id : actions)
        EXPECT_TRUE(enabled(id)) << id;
    // One version left, or a corrupted record: no old versions to delete, and no move.
    record->versionCount = 1;
    EXPECT_FALSE(enabled(ID_ITEM_DELETE_OLD_REVISIONS));
    record->flags |= RF_CORRUPTED;
    EXPECT_FALSE(enabled(ID_ITEM_MOVE_OR_RENAME));
    EXPECT_TRUE(enabled(ID_ITEM_DELETE));
    record->flags &= ~RF_CORRUPTED;
    // Busy: only Open original stays.
    OperationRunning = true;
    for (UINT id : actions)
        EXPECT_EQ(enabled(id), id == ID_ITEM_OPEN_ORIGINAL) << id;
    OperationRunning = false;

    // The record left its list while the menu was open: every command arrives and does
    // nothing (no box, no request, no dialog).
    CloseItemDialogsFor(record);
    PumpPending();
    for (UINT id : actions) {
        EXPECT_FALSE(enabled(id)) << id;
        EXPECT_TRUE(RouteItemDialogCommand(view, id, CN_COMMAND, nullptr)) << id;
    }
    PumpPending();
    EXPECT_FALSE(engine->RequestWaiting());
    EXPECT_FALSE(OperationRunning);
    EXPECT_EQ(MoveFileDialog.dialog, nullptr);
    // Not one of the dialogs' commands: left to the view.
    EXPECT_FALSE(RouteItemDialogCommand(view, ID_COMPARE, CN_COMMAND, nullptr));
}

TEST_F(ItemDialogsTest, HelpOpensEachDialogsContext)
{
    StartBackingUpAtOnce();
    const std::wstring log = base + L"help.log";
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", log.c_str());
    FakeRecord fake(workFolder + L"h.doc", RF_BACKED_UP);
    CActiveView* view = FindReportView(0);
    ASSERT_TRUE(OpenFilePropertiesDialog(view, fake.get()));
    ASSERT_TRUE(OpenMoveFileDialog(view, fake.get()));
    for (HWND dialog : {PropertiesWindow(), MoveWindow()}) {
        HELPINFO help = {};
        help.cbSize = sizeof help;
        EXPECT_EQ(SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&help)), TRUE);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ID_HELP_CONTENTS, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, ID_HELP_CONTENTS)));
    }
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", nullptr);
    std::vector<std::string> contexts;
    std::string text = ReadFileBytes(log);
    for (size_t at = 0; (at = text.find("context ", at)) != std::string::npos; at += 8)
        contexts.push_back(text.substr(at + 8, 3));
    EXPECT_EQ(contexts, (std::vector<std::string>{"103", "103", "104", "104"})) << text;
    // Both stay open.
    EXPECT_NE(PropertiesWindow(), nullptr);
    EXPECT_NE(MoveWindow(), nullptr);
}

}  // namespace
