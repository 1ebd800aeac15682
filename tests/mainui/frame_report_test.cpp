// The report windows' commands in the frame of a test process: which commands the selection, the
// window's list and a busy engine enable, the context menu each selection gets, "Backup selected
// file(s)" and its refusals, and (with a running engine whose freed list nodes are poisoned) a
// refill of the Backed up files window while announcements of its old rows are still queued.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FileNameList.h"
#include "FrameReports.h"
#include "MainFrame.h"
#include "ReportLookup.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "TestSupport.h"
#include "UIState.h"
#include "FrameRig.h"
#include "lists/ListsPart.h"
#include "requests/EngineRequest.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using testsupport::Narrow;

namespace {

std::string FirstLine(UINT id)
{
    const std::string text = LoadText(id);
    return text.substr(0, text.find('\n'));
}

// A frame whose engine is never started: requests wait in its slot, where the test reads them.
class ReportCommandsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateFrameOnIdleEngine(true));
        frame->CloseAllReportWindows();
        PumpPending();
        OpenBackedUpFilesView(nullptr, true, SORT_BY_NAME);
        view = FindReportView(LIST_BACKED_UP);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(engine->Requests.WaitingCode(), OP_READ_FOLDER);
        Discard();
        frame->SendMessage(WM_ENGINE_OP_STARTED, OP_READ_FOLDER, 1);
        frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, 1);
        // Rows as the read announces them (sorted: the folder first).
        folder = Add(L"W:\\Docs\\Sub", RF_DIRECTORY, 0);
        fileA = Add(L"W:\\Docs\\a.txt", RF_BACKED_UP, 2);
        fileB = Add(L"W:\\Docs\\b.txt", RF_BACKED_UP, 3);
        corrupted = Add(L"W:\\Docs\\c.txt", RF_BACKED_UP | RF_CORRUPTED, 2);
        oneVersion = Add(L"W:\\Docs\\d.txt", RF_BACKED_UP, 1);
        ASSERT_EQ(view->RowCount(), 5);
    }
    void TearDown() override
    {
        engine->Requests.SetRefusedForTest(false);
        OperationRunning = false;
        OperationSequence = OperationSequenceRecord();
        FrameTest::TearDown();
        records.clear();
    }

    BackupRecord* Add(const std::wstring& path, uint16_t flags, uint32_t versions)
    {
        records.push_back(MakeListRecord(path, flags, versions));
        frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0,
                           reinterpret_cast<LPARAM>(records.back()->get()));
        return records.back()->get();
    }
    void Select(const std::vector<const BackupRecord*>& chosen)
    {
        ListView_SetItemState(view->m_hWnd, -1, 0, LVIS_SELECTED);
        for (const BackupRecord* record : chosen)
            ListView_SetItemState(view->m_hWnd, view->RowOf(record), LVIS_SELECTED, LVIS_SELECTED);
    }
    void Discard()
    {
        RequestArgs taken;
        engine->Requests.DiscardWaitingLocked(&taken);
    }

    CActiveView* view = nullptr;
    BackupRecord* folder = nullptr;
    BackupRecord* fileA = nullptr;
    BackupRecord* fileB = nullptr;
    BackupRecord* corrupted = nullptr;
    BackupRecord* oneVersion = nullptr;
    std::vector<std::unique_ptr<Record>> records;
};

// The commands whose rule looks at the selection.
const UINT kSelectionCommands[] = {ID_OPEN_FOLDER,      ID_OPEN_ORIGINAL,   ID_SIMILAR_NAME_SEARCH,
                                   ID_COMPARE,          ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS,
                                   ID_RESTORE_LATEST_REVISION, ID_BACKUP_SELECTED};

struct SelectionCase {
    const char* name;
    std::vector<int> rows;  // 0 folder, 1 a.txt, 2 b.txt, 3 corrupted c.txt, 4 one-version d.txt
    std::set<UINT> enabled; // of kSelectionCommands, while not busy
    UINT contextMenu;
};

const SelectionCase kSelectionCases[] = {
    {"None", {}, {}, IDR_CONTEXT_SELECTION},
    {"OneFile", {1},
     {ID_OPEN_ORIGINAL, ID_SIMILAR_NAME_SEARCH, ID_COMPARE, ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS,
      ID_RESTORE_LATEST_REVISION, ID_BACKUP_SELECTED},
     IDR_CONTEXT_FILE},
    {"OneFolder", {0},
     {ID_OPEN_FOLDER, ID_SIMILAR_NAME_SEARCH, ID_COMPARE, ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS,
      ID_RESTORE_LATEST_REVISION},
     IDR_CONTEXT_FOLDER},
    {"TwoFiles", {1, 2},
     {ID_COMPARE, ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS, ID_RESTORE_LATEST_REVISION, ID_BACKUP_SELECTED},
     IDR_CONTEXT_SELECTION},
    {"FileAndFolder", {0, 1},
     {ID_COMPARE, ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS, ID_RESTORE_LATEST_REVISION}, IDR_CONTEXT_SELECTION},
    {"CorruptedFile", {3},
     {ID_OPEN_ORIGINAL, ID_SIMILAR_NAME_SEARCH, ID_COMPARE, ID_DELETE_SELECTED, ID_RESTORE_LATEST_REVISION,
      ID_BACKUP_SELECTED},
     IDR_CONTEXT_FILE},
    {"OneVersionFile", {4},
     {ID_OPEN_ORIGINAL, ID_SIMILAR_NAME_SEARCH, ID_COMPARE, ID_DELETE_SELECTED, ID_RESTORE_LATEST_REVISION,
      ID_BACKUP_SELECTED},
     IDR_CONTEXT_FILE},
};

// The three ways of being busy, and not busy.
enum class Busy { No, OperationRuns, SequenceActive, StorageClosed };

TEST_F(ReportCommandsTest, SelectionAndBusyDecideTheItemCommands)
{
    const BackupRecord* byRow[] = {folder, fileA, fileB, corrupted, oneVersion};
    for (const SelectionCase& c : kSelectionCases) {
        std::vector<const BackupRecord*> chosen;
        for (int row : c.rows)
            chosen.push_back(byRow[row]);
        Select(chosen);
        EXPECT_EQ(view->ContextMenuId(), c.contextMenu) << c.name;
        for (Busy busy : {Busy::No, Busy::OperationRuns, Busy::SequenceActive, Busy::StorageClosed}) {
            OperationRunning = busy == Busy::OperationRuns;
            OperationSequence.active = busy == Busy::SequenceActive;
            engine->State = busy == Busy::StorageClosed ? ENGINE_LOGGING : ENGINE_ACTIVE;
            for (UINT id : kSelectionCommands) {
                // Busy leaves only Open original, which starts no engine operation.
                bool expected = c.enabled.count(id) > 0;
                if (busy != Busy::No && id != ID_OPEN_ORIGINAL)
                    expected = false;
                EXPECT_EQ(UpdateCommand(frame, id).enabled, expected)
                    << c.name << " busy " << static_cast<int>(busy) << " command " << id;
            }
            EXPECT_TRUE(UpdateCommand(frame, ID_SELECT_ALL).enabled);
            EXPECT_TRUE(UpdateCommand(frame, ID_CONTEXT_MENU).enabled);
        }
        OperationRunning = false;
        OperationSequence.active = false;
        engine->State = ENGINE_ACTIVE;
    }
}

TEST_F(ReportCommandsTest, TheWindowsListDecidesTheListCommands)
{
    struct KindCase {
        const char* title;
        bool expanded, refresh, clearAll, clearSelected;
    };
    const KindCase cases[] = {
        {"Current activity", false, true, true, true},
        {"Exceptions", false, false, false, false},
        {"Backed up files: ", true, true, false, false},
        {"Similar name search results: W:\\Docs\\a.txt", false, false, false, false},
    };
    Select({fileA});
    for (const KindCase& c : cases) {
        view->GetDocument()->SetPathName(c.title, FALSE);
        EXPECT_EQ(UpdateCommand(frame, ID_EXPANDED_VIEW).enabled, c.expanded) << c.title;
        EXPECT_EQ(UpdateCommand(frame, ID_REFRESH).enabled, c.refresh) << c.title;
        EXPECT_EQ(UpdateCommand(frame, ID_CLEAR_ALL_ACTIVITY).enabled, c.clearAll) << c.title;
        EXPECT_EQ(UpdateCommand(frame, ID_CLEAR_SELECTED_ACTIVITY).enabled, c.clearSelected) << c.title;
        EXPECT_FALSE(UpdateCommand(frame, ID_BACK).enabled) << c.title << ": the top level has no parent";
    }
    // Current activity: clearing the selection needs one, clearing all needs rows.
    view->GetDocument()->SetPathName("Current activity", FALSE);
    Select({});
    EXPECT_FALSE(UpdateCommand(frame, ID_CLEAR_SELECTED_ACTIVITY).enabled);
    EXPECT_TRUE(UpdateCommand(frame, ID_CLEAR_ALL_ACTIVITY).enabled);
    ListView_DeleteAllItems(view->m_hWnd);
    EXPECT_FALSE(UpdateCommand(frame, ID_CLEAR_ALL_ACTIVITY).enabled);
}

TEST_F(ReportCommandsTest, ExpandedViewIsCheckedForTheWholeTreeAndAsksForIt)
{
    EXPECT_EQ(UpdateCommand(frame, ID_EXPANDED_VIEW).check, 0) << "one level";
    frame->SendMessage(WM_COMMAND, ID_EXPANDED_VIEW, 0);
    ASSERT_EQ(engine->Requests.WaitingCode(), OP_READ_FOLDER);
    const auto* read = std::get_if<ReadFolderRequest>(&engine->Requests.Waiting().args);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->allDepths, 1);
    EXPECT_EQ(view->RowCount(), 0) << "the old rows go at once";
    EXPECT_FALSE(view->NamesOnly());
    EXPECT_EQ(view->GetDocument()->GetTitle(), "Backed up files: ");
    Discard();
    frame->SendMessage(WM_ENGINE_OP_STARTED, OP_READ_FOLDER, 1);
    frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, 1);
    EXPECT_EQ(UpdateCommand(frame, ID_EXPANDED_VIEW).check, 1);
}

TEST_F(ReportCommandsTest, ARefusedFolderReadShowsItsBoxAndClosesTheWindow)
{
    engine->Requests.SetRefusedForTest(true);
    DialogAnswerer box(TextContains(FirstLine(IDS_ERR_START_READ_DIR)), IDOK);
    frame->SendMessage(WM_COMMAND, ID_REFRESH, 0);
    PumpPending();
    EXPECT_TRUE(box.Answered()) << box.Log();
    EXPECT_EQ(FindReportView(LIST_BACKED_UP), nullptr);
    EXPECT_FALSE(RefillPending[LIST_BACKED_UP]) << "nothing is dropped for a read that never comes";
}

TEST_F(ReportCommandsTest, BackupSelectedHandsTheFilesOverAsOneList)
{
    Select({folder, fileA, fileB});
    view->BackupSelected();
    ASSERT_EQ(engine->Requests.WaitingCode(), OP_BACKUP_FILES);
    const auto* request = std::get_if<BackupFilesRequest>(&engine->Requests.Waiting().args);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->lists.Count(), 1);
    CFileNameList* names = request->lists.Lists()[0];
    EXPECT_EQ(names->count, 2u) << "the folder is skipped";
    EXPECT_EQ(names->totalSize, 0u);
    EXPECT_STREQ(names->label, "");
    const char* first = names->GetFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "W:\\Docs\\a.txt");
    const char* second = names->GetNext();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second, "W:\\Docs\\b.txt");
    EXPECT_EQ(names->GetNext(), nullptr);
    Discard();  // the slot frees what it holds

    // Only folders selected: nothing to ask.
    Select({folder});
    view->BackupSelected();
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
}

TEST_F(ReportCommandsTest, ARefusedOrDroppedBackupOfSelectedFilesShowsItsBox)
{
    Select({fileA});
    {
        engine->Requests.SetRefusedForTest(true);
        DialogAnswerer box(TextContains(FirstLine(IDS_ERR_START_BACKUP_FILES)), IDOK);
        view->BackupSelected();
        PumpPending();
        EXPECT_TRUE(box.Answered()) << box.Log();
        EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
        engine->Requests.SetRefusedForTest(false);
    }
    {
        // Another request waits: the new one is dropped, and the user is told.
        ASSERT_EQ(engine->RequestValidate(), 0);
        DialogAnswerer box(TextContains(FirstLine(IDS_ERR_START_BACKUP_FILES)), IDOK);
        view->BackupSelected();
        PumpPending();
        EXPECT_TRUE(box.Answered()) << box.Log();
        EXPECT_EQ(engine->Requests.WaitingCode(), OP_VALIDATE) << "the waiting request stays";
        Discard();
    }
}

TEST_F(ReportCommandsTest, SelectAllSelectsEveryRow)
{
    Select({});
    frame->SendMessage(WM_COMMAND, ID_SELECT_ALL, 0);
    EXPECT_EQ(view->SelectedCount(), view->RowCount());
}

// ---- with a running engine ----

class ReportRefillTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        SetFreedNodePoisoning(true);
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        SetFreedNodePoisoning(false);
    }
    // Every row's record is whole (none poisoned) and each record has one row.
    void ExpectLiveRows(CActiveView* view, int expected)
    {
        std::set<std::wstring> paths;
        for (int row = 0; row < view->RowCount(); ++row) {
            const BackupRecord* record = view->RecordAt(row);
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->format, FREED_NODE_POISON) << "row " << row << " is freed";
            paths.insert(std::wstring(record->path, record->length));
        }
        EXPECT_EQ(view->RowCount(), expected);
        EXPECT_EQ(static_cast<int>(paths.size()), view->RowCount()) << "no record twice";
    }
};

TEST_F(ReportRefillTest, QueuedAnnouncementsOfTheOldRowsAreDroppedByARefill)
{
    StartBackingUpAtOnce();
    for (int i = 0; i < 4; ++i)
        testsupport::WriteFileBytes(workFolder + L"file" + std::to_wstring(i) + L".txt", "content " + std::to_string(i));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(WaitForBackedUp(workFolder + L"file" + std::to_wstring(i) + L".txt", 60000)) << i;
    PumpUntil([] { return UserInterfaceIdle(); });
    OpenBackedUpFilesView(nullptr, false, SORT_BY_NAME);  // the whole tree
    CActiveView* view = FindReportView(LIST_BACKED_UP);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !OperationRunning && view->RowCount() == 4; })) << view->RowCount();

    ASSERT_TRUE(PumpUntil([] { return !EngineBusyForRequests(); }, 10000));
    // A merge's live joins of the old rows, still queued when the refill is asked for.
    for (int row = 0; row < view->RowCount(); ++row) {
        const LPARAM record = reinterpret_cast<LPARAM>(view->RecordAt(row));
        frame->PostMessage(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_BACKED_UP), 0, record);
        frame->PostMessage(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP), 0, record);
    }
    view->OnCmdMsg(ID_REFRESH, CN_COMMAND, nullptr);
    EXPECT_TRUE(RefillPending[LIST_BACKED_UP]);
    ASSERT_TRUE(PumpUntil([&] { return !RefillPending[LIST_BACKED_UP] && !OperationRunning; }));
    PumpPending();
    ExpectLiveRows(view, 4);
}

}  // namespace
