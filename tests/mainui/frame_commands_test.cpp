// The frame's own commands with their update rules (the tray menu's items), the tray's clicks,
// and the boxes that the engine's error and storage messages and a finished check bring up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActiveView.h"
#include "AppDialogIds.h"
#include "BackupEngine.h"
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

// The first line of a string-table text, enough to know its box.
std::string FirstLine(UINT id)
{
    const std::string text = LoadText(id);
    return text.substr(0, text.find('\n'));
}

class FrameCommandsTest : public FrameTest {};

TEST_F(FrameCommandsTest, TrayCommandsFollowTheEngineState)
{
    WriteConfig({});
    StartProgram();
    enum { Backup, Suspend, Logging, Stop, Resume, Count };
    const UINT ids[Count] = {ID_BACKUP_ALL_PENDING, ID_STATE_SUSPEND, ID_STATE_LOGGING_ONLY, ID_STATE_STOP,
                             ID_STATE_RESUME};
    const struct {
        int state;
        bool busy;
        CommandState expected[Count];
    } cases[] = {
        {ENGINE_ACTIVE, false, {{true, 0}, {true, 0}, {true, 0}, {true, 0}, {false, 0}}},
        {ENGINE_SUSPENDED, false, {{true, 0}, {false, 1}, {true, 0}, {true, 0}, {true, 0}}},
        {ENGINE_LOGGING, false, {{false, 0}, {false, 0}, {false, 1}, {true, 0}, {true, 0}}},
        {ENGINE_STOPPED, false, {{false, 0}, {false, 0}, {true, 0}, {false, 1}, {true, 0}}},
        {ENGINE_ACTIVE, true, {{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}}},
        {ENGINE_SUSPENDED, true, {{false, 0}, {false, 1}, {false, 0}, {false, 0}, {false, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + (c.busy ? ", busy" : ""));
        if (EngineState() != c.state) {
            engine->RequestState(c.state);
            ASSERT_TRUE(PumpUntil([&] { return EngineState() == c.state; }));
        }
        ASSERT_TRUE(PumpUntil([] { return !OperationRunning; }));
        OperationRunning = c.busy;
        for (int i = 0; i < Count; ++i) {
            const CommandState state = UpdateCommand(frame, ids[i]);
            EXPECT_EQ(state.enabled, c.expected[i].enabled) << ids[i];
            EXPECT_EQ(state.check, c.expected[i].check) << ids[i];
        }
        // Opening and closing the window are always there.
        EXPECT_TRUE(UpdateCommand(frame, ID_OPEN_TESSAROM).enabled);
        EXPECT_TRUE(UpdateCommand(frame, ID_CLOSE_TESSAROM).enabled);
        EXPECT_TRUE(UpdateCommand(frame, ID_EXIT_TESSAROM).enabled);
        OperationRunning = false;
    }
    // A command that arrives while it is disabled (by key, or posted) does nothing.
    ASSERT_EQ(EngineState(), ENGINE_SUSPENDED);
    frame->SendMessage(WM_COMMAND, ID_STATE_SUSPEND, 0);
    OperationRunning = true;
    frame->SendMessage(WM_COMMAND, ID_STATE_RESUME, 0);
    OperationRunning = false;
    PumpPending();
    EXPECT_EQ(EngineState(), ENGINE_SUSPENDED);
}

TEST_F(FrameCommandsTest, BackupAllPendingAsksTheEngine)
{
    WriteConfig({});
    StartProgram();
    PostedMessageLog log(frame->m_hWnd);
    ASSERT_TRUE(CommandUntil(ID_BACKUP_ALL_PENDING, [&] { return log.Contains(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL); }));
    EXPECT_TRUE(log.Contains(WM_ENGINE_OP_STARTED, OP_BACKUP_ALL));
}

TEST_F(FrameCommandsTest, TrayClicksAndCloseOnlyShowAndHide)
{
    WriteConfig({});
    StartProgram();
    ASSERT_FALSE(frame->IsWindowVisible());
    // Clicks of another icon, or other mouse messages, do nothing.
    frame->SendMessage(WM_TRAY_NOTIFY, TRAY_ICON_ID + 1, WM_LBUTTONDBLCLK);
    frame->SendMessage(WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN);
    PumpPending();
    EXPECT_FALSE(frame->IsWindowVisible());
    frame->SendMessage(WM_TRAY_NOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
    PumpPending();
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_FALSE(frame->FirstShowPending());
    // The first show opens the Current activity window from its store view.
    CActiveView* activity = FindReportView(LIST_ACTIVITY);
    ASSERT_NE(activity, nullptr);
    EXPECT_FALSE(activity->IsStoreView());

    // Close hides the window; the program goes on.
    frame->SendMessage(WM_COMMAND, ID_CLOSE_TESSAROM, 0);
    PumpPending();
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_FALSE(frame->IsWindowVisible());
    frame->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(frame->IsWindowVisible());
}

TEST_F(FrameCommandsTest, StoppedClosesReportWindowsAndResumeBringsActivityBack)
{
    WriteConfig({});
    StartProgram();
    frame->OpenMainWindow();
    ASSERT_FALSE(FindReportView(LIST_ACTIVITY)->IsStoreView());
    ASSERT_TRUE(CommandUntil(ID_STATE_STOP, [&] { return EngineState() == ENGINE_STOPPED; }));
    EXPECT_TRUE(FindReportView(LIST_ACTIVITY)->IsStoreView());
    ASSERT_TRUE(CommandUntil(ID_STATE_RESUME, [&] { return EngineState() == ENGINE_ACTIVE; }));
    EXPECT_TRUE(PumpUntil([] { return !FindReportView(LIST_ACTIVITY)->IsStoreView(); }));
}

TEST_F(FrameCommandsTest, EngineErrorsShowTheirBoxes)
{
    WriteConfig({{"W:\\*"}, "ShowReadAccessErrors=1\n"});
    StartProgram();
    const std::wstring widePath = L"W:\\Folder\\Datei.txt";
    const std::string ansiPath = "S:\\Store\\Database.dat";
    const LPARAM wide = reinterpret_cast<LPARAM>(widePath.c_str());
    const LPARAM ansi = reinterpret_cast<LPARAM>(ansiPath.c_str());
    std::string location = Narrow(storageFolder);
    const struct {
        int code;
        LPARAM path;
        std::string text;  // empty: no box
        std::string shownPath;
    } cases[] = {
        {ERR_OUT_OF_MEMORY, 0, FirstLine(IDS_ERR_OUT_OF_MEMORY), ""},
        {ERR_READ_FILE, wide, "Unable to read the file:", Narrow(widePath)},
        {ERR_READ_FILE, 0, "", ""},
        {ERR_READ_DATABASE, ansi, FirstLine(IDS_ERR_READ_FILE), ansiPath},
        {ERR_READ_DATABASE, 0, "", ""},
        {ERR_WRITE_FILE, wide, FirstLine(IDS_ERR_WRITE_FILE), Narrow(widePath)},
        {ERR_WRITE_FILE, 0, "", ""},
        {ERR_WRITE_DATABASE, ansi, FirstLine(IDS_ERR_WRITE_FILE), ansiPath},
        {ERR_STORAGE_CHANGED, 0, FirstLine(IDS_ERR_STORAGE_CHANGED), location},
        {6, wide, "", ""},
        {ERR_DATABASE_CORRUPTED, ansi, FirstLine(IDS_ERR_DATABASE_CORRUPTED), ansiPath},
        {ERR_DATABASE_CORRUPTED, 0, "", ""},
        {ERR_COMPRESSED_DAMAGED, wide, FirstLine(IDS_ERR_COMPRESSED_DAMAGED), Narrow(widePath)},
        {ERR_COMPRESSED_DAMAGED, 0, "", ""},
        {9, wide, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.code) + (c.path ? " with a path" : ""));
        DialogAnswerer box([](const FoundWindow&) { return true; }, IDOK);
        frame->SendMessage(WM_ENGINE_ERROR, static_cast<WPARAM>(c.code), c.path);
        EXPECT_EQ(box.Answered(), !c.text.empty()) << box.Log();
        if (!c.text.empty()) {
            EXPECT_NE(box.Seen().text.find(c.text), std::string::npos) << box.Seen().text;
            EXPECT_NE(box.Seen().text.find(c.shownPath), std::string::npos) << box.Seen().text;
        }
    }
    // Read errors are not shown while ShowReadAccessErrors is off.
    TheBackupSettings().ShowReadAccessErrors = 0;
    DialogAnswerer none([](const FoundWindow&) { return true; }, IDOK);
    frame->SendMessage(WM_ENGINE_ERROR, ERR_READ_FILE, wide);
    EXPECT_FALSE(none.Answered()) << none.Log();
}

TEST_F(FrameCommandsTest, StorageFullDeletesOldVersionsBeforeTheParameterChange)
{
    WriteConfig({});
    StartProgram();
    PostedMessageLog log(frame->m_hWnd);
    // Asked while nothing runs: Yes deletes old versions at once, No leaves them.
    {
        DialogAnswerer no(TextContains(FirstLine(IDS_ASK_MAX_SIZE_REACHED)), IDNO);
        frame->SendMessage(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE, 0);
        EXPECT_TRUE(no.Answered()) << no.Log();
    }
    EXPECT_FALSE(DeferredWork.deleteOldVersions);
    {
        DialogAnswerer yes(TextContains(FirstLine(IDS_ASK_FREE_SPACE_LIMIT)), IDYES);
        frame->SendMessage(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
        EXPECT_TRUE(yes.Answered()) << yes.Log();
    }
    ASSERT_TRUE(PumpUntil([&] { return log.Contains(WM_ENGINE_OP_FINISHED, OP_DELETE_OLD_VERSIONS) && !OperationRunning; }));

    // While an operation runs both wait; at its end the deletion goes first and the parameter
    // change follows at the deletion's end (the engine keeps one waiting request).
    log.Clear();
    WriteGeneral("DeleteOnOutOfSpace", "1");
    TheBackupSettings().DeleteOnOutOfSpace = 1;
    frame->SendMessage(WM_ENGINE_OP_STARTED, OP_BACKUP_ALL, 10);
    frame->SendMessage(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE, 0);
    BroadcastParameters();
    EXPECT_TRUE(DeferredWork.deleteOldVersions);
    EXPECT_TRUE(DeferredWork.parameterChange);
    // The parameter change is requested only at the deletion's end, and the engine takes it.
    DialogAnswerer refusal(TextContains(FirstLine(IDS_ERR_START_CHANGE_PARAMETERS)), IDOK);
    frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL, 10);
    EXPECT_FALSE(DeferredWork.deleteOldVersions);
    EXPECT_TRUE(DeferredWork.parameterChange) << "the parameter change waits for the deletion's end";
    ASSERT_TRUE(PumpUntil([&] { return !DeferredWork.parameterChange; }));
    // It was requested in the handling of the deletion's end.
    EXPECT_TRUE(log.Contains(WM_ENGINE_OP_FINISHED, OP_DELETE_OLD_VERSIONS));
    PumpPending();
    EXPECT_FALSE(refusal.Answered()) << refusal.Log();
    EXPECT_FALSE(DeferredWork.parameterChange);
}

// Holds the engine's worker inside a copy until released (the frame hears of no operation meanwhile
// once the test has ended the batch's announcement itself).
struct CopyHold {
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~CopyHold()
    {
        SetEvent(release);
        CloseHandle(entered);
        CloseHandle(release);
    }
    static void Hook(void* context, uint64_t)
    {
        auto* hold = static_cast<CopyHold*>(context);
        SetEvent(hold->entered);
        WaitForSingleObject(hold->release, 30000);
    }
};

TEST_F(FrameCommandsTest, ABroadcastWhileADeletionWaitsToStartIsRequestedAfterTheDeletion)
{
    StartBackingUpAtOnce();
    PostedMessageLog log(frame->m_hWnd);
    TheBackupSettings().DeleteOnOutOfSpace = 1;
    // The worker is held in the copy of a changed file; the batch's start has reached the frame.
    CopyHold hold;
    engine->CopyChunkHookContext = &hold;
    engine->CopyChunkHook = CopyHold::Hook;
    WriteFileBytes(workFolder + L"held.txt", "a change that keeps the worker busy");
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(hold.entered, 0) == WAIT_OBJECT_0 && OperationRunning; }));
    // The storage is full: the deletion of old versions waits for the batch's end, and is
    // requested then; it waits in the engine's slot, since the worker is still held.
    frame->SendMessage(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE, 0);
    EXPECT_TRUE(DeferredWork.deleteOldVersions);
    frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_AUTO_BACKUP, 1);
    EXPECT_FALSE(DeferredWork.deleteOldVersions);
    ASSERT_EQ(engine->Requests.WaitingCode(), OP_DELETE_OLD_VERSIONS);
    ASSERT_FALSE(OperationRunning);

    // The setup wizard's broadcast now: the slot is taken, so the change stays deferred.
    WriteGeneral("Compression", "9");
    DialogAnswerer nothingToDelete(TextContains(FirstLine(IDS_ERR_NOTHING_TO_DELETE)), IDOK);
    DialogAnswerer refusal(TextContains(FirstLine(IDS_ERR_START_CHANGE_PARAMETERS)), IDOK);
    BroadcastParameters();
    EXPECT_TRUE(DeferredWork.parameterChange);
    EXPECT_EQ(DeferredWork.recompress, 1);
    EXPECT_FALSE(refusal.Answered()) << "requested while the deletion still waited";
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_DELETE_OLD_VERSIONS);

    // Released, the deletion runs, and at its end the change is requested and run.
    const LONG changesBefore = engine->ParameterChangesRun;
    engine->CopyChunkHook = nullptr;
    SetEvent(hold.release);
    ASSERT_TRUE(PumpUntil([&] { return engine->ParameterChangesRun > changesBefore; }));
    EXPECT_TRUE(log.Contains(WM_ENGINE_OP_FINISHED, OP_DELETE_OLD_VERSIONS));
    EXPECT_FALSE(DeferredWork.parameterChange);
    EXPECT_FALSE(refusal.Answered()) << refusal.Log();
}

TEST_F(FrameCommandsTest, NothingToDeleteIsShown)
{
    WriteConfig({});
    StartProgram();
    DialogAnswerer box(TextContains(LoadText(IDS_ERR_NOTHING_TO_DELETE).substr(0, 40)), IDOK);
    frame->SendMessage(WM_ENGINE_NOTHING_TO_DELETE, 0, 0);
    EXPECT_TRUE(box.Answered()) << box.Log();
    EXPECT_FALSE(FrameGuards.nothingToDeleteShown);
}

TEST_F(FrameCommandsTest, FinishedChecksReportTheirExceptions)
{
    WriteConfig({});
    StartProgram();
    const struct {
        int kind;
        uint16_t flags;  // of one row in the Exceptions list; 0: none
        UINT notice;
        bool exceptionsOpen;
    } cases[] = {
        {OP_VALIDATE, 0, IDS_NOTE_VALIDATE_OK, false},
        {OP_VALIDATE, RF_NOT_MATCHING, IDS_NOTE_VALIDATE_OK, false},
        {OP_VALIDATE, RF_CORRUPTED, IDS_NOTE_VALIDATE_ERRORS, true},
        {OP_COMPARE, RF_CORRUPTED, IDS_NOTE_COMPARE_NO_MISMATCH, false},
        {OP_COMPARE, RF_ORIGINAL_DELETED, IDS_NOTE_COMPARE_MISMATCH, true},
        {OP_COMPARE, RF_NOT_MATCHING, IDS_NOTE_COMPARE_MISMATCH, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", flags " + std::to_string(c.flags));
        FakeRecord row(L"W:\\exception.txt", c.flags);
        const HWND window = frame->m_hWnd;
        if (c.flags) {
            frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS), 0, reinterpret_cast<LPARAM>(row.get()));
            ASSERT_GE(FindReportView(LIST_EXCEPTIONS)->RowOf(row.get()), 0);
        }
        frame->SendMessage(WM_ENGINE_OP_STARTED, static_cast<WPARAM>(c.kind), 1);
        {
            DialogAnswerer notice(TextContains(FirstLine(c.notice)), IDOK);
            frame->SendMessage(WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(c.kind), 1);
            EXPECT_TRUE(notice.Answered()) << notice.Log();
        }
        CActiveView* exceptions = FindReportView(LIST_EXCEPTIONS);
        EXPECT_EQ(!exceptions->IsStoreView(), c.exceptionsOpen);
        if (c.flags) {
            // The row came along into the window and leaves with its record.
            EXPECT_GE(exceptions->RowOf(row.get()), 0);
            ::SendMessageA(window, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_EXCEPTIONS), 0, reinterpret_cast<LPARAM>(row.get()));
        }
        if (!exceptions->IsStoreView())
            frame->CloseReportWindow(exceptions, StoreView(LIST_EXCEPTIONS));
        PumpPending();
        ASSERT_TRUE(FindReportView(LIST_EXCEPTIONS)->IsStoreView());
    }
}

}  // namespace
