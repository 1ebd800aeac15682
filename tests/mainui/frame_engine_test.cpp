// The frame as the engine's notification window: a storage that goes away while the program
// runs, the engine's questions answered through the frame's dialogs, and the item messages that a
// sent removal takes out of the queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ActiveView.h"
#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "ConfirmAllDlg.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "TestSupport.h"
#include "UIState.h"
#include "FrameRig.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using namespace testsupport;

namespace {

constexpr char kUnavailableMediaCaption[] = "Tessarom: Unavailable Media";

// Sends a message to the frame from another thread, the way the engine's worker sends, and
// handles only sent messages on this thread until the send has returned: posted messages stay
// queued meanwhile.
LRESULT SendFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT reply = 0;
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        reply = SendMessageA(window, message, wParam, lParam);
        SetEvent(done);
    });
    while (MsgWaitForMultipleObjects(1, &done, FALSE, 30000, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
        MSG peek;
        PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    worker.join();
    CloseHandle(done);
    return reply;
}

// A question the engine asks, sent from a worker thread as the engine sends it; this thread pumps
// (boxes and dialogs run here) until the reply is in.
LRESULT AskAsEngine(CBackupEngine* engine, HWND window, int type, const WCHAR* path)
{
    LRESULT reply = -99;
    std::atomic<bool> answered{false};
    std::thread worker([&] {
        reply = engine->NotifySync(window, WM_ENGINE_QUESTION, static_cast<WPARAM>(type),
                                   reinterpret_cast<LPARAM>(path));
        answered = true;
    });
    PumpUntil([&] { return answered.load(); }, 60000);
    worker.join();
    return reply;
}

bool Queued(HWND window, UINT message)
{
    MSG peek;
    return PeekMessageA(&peek, window, message, message, PM_NOREMOVE) != FALSE;
}

class FrameEngineTest : public FrameTest {};

TEST_F(FrameEngineTest, StorageGoneLogsAndResumeBacksUpTheLoggedFiles)
{
    StartBackingUpAtOnce();
    Store(L"first.txt", "first version");

    // The storage becomes unreachable; the next change makes the engine open it, fail and ask.
    const std::wstring away = base + L"StoreAway";
    const std::wstring store = storageFolder.substr(0, storageFolder.size() - 1);
    ASSERT_TRUE(MoveFileW(store.c_str(), away.c_str())) << GetLastError();
    {
        DialogAnswerer media(CaptionIs(kUnavailableMediaCaption), IDC_MEDIA_LOG);
        const std::wstring logged = workFolder + L"while-away.txt";
        WriteFileBytes(logged, "written while the storage was away");
        ASSERT_TRUE(PumpUntil([&] {
            return media.Answered() && EngineState() == ENGINE_LOGGING && frame->TrayState() == ENGINE_LOGGING;
        }, 60000)) << media.Log();
        EXPECT_NE(media.Seen().text.find(Narrow(storageFolder)), std::string::npos) << media.Seen().text;
        // Logging keeps the reports: the file waits in the Current activity list.
        ASSERT_TRUE(PumpUntil([&] { return ActivityRow(logged) != nullptr; }, 30000));
    }
    const std::wstring later = workFolder + L"while-logging.txt";
    WriteFileBytes(later, "written while logging");
    ASSERT_TRUE(PumpUntil([&] { return ActivityRow(later) != nullptr; }, 30000));
    EXPECT_EQ(ActivityRow(later)->flags & RF_BACKED_UP, 0);

    // The drive is back and the user resumes from the tray menu.
    ASSERT_TRUE(MoveFileW(away.c_str(), store.c_str())) << GetLastError();
    ASSERT_TRUE(CommandUntil(ID_STATE_RESUME, [&] { return EngineState() == ENGINE_ACTIVE; }));
    EXPECT_TRUE(WaitForBackedUp(workFolder + L"while-away.txt", 60000));
    EXPECT_TRUE(WaitForBackedUp(later, 60000));
    EXPECT_TRUE(PumpUntil([&] { return frame->TrayState() == ENGINE_ACTIVE; }));
}

TEST_F(FrameEngineTest, StorageQuestionAnswersReachTheEngine)
{
    WriteConfig({});
    StartProgram();
    const struct {
        int button;
        LRESULT reply;
    } cases[] = {
        {IDC_MEDIA_RETRY, 1},
        {IDC_MEDIA_LOG, REPLY_SWITCH_TO_LOGGING},
        {IDC_MEDIA_STOP, REPLY_SWITCH_TO_STOPPED},
    };
    for (const auto& c : cases) {
        DialogAnswerer media(CaptionIs(kUnavailableMediaCaption), c.button);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_STORAGE_UNAVAILABLE, nullptr), c.reply) << c.button;
        EXPECT_TRUE(media.Answered()) << media.Log();
    }
    // AutoLogging, read from the file at the moment of the question, logs without asking.
    WriteGeneral("AutoLogging", "1");
    DialogAnswerer none([](const FoundWindow&) { return true; }, IDCANCEL);
    EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_STORAGE_UNAVAILABLE, nullptr), REPLY_SWITCH_TO_LOGGING);
    EXPECT_FALSE(none.Answered()) << none.Log();
}

TEST_F(FrameEngineTest, DatabaseAndRestoreQuestionsReachTheEngine)
{
    WriteConfig({});
    StartProgram();
    const std::string convert = TextPart(LoadText(IDS_ASK_CONVERT_DATABASE), 0).substr(0, 30);
    for (const auto& c : {std::make_pair(IDYES, LRESULT(0)), std::make_pair(IDNO, LRESULT(1))}) {
        DialogAnswerer box(TextContains(convert), c.first);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_OLD_DATABASE, nullptr), c.second);
        EXPECT_TRUE(box.Answered()) << box.Log();
    }

    // The restore questions remember a "to all" answer until they are armed again.
    const std::wstring target = L"W:\\Some\\File.txt";
    const std::string shownPath = "W:\\Some\\File.txt";
    RestoreOverNewerQuestion().Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
    {
        DialogAnswerer yesAll(TextContains(shownPath), IDC_CONFIRM_YES_ALL);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_RESTORE_OVER_NEWER, target.c_str()), 0);
        EXPECT_TRUE(yesAll.Answered()) << yesAll.Log();
    }
    {
        DialogAnswerer none([](const FoundWindow&) { return true; }, IDCANCEL);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_RESTORE_OVER_NEWER, target.c_str()), 0);
        EXPECT_FALSE(none.Answered()) << "asked again: " << none.Log();
    }
    OriginalMissingQuestion().Arm(IDS_ASK_ORIGINAL_MISSING, true);
    {
        DialogAnswerer no(TextContains(shownPath), IDC_CONFIRM_NO);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_ORIGINAL_MISSING, target.c_str()), 1);
        EXPECT_TRUE(no.Answered()) << no.Log();
    }
    // Cancel skips the file, aborts the engine's operation and ends the running sequence.
    OperationSequence.cancel = false;
    {
        DialogAnswerer cancel(TextContains(shownPath), IDCANCEL);
        EXPECT_EQ(AskAsEngine(engine, frame->m_hWnd, Q_ORIGINAL_MISSING, target.c_str()), 1);
        EXPECT_TRUE(cancel.Answered()) << cancel.Log();
    }
    EXPECT_TRUE(OperationSequence.cancel);
}

TEST_F(FrameEngineTest, RestoreOverNewerFileFollowsTheAnswer)
{
    StartBackingUpAtOnce();
    const std::wstring path = Store(L"letter.txt", "stored text");
    // Suspended: the next change is not backed up, so the original is newer than its backup.
    ASSERT_TRUE(CommandUntil(ID_STATE_SUSPEND, [&] { return EngineState() == ENGINE_SUSPENDED; }));
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    WriteFileBytes(path, "newer text");
    {
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ULARGE_INTEGER time{{later.dwLowDateTime, later.dwHighDateTime}};
        time.QuadPart += 3600ull * 10000000ull;
        later = {time.LowPart, time.HighPart};
        SetFileTime(file, nullptr, nullptr, &later);
        CloseHandle(file);
    }

    for (const auto& c : {std::make_pair(IDC_CONFIRM_NO, "newer text"), std::make_pair(IDC_CONFIRM_YES, "stored text")}) {
        RestoreOverNewerQuestion().Arm(IDS_ASK_RESTORE_OVER_NEWER, true);
        OriginalMissingQuestion().Arm(IDS_ASK_ORIGINAL_MISSING, true);
        PostedMessageLog log(frame->m_hWnd);
        DialogAnswerer answer(TextContains(Narrow(path)), c.first);
        ASSERT_EQ(engine->RequestRestore(nullptr, 0, 0, nullptr), REQUEST_QUEUED);
        ASSERT_TRUE(PumpUntil([&] { return log.Contains(WM_ENGINE_OP_FINISHED, OP_RESTORE) && !OperationRunning; }, 60000));
        EXPECT_TRUE(answer.Answered()) << answer.Log();
        EXPECT_EQ(ReadFileBytes(path), c.second);
    }
}

TEST_F(FrameEngineTest, QuestionToDestroyedWindowCountsAsNo)
{
    // The engine may still ask after the frame is gone (shutdown during a restore).
    CBackupEngine quiet;
    HWND gone = CreateWindowExA(0, "Static", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const WCHAR path[] = L"W:\\x.txt";
    for (int type : {Q_RESTORE_OVER_NEWER, Q_ORIGINAL_MISSING, Q_OLD_DATABASE})
        EXPECT_EQ(quiet.NotifySync(gone, WM_ENGINE_QUESTION, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(path)), 1)
            << "question " << type;
}

TEST_F(FrameEngineTest, SentRemovalPurgesQueuedAnnouncementsOfItsList)
{
    WriteConfig({});
    StartProgram();
    CActiveView* activity = FindReportView(LIST_ACTIVITY);
    ASSERT_NE(activity, nullptr);
    const HWND window = frame->m_hWnd;
    FakeRecord removed(L"W:\\removed.txt"), kept(L"W:\\kept.txt"), other(L"W:\\other-list.txt");
    const int rowsBefore = activity->RowCount();

    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(removed.get()));
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(kept.get()));
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(removed.get()));
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(kept.get()));
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0, reinterpret_cast<LPARAM>(other.get()));
    OperationSequence.targetItem = removed.get();

    SendFromWorker(window, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(removed.get()));

    // Before the removal returned: the other record's announcements were handled, the removed
    // record's dropped, and the other list's message still waits.
    EXPECT_EQ(activity->RowOf(removed.get()), -1);
    EXPECT_GE(activity->RowOf(kept.get()), 0);
    EXPECT_EQ(activity->RowCount(), rowsBefore + 1);
    EXPECT_FALSE(Queued(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)));
    EXPECT_FALSE(Queued(window, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)));
    EXPECT_TRUE(Queued(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS)));
    EXPECT_EQ(OperationSequence.targetItem, nullptr);
    PumpPending();
    EXPECT_GE(FindReportView(LIST_EXCEPTIONS)->RowOf(other.get()), 0);

    // A posted removal only removes its row: a later announcement of the same record stays.
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(kept.get()));
    PostMessageA(window, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(kept.get()));
    PumpPending();
    EXPECT_GE(activity->RowOf(kept.get()), 0);

    // Nothing of these made-up records may stay in the lists when the test ends.
    SendFromWorker(window, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(kept.get()));
    SendFromWorker(window, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_EXCEPTIONS), 0, reinterpret_cast<LPARAM>(other.get()));
    EXPECT_EQ(activity->RowCount(), rowsBefore);
}

}  // namespace
