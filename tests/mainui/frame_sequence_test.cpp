// The operation sequencer on the real frame and a real report list of made-up records, with a
// recording engine: an engine object that was never started, whose waiting request the test
// reads and clears before it posts that operation's started and finished messages. The boxes
// are answered from each case's table by a watcher thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "TestSupport.h"
#include "UISettings.h"
#include "UIState.h"
#include "BackupSettings.h"
#include "FrameRig.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using namespace testsupport;

namespace {

// ---- answering the boxes from a table ----

// How a box is answered: Yes, No, or Yes after an engine operation started while it was up.
enum class Answer { Yes, No, YesAfterStart };

// The texts a sequence can show, to know a box by its text.
const UINT kKnownTexts[] = {
    IDS_ASK_DELETE_FILE, IDS_ASK_RESTORE_FILE, IDS_OFFER_RESTORE_CHECKS, IDS_ASK_RESTORE_SELECTED,
    IDS_OFFER_MOVE_CHECKS, IDS_ASK_MOVE_FILE, IDS_ASK_DELETE_SELECTED, IDS_ASK_DELETE_OLD_VERSIONS_SELECTED,
    IDS_ASK_DELETE_ORPHANS, IDS_NOTE_COMPARE_NO_MISMATCH, IDS_NOTE_COMPARE_MISMATCH, IDS_NOTE_VALIDATE_ERRORS,
    IDS_NOTE_VALIDATE_OK, IDS_ASK_CONTINUE_ORPHANS, IDS_ASK_CONTINUE_CORRUPTED, IDS_ASK_REBUILD,
    IDS_ERR_START_BACKUP_ALL, IDS_ERR_START_VALIDATE, IDS_ERR_START_COMPACT, IDS_ERR_START_CHECK_LOCATIONS,
    IDS_ERR_START_DELETE_OLD_VERSIONS, IDS_ERR_START_DELETE, IDS_ERR_START_RESTORE, IDS_ERR_START_MOVE,
    IDS_ERR_START_CLEAR_ACTIVITY, IDS_ERR_START_REBUILD, IDS_ERR_SETUP_WIZARD,
};

std::string WindowText(HWND window)
{
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM lParam)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") == 0)
        *reinterpret_cast<std::string*>(lParam) += WindowText(child);
    return TRUE;
}

// The string id whose text a box shows, or 0.
UINT TextIdOf(const std::string& text)
{
    for (UINT id : kKnownTexts) {
        const std::string known = LoadText(id);
        if (!known.empty() && text.find(known.substr(0, known.find('\n'))) != std::string::npos)
            return id;
    }
    return 0;
}

class ScriptedBoxes {
public:
    ScriptedBoxes(HWND frame, std::map<UINT, Answer> answers)
        : m_frame(frame), m_answers(std::move(answers)), m_thread([this] { Run(); })
    {
    }
    ~ScriptedBoxes()
    {
        m_stop = true;
        m_thread.join();
    }
    // The ids of the boxes shown, in order (0 for a box of another text).
    std::vector<UINT> Shown() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_shown;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.clear();
    }
    void SetAnswer(UINT id, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[id] = answer;
    }

private:
    struct Context {
        std::vector<HWND> boxes;
    };
    static BOOL CALLBACK Top(HWND window, LPARAM lParam)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        if (process == GetCurrentProcessId() && strcmp(className, "#32770") == 0 && IsWindowVisible(window))
            reinterpret_cast<Context*>(lParam)->boxes.push_back(window);
        return TRUE;
    }
    void Run()
    {
        std::set<HWND> answered;
        while (!m_stop) {
            Context context;
            EnumWindows(Top, reinterpret_cast<LPARAM>(&context));
            for (HWND box : context.boxes) {
                if (answered.count(box))
                    continue;
                if (WindowText(box) == LoadText(IDS_RESTORE_WIZARD_CAPTION)) {
                    // The Restore Wizard that a sequence's end opens: seen, and cancelled.
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_shown.push_back(IDS_RESTORE_WIZARD_CAPTION);
                    }
                    answered.insert(box);
                    PostMessageA(box, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
                    continue;
                }
                std::string text;
                EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
                const UINT id = TextIdOf(text);
                Answer answer = Answer::No;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_shown.push_back(id);
                    auto found = m_answers.find(id);
                    if (found != m_answers.end())
                        answer = found->second;
                }
                answered.insert(box);
                HWND button = GetDlgItem(box, IDOK);
                if (!button) {
                    if (answer == Answer::YesAfterStart) {
                        // An operation starts in the background while the box is up.
                        PostMessageA(m_frame, WM_ENGINE_OP_STARTED, OP_AUTO_BACKUP, 1);
                        Sleep(300);
                    }
                    button = GetDlgItem(box, answer == Answer::No ? IDNO : IDYES);
                }
                if (button)
                    SendMessageA(button, BM_CLICK, 0, 0);
            }
            // Boxes that are gone may lend their handle to a later one.
            for (auto it = answered.begin(); it != answered.end();)
                it = IsWindow(*it) ? std::next(it) : answered.erase(it);
            Sleep(20);
        }
    }

    HWND m_frame;
    mutable std::mutex m_mutex;
    std::map<UINT, Answer> m_answers;
    std::vector<UINT> m_shown;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---- the recording engine's requests ----

struct SeenRequest {
    int code = OP_NONE;
    std::wstring path;  // the request's record, empty for none
    INT_PTR first = 0;
    INT_PTR second = 0;
    std::wstring text;  // the request's path text, empty for none
    uint32_t n = 0;
    uint32_t m = 0;
    bool listEnabled = false;
};

// The first integer a request carries (its version, or its flag), 0 for none.
INT_PTR FirstArgument(const RequestArgs& args)
{
    if (const auto* restore = std::get_if<RestoreRequest>(&args))
        return restore->version;
    if (const auto* remove = std::get_if<DeleteRequest>(&args))
        return remove->orphans;
    if (const auto* compare = std::get_if<CompareRequest>(&args))
        return compare->compareContents;
    if (const auto* clear = std::get_if<ClearActivityRequest>(&args))
        return clear->all;
    if (const auto* read = std::get_if<ReadDatabaseRequest>(&args))
        return read->mode;
    if (const auto* state = std::get_if<SetStateRequest>(&args))
        return state->state;
    if (const auto* folder = std::get_if<ReadFolderRequest>(&args))
        return folder->allDepths;
    return 0;
}

std::string Describe(const std::vector<SeenRequest>& requests)
{
    std::string out;
    for (const SeenRequest& r : requests)
        out += std::to_string(r.code) + ":" + Narrow(r.path) + " (" + std::to_string(r.n) + " of " +
               std::to_string(r.m) + ")\n";
    return out;
}

std::wstring RowPath(int row)
{
    return L"W:\\Docs\\row" + std::to_wstring(row) + L".txt";
}

constexpr int kRows = 9;

class SequenceTest : public FrameTest {
public:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateFrameOnIdleEngine(false));
        OpenBackedUpFilesView(nullptr, true, SORT_BY_NAME);
        view = FindReportView(LIST_BACKED_UP);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(PlayFolderRead().code, OP_READ_FOLDER) << "the window asks for its rows";
        list = view->m_hWnd;
        for (int row = 0; row < kRows; ++row)
            AddRow(RowPath(row), RF_BACKED_UP, 2);
        ASSERT_EQ(view->RowCount(), kRows);
    }

    BackupRecord* AddRow(const std::wstring& path, uint16_t flags, uint32_t versions)
    {
        records.push_back(MakeListRecord(path, flags, versions));
        BackupRecord* record = records.back()->get();
        view->AddItem(record, nullptr);
        return record;
    }
    BackupRecord* RowRecord(int row) { return view->RecordAt(row); }
    void Select(std::initializer_list<int> rows)
    {
        for (int row : rows)
            ListView_SetItemState(list, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // An exception of the engine's: a record in the Exceptions list.
    void AddException(uint16_t flags)
    {
        records.push_back(MakeListRecord(L"W:\\Docs\\exception" + std::to_wstring(records.size()) + L".txt",
                                     static_cast<uint16_t>(flags | RF_BACKED_UP), 1));
        frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0,
                           reinterpret_cast<LPARAM>(records.back()->get()));
    }
    // The engine lets go of a record: the sent removal of its list.
    void RemoveRecord(const BackupRecord* record)
    {
        frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_BACKED_UP), 0, reinterpret_cast<LPARAM>(record));
    }

    bool HasWaiting() const { return engine->Requests.WaitingCode() != OP_NONE; }
    // Plays the engine for a Backed up files window's folder read: the request is taken, and
    // the read starts and finishes without rows.
    SeenRequest PlayFolderRead()
    {
        if (engine->Requests.WaitingCode() != OP_READ_FOLDER)
            return {};
        SeenRequest seen = TakeWaiting();
        frame->SendMessage(WM_ENGINE_OP_STARTED, OP_READ_FOLDER, 1);
        frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, 1);
        return seen;
    }
    SeenRequest TakeWaiting()
    {
        SeenRequest seen;
        const EngineRequest& waiting = engine->Requests.Waiting();
        seen.code = waiting.Code();
        if (const BackupRecord* record = waiting.Record())
            seen.path.assign(record->path, record->length);
        seen.first = FirstArgument(waiting.args);
        if (const auto* restore = std::get_if<RestoreRequest>(&waiting.args))
            seen.second = restore->prefixLength;
        if (const WCHAR* text = waiting.Text())
            seen.text = text;
        seen.n = ProgressState.item;
        seen.m = ProgressState.itemCount;
        seen.listEnabled = IsWindow(list) && IsWindowEnabled(list);
        RequestArgs taken;
        engine->Requests.DiscardWaitingLocked(&taken);  // out of the slot, its event reset
        return seen;
    }
    // The engine's request mutex out of reach: every request is refused.
    void RefuseRequests(bool refuse)
    {
        engine->Requests.SetRefusedForTest(refuse);
    }

    // Plays the engine: each request that arrives is taken, `beforeFinish` runs with its number,
    // and the operation starts and finishes. Until the sequence is over and no request waits.
    std::vector<SeenRequest> PlayEngine(const std::function<void(int, const SeenRequest&)>& beforeFinish)
    {
        std::vector<SeenRequest> seen;
        for (int guard = 0; guard < 40; ++guard) {
            PumpUntil([&] { return HasWaiting() || !OperationSequence.active; }, 10000);
            PumpPending();
            if (!HasWaiting())
                break;
            seen.push_back(TakeWaiting());
            if (beforeFinish)
                beforeFinish(static_cast<int>(seen.size()) - 1, seen.back());
            frame->PostMessage(WM_ENGINE_OP_STARTED, static_cast<WPARAM>(seen.back().code), 1);
            PumpPending();
            frame->PostMessage(WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(seen.back().code), 1);
            PumpPending();
        }
        return seen;
    }

    void TearDown() override
    {
        RefuseRequests(false);
        FrameTest::TearDown();
        records.clear();
    }

    CMainFrame* Frame() { return frame; }
    CActiveView* view = nullptr;
    HWND list = nullptr;
    std::vector<std::unique_ptr<Record>> records;
};

struct Expected {
    int code;
    int row;  // the row's path (as the list was made); -1: no record; -2: any other path
};

struct SequenceCase {
    const char* name;
    std::vector<int> selected;
    std::map<UINT, Answer> answers;
    // Starts the sequence (the test's list and its selected count given).
    std::function<void(SequenceTest&)> start;
    // What happens while request k runs.
    std::function<void(SequenceTest&, int, const SeenRequest&)> during;
    std::vector<Expected> requests;
    std::vector<UINT> boxes;
    // n of m at each request; empty: not looked at.
    std::vector<std::pair<uint32_t, uint32_t>> counts;
    // After the sequence: the Exceptions window is open.
    bool exceptionsWindow = false;
    // Further checks after the sequence.
    std::function<void(SequenceTest&)> after = nullptr;
};

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

HWND TestList(SequenceTest& t)
{
    return t.list;
}

// Closes the report window of the test's list as the framework destroys an MDI child.
void CloseListWindow(SequenceTest& t)
{
    HWND child = GetParent(TestList(t));
    SendMessageA(GetParent(child), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

// Presses and releases the status bar's Abort pane.
void PressAbort(SequenceTest& t)
{
    CProgressStatusBar& bar = t.Frame()->StatusBar();
    RECT pane = {};
    ASSERT_TRUE(bar.GetItemRect(bar.CommandToIndex(IDS_INDICATOR_ABORT), &pane));
    const LPARAM at = MAKELPARAM((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
    SendMessageA(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(bar.m_hWnd, WM_LBUTTONUP, 0, at);
}

const Answer Y = Answer::Yes;
const Answer N = Answer::No;

std::vector<SequenceCase> SequenceCases()
{
    auto list3 = [](auto starter) { return [starter](SequenceTest& t) { starter(TestList(t), 3u); }; };
    auto none = [](SequenceTest&, int, const SeenRequest&) {};
    return {
        {"DeleteOfRowsOneFourSeven", {1, 4, 7}, {{IDS_ASK_DELETE_SELECTED, Y}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }), none,
         {{OP_DELETE, 7}, {OP_DELETE, 4}, {OP_DELETE, 1}, {OP_COMPACT, -1}},
         {IDS_ASK_DELETE_SELECTED},
         {{1, 3}, {2, 3}, {3, 3}, {0, 3}}},
        {"DeleteAnsweredNoDoesNothing", {1, 4, 7}, {{IDS_ASK_DELETE_SELECTED, N}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }), none, {}, {IDS_ASK_DELETE_SELECTED}, {}},
        {"RestoreOfSelectedRowsWithoutChecks", {1, 4, 7}, {{IDS_ASK_RESTORE_SELECTED, Y}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, false, false, 0, nullptr); }, none,
         {{OP_RESTORE, 7}, {OP_RESTORE, 4}, {OP_RESTORE, 1}},
         {IDS_ASK_RESTORE_SELECTED},
         {{1, 3}, {2, 3}, {3, 3}}},
        {"RestoreOfSelectedRowsChecksDeclined", {1, 4, 7},
         {{IDS_OFFER_RESTORE_CHECKS, N}, {IDS_ASK_RESTORE_SELECTED, Y}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, true, false, 0, nullptr); }, none,
         {{OP_RESTORE, 7}, {OP_RESTORE, 4}, {OP_RESTORE, 1}},
         {IDS_OFFER_RESTORE_CHECKS, IDS_ASK_RESTORE_SELECTED}, {}},
        {"RestoreOfSelectedRowsWithChecks", {1, 4, 7},
         {{IDS_OFFER_RESTORE_CHECKS, Y}, {IDS_ASK_RESTORE_SELECTED, Y}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, true, false, 0, nullptr); }, none,
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1},
          {OP_RESTORE, 7}, {OP_RESTORE, 4}, {OP_RESTORE, 1}},
         {IDS_OFFER_RESTORE_CHECKS, IDS_ASK_RESTORE_SELECTED},
         {{0, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"ValidateLeavesCorruptedEntriesAndNoEndsIt", {1, 4, 7},
         {{IDS_ASK_CONTINUE_CORRUPTED, N}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, false, true, 0, nullptr); },
         [](SequenceTest& t, int, const SeenRequest& r) {
             if (r.code == OP_VALIDATE)
                 t.AddException(RF_CORRUPTED);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}}, {IDS_ASK_CONTINUE_CORRUPTED}, {}, true},
        {"SingleItemRestoreAfterCorruptedValidateAsksNothingMore", {},
         {{IDS_ASK_RESTORE_FILE, Y}},
         [](SequenceTest& t) { StartRestoreSequence(t.RowRecord(2), 0, 0, nullptr); },
         [](SequenceTest& t, int, const SeenRequest& r) {
             if (r.code == OP_VALIDATE)
                 t.AddException(RF_CORRUPTED);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, 2}, {OP_RESTORE, 2}}, {IDS_ASK_RESTORE_FILE},
         {{1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {"CompareFindsDeletedOriginals", {1, 4, 7},
         {{IDS_ASK_CONTINUE_ORPHANS, Y}, {IDS_ASK_RESTORE_SELECTED, Y}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, false, true, 0, nullptr); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 4)  // the last compare
                 t.AddException(RF_ORIGINAL_DELETED);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1},
          {OP_RESTORE, 7}, {OP_RESTORE, 4}, {OP_RESTORE, 1}},
         {IDS_ASK_CONTINUE_ORPHANS, IDS_ASK_RESTORE_SELECTED}, {}, true},
        {"CompareFindsDeletedOriginalsAndNoEndsIt", {1, 4, 7}, {{IDS_ASK_CONTINUE_ORPHANS, N}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, false, true, 0, nullptr); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 2)
                 t.AddException(RF_ORIGINAL_DELETED);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1}},
         {IDS_ASK_CONTINUE_ORPHANS}, {}, true},
        {"DeleteOldVersionsSkipsOneVersionAndCorruptedRows", {1, 4, 7},
         {{IDS_ASK_DELETE_OLD_VERSIONS_SELECTED, Y}},
         [](SequenceTest& t) {
             t.RowRecord(7)->versionCount = 1;
             t.RowRecord(4)->flags |= RF_CORRUPTED;
             StartDeleteOldVersionsListSequence(TestList(t), 3);
         },
         none, {{OP_DELETE_OLD_VERSIONS, 1}}, {IDS_ASK_DELETE_OLD_VERSIONS_SELECTED}, {{3, 3}}},
        {"RefusalInTheMiddleEndsTheSequence", {1, 4, 7}, {{IDS_ASK_DELETE_SELECTED, Y}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }),
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0)
                 t.RefuseRequests(true);
         },
         {{OP_DELETE, 7}}, {IDS_ASK_DELETE_SELECTED, IDS_ERR_START_DELETE}, {}},
        {"AbortEndsAfterTheRunningOperation", {1, 4, 7}, {{IDS_ASK_DELETE_SELECTED, Y}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }),
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 1)
                 PressAbort(t);
         },
         {{OP_DELETE, 7}, {OP_DELETE, 4}}, {IDS_ASK_DELETE_SELECTED}, {}},
        {"CompareOfSelectedRowsWithoutMismatch", {1, 4, 7}, {},
         [](SequenceTest& t) { StartCompareListSequence(TestList(t), 3, false); }, none,
         {{OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1}}, {IDS_NOTE_COMPARE_NO_MISMATCH},
         {{1, 3}, {2, 3}, {3, 3}}},
        {"CompareOfSelectedRowsWithMismatch", {1, 4, 7}, {},
         [](SequenceTest& t) { StartCompareListSequence(TestList(t), 3, true); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 1)
                 t.AddException(RF_NOT_MATCHING);
         },
         {{OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1}}, {IDS_NOTE_COMPARE_MISMATCH}, {}, true},
        {"ClearSelectedActivityThenCompact", {0, 8}, {},
         [](SequenceTest& t) { StartClearActivitySequence(TestList(t), 2); }, none,
         {{OP_CLEAR_ACTIVITY, 8}, {OP_CLEAR_ACTIVITY, 0}, {OP_COMPACT, -1}}, {}, {{1, 2}, {2, 2}, {0, 2}}},
        {"DeleteOfOneItemThenCompact", {}, {},
         [](SequenceTest& t) { StartDeleteItemSequence(t.RowRecord(5)); }, none,
         {{OP_DELETE, 5}, {OP_COMPACT, -1}}, {}, {{1, 1}, {1, 1}}},
        {"MoveOfOneItemAfterTheChecks", {}, {{IDS_ASK_MOVE_FILE, Y}},
         [](SequenceTest& t) { StartMoveSequence(t.RowRecord(3), "W:\\Moved\\row3.txt"); }, none,
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_MOVE, 3}, {OP_COMPACT, -1}}, {IDS_ASK_MOVE_FILE}, {}},
        // Its last step gives the command again, which then finds the offer answered: no second
        // offer of the checks, the wizard itself opens.
        {"RestoreWizardChecksEndWithTheCommandAgain", {}, {{IDS_OFFER_RESTORE_CHECKS, Y}},
         [](SequenceTest& t) { t.Frame()->SendMessage(WM_COMMAND, ID_RESTORE_WIZARD, 0); }, none,
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, -1}}, {IDS_OFFER_RESTORE_CHECKS, IDS_RESTORE_WIZARD_CAPTION},
         {{0, 1}, {0, 1}, {0, 1}}},
        {"ItemRestoreOffersTheChecks", {}, {{IDS_OFFER_RESTORE_CHECKS, Y}, {IDS_ASK_RESTORE_FILE, Y}},
         [](SequenceTest& t) { ConfirmAndRestoreItem(t.RowRecord(2), 1, true, 3, L"T:\\Restored"); },
         [](SequenceTest&, int, const SeenRequest& r) {
             if (r.code == OP_RESTORE) {
                 EXPECT_EQ(r.first, 1);   // the version asked for
                 EXPECT_EQ(r.second, 3);  // the kept prefix length
                 EXPECT_EQ(r.text, L"T:\\Restored");
             }
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, 2}, {OP_RESTORE, 2}},
         {IDS_OFFER_RESTORE_CHECKS, IDS_ASK_RESTORE_FILE}, {}},
        {"ItemRestoreOfAVersionTheFileDoesNotHaveSkips", {}, {{IDS_ASK_RESTORE_FILE, Y}},
         [](SequenceTest& t) { EXPECT_LT(ConfirmAndRestoreItem(t.RowRecord(2), 2, false, 0, nullptr), 0); }, none,
         {}, {IDS_ASK_RESTORE_FILE}, {}},
        {"MoveOffersTheChecks", {}, {{IDS_OFFER_MOVE_CHECKS, Y}, {IDS_ASK_MOVE_FILE, Y}},
         [](SequenceTest& t) { EXPECT_EQ(StartMove(t.RowRecord(3), "W:\\Moved\\a%2b%1.txt", true), 0); },
         [](SequenceTest&, int, const SeenRequest& r) {
             if (r.code == OP_MOVE) {
                 EXPECT_EQ(r.text, L"W:\\Moved\\a%2b%1.txt");
             }
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_MOVE, 3}, {OP_COMPACT, -1}},
         {IDS_OFFER_MOVE_CHECKS, IDS_ASK_MOVE_FILE}, {}},
        {"MoveWithoutTheChecksIsOneRequest", {}, {{IDS_OFFER_MOVE_CHECKS, N}, {IDS_ASK_MOVE_FILE, Y}},
         [](SequenceTest& t) { EXPECT_EQ(StartMove(t.RowRecord(3), "W:\\Moved\\row3.txt", true), 0); }, none,
         {{OP_MOVE, 3}}, {IDS_OFFER_MOVE_CHECKS, IDS_ASK_MOVE_FILE}, {}},
        {"MoveOfACorruptedRecordSkips", {}, {},
         [](SequenceTest& t) {
             t.RowRecord(3)->flags |= RF_CORRUPTED;
             EXPECT_LT(StartMove(t.RowRecord(3), "W:\\Moved\\row3.txt", false), 0);
         },
         none, {}, {}, {}},
        // Checks that end early leave the offer for the next Restore Wizard command (the
        // table's end checks it).
        {"RestoreWizardChecksEndedEarly", {}, {{IDS_OFFER_RESTORE_CHECKS, Y}, {IDS_ASK_CONTINUE_CORRUPTED, N}},
         [](SequenceTest& t) { t.Frame()->SendMessage(WM_COMMAND, ID_RESTORE_WIZARD, 0); },
         [](SequenceTest& t, int, const SeenRequest& r) {
             if (r.code == OP_VALIDATE)
                 t.AddException(RF_CORRUPTED);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}}, {IDS_OFFER_RESTORE_CHECKS, IDS_ASK_CONTINUE_CORRUPTED}, {}, true},
        // ---- faults ----
        {"TargetItemRemovedDuringSingleFileRestoreWithChecks", {}, {{IDS_ASK_RESTORE_FILE, Y}},
         [](SequenceTest& t) { StartRestoreSequence(t.RowRecord(2), 0, 0, nullptr); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0)
                 t.RemoveRecord(t.RowRecord(2));
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}}, {}, {}},
        {"ListWindowClosedDuringRestoreOfSelectedRows", {1, 4, 7}, {{IDS_ASK_RESTORE_SELECTED, Y}},
         [](SequenceTest& t) { StartRestoreListSequence(TestList(t), 3, false, true, 0, nullptr); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0)
                 CloseListWindow(t);
         },
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}}, {}, {}},
        {"ListWindowClosedDuringClearOfSelectedRows", {1, 4, 7}, {},
         [](SequenceTest& t) { StartClearActivitySequence(TestList(t), 3); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0)
                 CloseListWindow(t);
         },
         {{OP_CLEAR_ACTIVITY, 7}, {OP_COMPACT, -1}}, {}, {}},
        // The compare leaves its rows in place; a row removed above the cursor moves the rows
        // still to come, and the one just handled must not come again.
        {"RowRemovedAboveTheCursor", {1, 4, 7}, {},
         [](SequenceTest& t) { StartCompareListSequence(TestList(t), 3, false); },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0)
                 t.RemoveRecord(t.RowRecord(2));
         },
         {{OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1}}, {IDS_NOTE_COMPARE_NO_MISMATCH}, {}},
        // A row inserted above the cursor: the selected row just above the one handled moves
        // down to the cursor and must still come.
        {"RowInsertedAboveTheCursor", {3, 4, 7}, {{IDS_ASK_DELETE_SELECTED, Y}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }),
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 1)
                 t.AddRow(L"W:\\Docs\\a-first.txt", RF_BACKED_UP, 2);  // sorts before every row
         },
         {{OP_DELETE, 7}, {OP_DELETE, 4}, {OP_DELETE, 3}, {OP_COMPACT, -1}}, {IDS_ASK_DELETE_SELECTED}, {}},
        // The walked list is sorted by a field the step changes: it keeps its order until the
        // sequence has finished, so no row is handled twice; the finish sorts it.
        {"WalkedListIsSortedOnlyAtTheFinish", {1, 4, 7}, {},
         [](SequenceTest& t) {
             for (int row = 0; row < kRows; ++row)
                 t.RowRecord(row)->versionCount = static_cast<uint32_t>(row + 2);
             t.view->SetSortKey(SORT_BY_VERSIONS);
             StartCompareListSequence(TestList(t), 3, false);
         },
         [](SequenceTest& t, int index, const SeenRequest&) {
             if (index == 0) {
                 BackupRecord* handled = t.RowRecord(7);
                 handled->versionCount = 1;  // now sorts first
                 t.Frame()->SendMessage(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_BACKED_UP), 0,
                                        reinterpret_cast<LPARAM>(handled));
             }
         },
         {{OP_COMPARE, 7}, {OP_COMPARE, 4}, {OP_COMPARE, 1}}, {IDS_NOTE_COMPARE_NO_MISMATCH}, {}, false,
         [](SequenceTest& t) { EXPECT_EQ(std::wstring(t.RowRecord(0)->path), RowPath(7)); }},
        {"QuestionAnsweredAfterAnOperationStartedCountsAsNo", {1, 4, 7},
         {{IDS_ASK_DELETE_SELECTED, Answer::YesAfterStart}},
         list3([](HWND l, uint32_t c) { StartDeleteListSequence(l, c); }), none, {}, {IDS_ASK_DELETE_SELECTED}, {}},
    };
}

class SequenceTableTest : public SequenceTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTableTest, RunsItsRequestsInOrder)
{
    const SequenceCase& c = GetParam();
    std::vector<std::wstring> pathOfRow;
    for (int row = 0; row < kRows; ++row)
        pathOfRow.push_back(RowPath(row));
    for (int row : c.selected)
        Select({row});
    ScriptedBoxes boxes(frame->m_hWnd, c.answers);
    c.start(*this);
    const std::vector<SeenRequest> seen =
        PlayEngine([&](int index, const SeenRequest& r) { c.during(*this, index, r); });
    // The background operation of a box's answer ends.
    if (OperationRunning) {
        frame->PostMessage(WM_ENGINE_OP_FINISHED, OP_AUTO_BACKUP, 1);
        PumpUntil([] { return !OperationRunning; });
    }
    PumpUntil([&] { return boxes.Shown().size() >= c.boxes.size(); }, 5000);
    PumpPending();

    ASSERT_EQ(seen.size(), c.requests.size()) << Describe(seen);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        EXPECT_EQ(seen[i].code, c.requests[i].code) << Describe(seen);
        const int row = c.requests[i].row;
        EXPECT_EQ(seen[i].path, row >= 0 ? pathOfRow[static_cast<size_t>(row)] : L"") << Describe(seen);
        // The list cannot change its selection while the walk goes over it.
        if (!c.selected.empty()) {
            EXPECT_FALSE(seen[i].listEnabled);
        }
        if (!c.counts.empty()) {
            EXPECT_EQ(seen[i].n, c.counts[i].first);
            EXPECT_EQ(seen[i].m, c.counts[i].second);
        }
    }
    EXPECT_EQ(boxes.Shown(), c.boxes);
    EXPECT_FALSE(OperationSequence.active);
    EXPECT_EQ(OperationSequence.targetItem, nullptr);
    EXPECT_EQ(OperationSequence.targetList, nullptr);
    EXPECT_FALSE(OperationSequence.cancel);
    EXPECT_EQ(ProgressState.item, 1u);
    EXPECT_EQ(ProgressState.itemCount, 1u);
    if (IsWindow(list)) {
        EXPECT_TRUE(IsWindowEnabled(list));
    }
    CActiveView* exceptions = FindReportView(LIST_EXCEPTIONS);
    ASSERT_NE(exceptions, nullptr);
    EXPECT_EQ(!exceptions->IsStoreView(), c.exceptionsWindow);
    if (c.after)
        c.after(*this);
    // The Restore Wizard's offer of the checks is back for the next time.
    EXPECT_TRUE(frame->m_restoreChecksOffer);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceTableTest, ::testing::ValuesIn(SequenceCases()),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// ---- the frame's commands ----

constexpr unsigned In(int state) { return 1u << state; }
constexpr unsigned kAllStates = 0x1F;
constexpr unsigned kStorageOpen = In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_WRITING);

// When each command is enabled: without an operation or a sequence (idle) only, or also while
// busy, and in which engine states; and in which state it shows a check.
struct CommandRule {
    UINT id;
    bool onlyIdle;
    unsigned states;
    int checkedIn;  // -1 never
};

const CommandRule kCommandRules[] = {
    {ID_OPEN_TESSAROM, false, kAllStates, -1},
    {ID_SETUP_WIZARD, true, kAllStates, -1},
    {ID_SUMMARY, true, kStorageOpen, -1},
    {ID_BACKED_UP_FILES, true, kStorageOpen, -1},
    {ID_VALIDATE, true, kStorageOpen, -1},
    {ID_COMPACT, true, kStorageOpen, -1},
    {ID_BACKUP_ALL_PENDING, true, kStorageOpen, -1},
    {ID_REPORT_BACKED_UP_FILES, true, kStorageOpen, -1},
    {ID_REPORT_EXCEPTIONS, false, kStorageOpen, -1},
    {ID_CURRENT_ACTIVITY, false, kAllStates & ~In(ENGINE_STOPPED), -1},
    {ID_DELETE_IF_ORIGINAL_DELETED, true, kStorageOpen, -1},
    {ID_RESTORE_WIZARD, true, kStorageOpen, -1},
    {ID_CLOSE_TESSAROM, false, kAllStates, -1},
    {ID_STATE_SUSPEND, true, In(ENGINE_ACTIVE), ENGINE_SUSPENDED},
    {ID_STATE_LOGGING_ONLY, true, In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_STOPPED), ENGINE_LOGGING},
    {ID_STATE_STOP, true, In(ENGINE_SUSPENDED) | In(ENGINE_ACTIVE) | In(ENGINE_LOGGING), ENGINE_STOPPED},
    {ID_STATE_RESUME, true, In(ENGINE_SUSPENDED) | In(ENGINE_LOGGING) | In(ENGINE_STOPPED), -1},
    {ID_BACKUP_WIZARD, true, kStorageOpen, -1},
    {ID_WIZARD_AT_START, false, kAllStates, -1},
    {ID_REBUILD_DATABASE, true, kStorageOpen, -1},
    // Left to their owners: the application and the framework.
    {ID_ABOUT_TESSAROM, false, kAllStates, -1},
    {ID_EXIT_TESSAROM, false, kAllStates, -1},
    {ID_NEW_REPORT_WINDOW, false, kAllStates, -1},
    {ID_HELP_CONTENTS, false, kAllStates, -1},
    {ID_PRINT_SETUP, false, kAllStates, -1},
    {ID_TOGGLE_TOOLBAR, false, kAllStates, -1},
    {ID_TOGGLE_STATUS_BAR, false, kAllStates, -1},
};

using CommandTest = SequenceTest;

TEST_F(CommandTest, UpdateRulesFollowTheBusyFlagsAndTheEngineState)
{
    for (int running = 0; running < 2; ++running) {
        for (int sequence = 0; sequence < 2; ++sequence) {
            for (int state = ENGINE_SUSPENDED; state <= ENGINE_STOPPED; ++state) {
                SCOPED_TRACE("running " + std::to_string(running) + ", sequence " + std::to_string(sequence) +
                             ", state " + std::to_string(state));
                OperationRunning = running != 0;
                OperationSequence.active = sequence != 0;
                engine->State = state;
                const bool idle = !running && !sequence;
                for (const CommandRule& rule : kCommandRules) {
                    const CommandState seen = UpdateCommand(frame, rule.id);
                    EXPECT_EQ(seen.enabled, (idle || !rule.onlyIdle) && (rule.states & In(state)) != 0) << rule.id;
                    if (rule.checkedIn >= 0) {
                        EXPECT_EQ(seen.check, state == rule.checkedIn ? 1 : 0) << rule.id;
                    }
                }
            }
        }
    }
    OperationRunning = false;
    OperationSequence.active = false;
    engine->State = ENGINE_ACTIVE;
    // The start wizard's command shows whether the wizard comes at start, and flips it in the
    // configuration file at once.
    UISettings().ShowStartWizard = 0;
    for (int flag : {1, 0}) {
        EXPECT_EQ(UpdateCommand(frame, ID_WIZARD_AT_START).check, flag == 0 ? 1 : 0);
        frame->SendMessage(WM_COMMAND, ID_WIZARD_AT_START, 0);
        EXPECT_EQ(GetPrivateProfileIntA("UISettings", "ShowStartWizard", -1, TheBackupSettings().ConfigFilePath), flag);
        EXPECT_EQ(UpdateCommand(frame, ID_WIZARD_AT_START).check, flag);
    }
}

// A storage command: its request, the question before it and its refusal box.
struct StorageCommandCase {
    const char* name;
    UINT id;
    UINT question;  // 0: none
    int code;
    INT_PTR first;
    UINT refusal;
};

const StorageCommandCase kStorageCommands[] = {
    {"Validate", ID_VALIDATE, 0, OP_VALIDATE, 0, IDS_ERR_START_VALIDATE},
    {"Compact", ID_COMPACT, 0, OP_COMPACT, 0, IDS_ERR_START_COMPACT},
    {"AllPendingFiles", ID_BACKUP_ALL_PENDING, 0, OP_BACKUP_ALL, 0, IDS_ERR_START_BACKUP_ALL},
    {"IfOriginalDeleted", ID_DELETE_IF_ORIGINAL_DELETED, IDS_ASK_DELETE_ORPHANS, OP_DELETE, 1, IDS_ERR_START_DELETE},
    {"RebuildDatabase", ID_REBUILD_DATABASE, IDS_ASK_REBUILD, OP_REBUILD, 0, IDS_ERR_START_REBUILD},
};

TEST_F(CommandTest, StorageCommandsRequestAskAndShowTheirRefusal)
{
    for (const StorageCommandCase& c : kStorageCommands) {
        SCOPED_TRACE(c.name);
        std::map<UINT, Answer> answers;
        if (c.question)
            answers[c.question] = Answer::Yes;
        ScriptedBoxes boxes(frame->m_hWnd, answers);
        // Busy or with the storage closed, the command does nothing, whatever way it came.
        for (int busy = 0; busy < 3; ++busy) {
            OperationRunning = busy == 0;
            OperationSequence.active = busy == 1;
            engine->State = busy == 2 ? ENGINE_LOGGING : ENGINE_ACTIVE;
            frame->SendMessage(WM_COMMAND, c.id, 0);
        }
        OperationRunning = false;
        OperationSequence.active = false;
        engine->State = ENGINE_ACTIVE;
        PumpPending();
        EXPECT_FALSE(HasWaiting());
        EXPECT_TRUE(boxes.Shown().empty());

        if (c.question) {
            // No asks and does nothing more.
            boxes.SetAnswer(c.question, Answer::No);
            frame->SendMessage(WM_COMMAND, c.id, 0);
            EXPECT_FALSE(HasWaiting());
            EXPECT_EQ(boxes.Shown(), std::vector<UINT>{c.question});
            boxes.Clear();
            boxes.SetAnswer(c.question, Answer::Yes);
        }
        frame->SendMessage(WM_COMMAND, c.id, 0);
        ASSERT_TRUE(HasWaiting());
        const SeenRequest seen = TakeWaiting();
        EXPECT_EQ(seen.code, c.code);
        EXPECT_EQ(seen.path, L"");
        EXPECT_EQ(seen.first, c.first);

        boxes.Clear();
        RefuseRequests(true);
        frame->SendMessage(WM_COMMAND, c.id, 0);
        RefuseRequests(false);
        std::vector<UINT> expected;
        if (c.question)
            expected.push_back(c.question);
        expected.push_back(c.refusal);
        EXPECT_EQ(boxes.Shown(), expected);
        EXPECT_FALSE(HasWaiting());
    }
}

TEST_F(CommandTest, RebuildClosesTheBrowseWindows)
{
    ASSERT_NE(FindReportView(LIST_BACKED_UP), nullptr);
    ScriptedBoxes boxes(frame->m_hWnd, {{IDS_ASK_REBUILD, Answer::Yes}});
    frame->SendMessage(WM_COMMAND, ID_REBUILD_DATABASE, 0);
    PumpPending();
    EXPECT_EQ(FindReportView(LIST_BACKED_UP), nullptr);
    ASSERT_TRUE(HasWaiting());
    EXPECT_EQ(TakeWaiting().code, OP_REBUILD);
}

TEST_F(CommandTest, BackedUpFilesCommandsSetTheirWayOfShowing)
{
    frame->CloseAllReportWindows();
    PumpPending();
    ASSERT_EQ(FindReportView(LIST_BACKED_UP), nullptr);
    frame->SendMessage(WM_COMMAND, ID_REPORT_BACKED_UP_FILES, 0);
    CActiveView* shown = FindReportView(LIST_BACKED_UP);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->NamesOnly());
    EXPECT_EQ(shown->GetSortKey(), -SORT_BY_LAST_BACKUP);
    SeenRequest read = PlayFolderRead();
    EXPECT_EQ(read.code, OP_READ_FOLDER);
    EXPECT_EQ(read.first, 1) << "the whole tree";
    frame->SendMessage(WM_COMMAND, ID_BACKED_UP_FILES, 0);
    EXPECT_EQ(FindReportView(LIST_BACKED_UP), shown);  // the same window
    EXPECT_TRUE(shown->NamesOnly());
    EXPECT_EQ(shown->GetSortKey(), SORT_BY_NAME);
    read = PlayFolderRead();
    EXPECT_EQ(read.code, OP_READ_FOLDER);
    EXPECT_EQ(read.first, 0) << "one level";
    // Not while the storage is closed.
    frame->CloseAllReportWindows();
    engine->State = ENGINE_LOGGING;
    frame->SendMessage(WM_COMMAND, ID_BACKED_UP_FILES, 0);
    EXPECT_EQ(FindReportView(LIST_BACKED_UP), nullptr);
}

TEST_F(CommandTest, ActivityAndExceptionsWindowsOpenMaximizedWhenAlone)
{
    frame->CloseAllReportWindows();
    PumpPending();
    UISettings().MDIChildMaximized = 1;
    // Not in the states that close them.
    engine->State = ENGINE_STOPPED;
    frame->SendMessage(WM_COMMAND, ID_CURRENT_ACTIVITY, 0);
    EXPECT_TRUE(FindReportView(LIST_ACTIVITY)->IsStoreView());
    for (int state : {ENGINE_LOGGING, ENGINE_STOPPED}) {
        engine->State = state;
        frame->SendMessage(WM_COMMAND, ID_REPORT_EXCEPTIONS, 0);
        EXPECT_TRUE(FindReportView(LIST_EXCEPTIONS)->IsStoreView());
    }
    for (UINT id : {ID_CURRENT_ACTIVITY, ID_REPORT_EXCEPTIONS}) {
        SCOPED_TRACE(id);
        frame->CloseAllReportWindows();
        PumpPending();
        engine->State = ENGINE_ACTIVE;
        frame->SendMessage(WM_COMMAND, id, 0);
        CActiveView* shown = FindReportView(id == ID_CURRENT_ACTIVITY ? LIST_ACTIVITY : LIST_EXCEPTIONS);
        ASSERT_FALSE(shown->IsStoreView());
        BOOL maximized = FALSE;
        CMDIChildWnd* active = frame->MDIGetActive(&maximized);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->m_hWnd, GetParent(shown->m_hWnd));
        EXPECT_TRUE(maximized);
        // Again: only brought forward, still the one window.
        frame->SendMessage(WM_COMMAND, id, 0);
        EXPECT_EQ(FindReportView(id == ID_CURRENT_ACTIVITY ? LIST_ACTIVITY : LIST_EXCEPTIONS), shown);
    }
}

TEST_F(CommandTest, SummaryShowsTheStorageDialog)
{
    ScriptedBoxes boxes(frame->m_hWnd, {});
    frame->SendMessage(WM_COMMAND, ID_SUMMARY, 0);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    OperationRunning = true;
    frame->SendMessage(WM_COMMAND, ID_SUMMARY, 0);
    OperationRunning = false;
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

// ---- the shared routines ----

TEST_F(CommandTest, FindSelectedRowAboveWalksUpwards)
{
    EXPECT_EQ(FindSelectedRowAbove(list, -1, LVIS_SELECTED), -1);  // nothing selected
    Select({0, 3, 8});
    const struct {
        int from;
        int expected;
    } cases[] = {{-1, 8}, {kRows, 8}, {kRows + 5, 8}, {8, 3}, {4, 3}, {3, 0}, {0, -1}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FindSelectedRowAbove(list, c.from, LVIS_SELECTED), c.expected) << c.from;
    EXPECT_EQ(FindSelectedRowAbove(list, -1, LVIS_FOCUSED), -1);
    EXPECT_EQ(FindSelectedRowAbove(nullptr, -1, LVIS_SELECTED), -1);
}

TEST(ItemRoutines, FormatStringsReplaceInOnePass)
{
    const struct {
        const char* format;
        const char* text1;
        const char* text2;
        bool replaced;
        const char* expected;
    } cases[] = {
        {"A %1 B %2 C", "x", "y", true, "A x B y C"},
        {"A %1 B %2 C", "C:\\%2\\a", "D:\\%1", true, "A C:\\%2\\a B D:\\%1 C"},
        {"%1%2", "%s%d%n", "%%", true, "%s%d%n%%"},
        {"move %1 to %2, not %1", "a", "b", true, "move a to b, not %1"},
        {"only %2 then %1", "a", "b", false, "unchanged"},
        {"no placeholders", "a", "b", false, "unchanged"},
        {"only %1", "a", "b", false, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(FormatTemplate2(out, c.format, c.text1, c.text2), c.replaced) << c.format;
        EXPECT_EQ(out, c.expected) << c.format;
    }
    std::string out = "unchanged";
    EXPECT_TRUE(FormatTemplate1(out, "read %1 and %1", "C:\\%1%2"));
    EXPECT_EQ(out, "read C:\\%1%2 and %1");
    out = "unchanged";
    EXPECT_FALSE(FormatTemplate1(out, "nothing to replace", "x"));
    EXPECT_EQ(out, "unchanged");
    // The program's own texts.
    ASSERT_TRUE(FormatString2(out, IDS_ASK_MOVE_FILE, "W:\\a%2.txt", "W:\\b%1.txt"));
    EXPECT_EQ(out, "Are you sure you want to move the file:\n\nW:\\a%2.txt\n\nto\n\nW:\\b%1.txt\n\nin the backup "
                   "storage? If a file at the new location already exists, only newer versions will be stored.");
    ASSERT_TRUE(FormatString1(out, IDS_ERR_READ_FILE, "W:\\%1%d.txt"));
    EXPECT_EQ(out, "Unable to read the file\n\nW:\\%1%d.txt");
}

TEST(ItemRoutines, ItemFileNameIsThePartAfterTheLastBackslash)
{
    const struct {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"W:\\Docs\\letter.txt", L"letter.txt"},
        {L"W:\\letter", L"letter"},
        {L"\\\\server\\share\\a.b.c", L"a.b.c"},
        {L"W:\\Docs\\", L""},
        {L"W:", L"W:"},
    };
    for (const auto& c : cases) {
        auto record = MakeListRecord(c.path, 0, 1);
        uint32_t length = 99;
        const WCHAR* name = GetItemFileName(record->get(), &length);
        EXPECT_EQ(std::wstring(name, length), c.name) << Narrow(c.path);
        EXPECT_EQ(length, wcslen(c.name));
    }
}

TEST_F(CommandTest, ItemIconsAreLookedUpInTheirOrder)
{
    const std::wstring original = workFolder + L"original.txt";
    WriteFileBytes(original, "contents");
    ASSERT_TRUE(CreateDirectoryW((storageFolder + L"0").c_str(), nullptr));
    const std::wstring stored = storageFolder + L"0\\stored.txt";
    WriteFileBytes(stored, "stored");
    const std::wstring missing = storageFolder + L"0\\missing.txt";
    const std::string originalAnsi = Narrow(original);
    const struct {
        const char* name;
        std::wstring path;
        uint16_t flags;
        std::wstring storage;
        std::vector<std::string> lookups;
        bool found;
    } cases[] = {
        {"DriveEntry", L"C:", RF_DIRECTORY | RF_BACKED_UP, stored, {"C:\\"}, true},
        {"PendingRecord", original, 0, stored, {originalAnsi}, true},
        {"StoredRecord", original, RF_BACKED_UP, stored, {Narrow(stored)}, true},
        {"StoredVersionMissing", original, RF_BACKED_UP, missing, {Narrow(missing), originalAnsi}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = MakeListRecord(c.path, c.flags, 1);
        const ShellIcon icon = GetItemIcon(c.storage.c_str(), record->get(), true, false);
        EXPECT_EQ(icon.lookups, c.lookups);
        EXPECT_EQ(icon.Found(), c.found);
        EXPECT_NE(icon.imageList, nullptr);
        EXPECT_GE(icon.iconIndex, 0);
        // Without the index: the shell's icon of the same path.
        const ShellIcon handle = GetItemIcon(c.storage.c_str(), record->get(), false, false);
        EXPECT_EQ(handle.lookups, c.lookups);
        EXPECT_NE(handle.icon, nullptr);
        if (handle.icon)
            DestroyIcon(handle.icon);
    }
    // A server entry is asked by its own name first; a server the network does not know gives
    // nothing, and the lookups go on.
    auto server = MakeListRecord(L"\\\\nosuchserver", RF_DIRECTORY | RF_BACKED_UP, 1);
    const ShellIcon icon = GetItemIcon(stored.c_str(), server->get(), true, false);
    ASSERT_FALSE(icon.lookups.empty());
    EXPECT_EQ(icon.lookups.front(), "\\\\nosuchserver");
}

TEST_F(CommandTest, TransferKeepsRowsOrderImagesAndWayOfShowing)
{
    CActiveView* store = FindReportView(LIST_EXCEPTIONS);
    ASSERT_TRUE(store->IsStoreView());
    for (int i = 0; i < 4; ++i)
        AddException(RF_CORRUPTED);
    store->SetSortKey(-SORT_BY_NAME);
    store->SetNamesOnly(true);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24, 4, 0);
    ListView_SetImageList(store->m_hWnd, images, LVSIL_SMALL);
    std::vector<std::pair<LPARAM, int>> before;
    for (int row = 0; row < store->RowCount(); ++row) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        item.iImage = row % 3;
        SendMessageA(store->m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        before.push_back({reinterpret_cast<LPARAM>(store->RecordAt(row)), row % 3});
    }
    auto rowsOf = [](CActiveView* view) {
        std::vector<std::pair<LPARAM, int>> rows;
        for (int row = 0; row < view->RowCount(); ++row) {
            LVITEMA item = {};
            item.mask = LVIF_IMAGE | LVIF_PARAM;
            item.iItem = row;
            SendMessageA(view->m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            rows.push_back({item.lParam, item.iImage});
        }
        return rows;
    };
    TransferReportItems(store, false);
    CActiveView* window = FindReportView(LIST_EXCEPTIONS);
    ASSERT_NE(window, store);
    EXPECT_EQ(store->RowCount(), 0);
    EXPECT_EQ(rowsOf(window), before);
    EXPECT_EQ(window->GetSortKey(), -SORT_BY_NAME);
    EXPECT_TRUE(window->NamesOnly());
    EXPECT_EQ(ListView_GetImageList(window->m_hWnd, LVSIL_SMALL), images);
    // Back into the store view when the window closes.
    TransferReportItems(window, false);
    PumpPending();
    EXPECT_EQ(FindReportView(LIST_EXCEPTIONS), store);
    EXPECT_EQ(rowsOf(store), before);
    EXPECT_EQ(store->GetSortKey(), -SORT_BY_NAME);
    EXPECT_TRUE(store->NamesOnly());
    ListView_SetImageList(store->m_hWnd, nullptr, LVSIL_SMALL);
    ImageList_Destroy(images);
}

}  // namespace
