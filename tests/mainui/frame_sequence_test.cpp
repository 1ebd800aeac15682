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
#include "MainFrame.h"
#include "ResourceIds.h"
#include "SequenceStarters.h"
#include "TessaromApp.h"
#include "TestSupport.h"
#include "UIState.h"
#include "frame_fixture.h"
#include "winframe/WinFrame.h"

using namespace frametest;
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
    uint32_t n = 0;
    uint32_t m = 0;
    bool listEnabled = false;
};

std::string Describe(const std::vector<SeenRequest>& requests)
{
    std::string out;
    for (const SeenRequest& r : requests)
        out += std::to_string(r.code) + ":" + Narrow(r.path) + " (" + std::to_string(r.n) + " of " +
               std::to_string(r.m) + ")\n";
    return out;
}

// A record as the engine keeps it in its lists.
struct Record {
    std::vector<BYTE> image;
    BackupRecord* get() { return reinterpret_cast<BackupRecord*>(image.data()); }
};

std::unique_ptr<Record> MakeRecord(const std::wstring& path, uint16_t flags, uint32_t versions)
{
    auto r = std::make_unique<Record>();
    r->image.assign(RecordSize(static_cast<uint32_t>(path.size())), 0);
    BackupRecord* b = r->get();
    b->flags = flags;
    b->versionCount = versions;
    b->format = RECORD_FORMAT;
    b->length = static_cast<uint16_t>(path.size());
    wmemcpy(b->path, path.c_str(), path.size() + 1);
    return r;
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
        WriteConfig({});
        // Never started: requests wait in its slot until the test takes them.
        engine = new CBackupEngine;
        TheApp().AdoptEngine(engine, false);
        frame = CreateHostFrame();
        ASSERT_NE(frame, nullptr);
        OpenBackedUpFilesView(nullptr, true, SORT_BY_NAME);
        view = FindReportView(LIST_BACKED_UP);
        ASSERT_NE(view, nullptr);
        list = view->m_hWnd;
        for (int row = 0; row < kRows; ++row)
            AddRow(RowPath(row), RF_BACKED_UP, 2);
        ASSERT_EQ(view->RowCount(), kRows);
    }

    BackupRecord* AddRow(const std::wstring& path, uint16_t flags, uint32_t versions)
    {
        records.push_back(MakeRecord(path, flags, versions));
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
        records.push_back(MakeRecord(L"W:\\Docs\\exception" + std::to_wstring(records.size()) + L".txt",
                                     static_cast<uint16_t>(flags | RF_BACKED_UP), 1));
        frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0,
                           reinterpret_cast<LPARAM>(records.back()->get()));
    }
    // The engine lets go of a record: the sent removal of its list.
    void RemoveRecord(const BackupRecord* record)
    {
        frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_BACKED_UP), 0, reinterpret_cast<LPARAM>(record));
    }

    bool HasWaiting() const { return engine->Waiting.code != OP_NONE; }
    SeenRequest TakeWaiting()
    {
        SeenRequest seen;
        seen.code = engine->Waiting.code;
        if (!engine->Waiting.noRecord && engine->Waiting.record)
            seen.path.assign(engine->Waiting.record->path, engine->Waiting.record->length);
        seen.first = engine->Waiting.first;
        seen.n = ProgressState.item;
        seen.m = ProgressState.itemCount;
        seen.listEnabled = IsWindow(list) && IsWindowEnabled(list);
        engine->Waiting.code = OP_NONE;
        ResetEvent(engine->RequestEvent);
        return seen;
    }
    // The engine's request mutex out of reach: every request is refused.
    void RefuseRequests(bool refuse)
    {
        if (refuse && !savedMutex) {
            savedMutex = engine->RequestMutex;
            engine->RequestMutex = nullptr;
        } else if (!refuse && savedMutex) {
            engine->RequestMutex = savedMutex;
            savedMutex = nullptr;
        }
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
    HANDLE savedMutex = nullptr;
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
        // offer of the checks.
        {"RestoreWizardChecksEndWithTheCommandAgain", {}, {{IDS_OFFER_RESTORE_CHECKS, Y}},
         [](SequenceTest& t) { t.Frame()->SendMessage(WM_COMMAND, ID_RESTORE_WIZARD, 0); }, none,
         {{OP_BACKUP_ALL, -1}, {OP_VALIDATE, -1}, {OP_COMPARE, -1}}, {IDS_OFFER_RESTORE_CHECKS},
         {{0, 1}, {0, 1}, {0, 1}}},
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

}  // namespace
