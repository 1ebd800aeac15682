// The request slot: one request waits, a second is dropped, a state request takes the place of a
// waiting one, discarded requests settle what they carried, Abort and its reset.
#include <gtest/gtest.h>

#include <functional>

#include "FileNameList.h"
#include "TestSupport.h"
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

// A name list that tells when it is deleted.
class WatchedList : public CFileNameList {
public:
    explicit WatchedList(int* deletions) : CFileNameList(nullptr, 0, 0, 1024), m_deletions(deletions)
    {
        Append("W:\\nothing.txt", 0);
    }
    ~WatchedList() override { ++*m_deletions; }

private:
    int* m_deletions;
};

CFileNameList** NewLists(int count, int* deletions)
{
    auto** lists = new CFileNameList*[count];
    for (int i = 0; i < count; ++i)
        lists[i] = new WatchedList(deletions);
    return lists;
}

// A record image for a path, as the user interface passes it by value.
std::vector<BYTE> RecordImage(const std::wstring& path, uint16_t flags = 0)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())));
    auto* record = reinterpret_cast<BackupRecord*>(image.data());
    record->length = static_cast<uint16_t>(path.size());
    record->flags = flags;
    wmemcpy(record->path, path.c_str(), path.size() + 1);
    return image;
}

class EngineRequestTest : public StartedEngineTest {
protected:
    // Starts the engine on a storage without "Database.dat" and holds the worker in the
    // storage-unavailable question of its next pass: requests then wait in the slot. With
    // withRead the pass is woken by a database read, which waits; otherwise by a list-clearing
    // signal, and the slot stays free.
    void HoldWorkerBeforeTheSlot(bool withRead = true)
    {
        DeleteFileW((storageFolder + L"Database.dat").c_str());
        WriteConfig({});
        window->HoldNext(WM_ENGINE_QUESTION, Q_STORAGE_UNAVAILABLE);
        ASSERT_EQ(StartEngine(), 0);
        if (withRead)
            ASSERT_EQ(engine->RequestReadDatabase(1), 0);
        else
            engine->ClearSimilarList();
        ASSERT_TRUE(window->WaitHeld());
    }
    // Holds the worker inside a running state switch: entering Stopped sends the removal of a
    // node of LIST_SIMILAR, which the window keeps.
    void HoldWorkerInARunningSwitch()
    {
        WriteConfig({});
        StartAndRead();
        AddNode(LIST_SIMILAR, L"W:\\Similar\\a.txt", RF_BACKED_UP);
        window->HoldNext(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_SIMILAR));
        engine->RequestState(ENGINE_STOPPED);
        ASSERT_TRUE(window->WaitHeld());
        ASSERT_EQ(engine->Requests.RunningCode(), OP_SET_STATE);
    }
};

TEST_F(EngineRequestTest, OneRequestWaitsAndASecondIsDroppedWithoutAMessage)
{
    HoldWorkerBeforeTheSlot();
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_READ_DATABASE);
    window->ClearMessages();
    EXPECT_EQ(engine->RequestValidate(), REQUEST_QUEUED);  // dropped, seen as 0
    EXPECT_EQ(engine->RequestBackupAll(), REQUEST_QUEUED);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_READ_DATABASE);
    EXPECT_EQ(window->Messages().size(), 0u);

    // Answered "Logging": entering it discards the waiting read and announces it as started
    // and finished (total 64), so a user interface waiting for the first read goes on.
    window->SetAnswer(Q_STORAGE_UNAVAILABLE, REPLY_SWITCH_TO_LOGGING);
    window->Release();
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));
    auto messages = window->Messages();
    ASSERT_EQ(CountMessages(messages, WM_ENGINE_OP_STARTED, OP_READ_DATABASE), 1u);
    for (const EngineMessage& m : messages) {
        if (m.message == WM_ENGINE_OP_STARTED || m.message == WM_ENGINE_OP_FINISHED) {
            EXPECT_EQ(m.lParam, DISCARDED_READ_TOTAL);
        }
    }
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
}

TEST_F(EngineRequestTest, SubmitRequestTellsADroppedRequestFromAQueuedOne)
{
    // Not started: the first request only waits.
    EXPECT_EQ(engine->SubmitRequest(ValidateRequest{}), SubmitResult::Queued);
    EXPECT_EQ(engine->SubmitRequest(CompactRequest{}), SubmitResult::Dropped);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_VALIDATE);
    // A dropped request that carried lists frees them: nobody else holds them.
    int deletions = 0;
    EXPECT_EQ(engine->SubmitRequest(BackupFilesRequest{FileListBatch(NewLists(2, &deletions), 2)}),
              SubmitResult::Dropped);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_VALIDATE);
}

TEST_F(EngineRequestTest, RequestsCopyTheirRecordAndTextByValue)
{
    // An engine that is not started: the slot takes requests but nobody runs them.
    std::vector<BYTE> image = RecordImage(L"W:\\Docs\\letter.txt");
    auto* record = reinterpret_cast<BackupRecord*>(image.data());
    std::wstring destination = L"T:\\Restored";
    ASSERT_EQ(engine->RequestRestore(record, 2, 3, destination.c_str()), 0);
    record->path[0] = L'X';  // the caller's copy may change at once
    destination[0] = L'X';
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_RESTORE);
    EXPECT_EQ(std::wstring(engine->Requests.Waiting().Record()->path), L"W:\\Docs\\letter.txt");
    EXPECT_EQ(std::wstring(engine->Requests.Waiting().Text()), L"T:\\Restored");
    const auto& restore = std::get<RestoreRequest>(engine->Requests.Waiting().args);
    EXPECT_EQ(restore.version, 2);
    EXPECT_EQ(restore.prefixLength, 3);
    EXPECT_TRUE(engine->Requests.Waiting().hasRecord);
    EXPECT_EQ(WaitForSingleObject(engine->Requests.Event(), 0), WAIT_OBJECT_0);
}

TEST_F(EngineRequestTest, RefusalRulesOfTheRequestOperations)
{
    std::vector<BYTE> image = RecordImage(L"W:\\a.txt", RF_CORRUPTED);
    auto* record = reinterpret_cast<BackupRecord*>(image.data());
    EXPECT_EQ(engine->RequestMove(nullptr, L"W:\\b.txt"), REQUEST_FAILED);
    EXPECT_EQ(engine->RequestMove(record, L"W:\\b.txt"), REQUEST_FAILED);
    EXPECT_EQ(engine->RequestFindSimilar(nullptr), REQUEST_FAILED);
    EXPECT_EQ(engine->RequestToggleItem(window->Handle(), nullptr), REQUEST_FAILED);
    EXPECT_EQ(engine->RequestBackupFiles(nullptr, 1), REQUEST_FAILED);
    int deletions = 0;
    CFileNameList** lists = NewLists(1, &deletions);
    EXPECT_EQ(engine->RequestBackupFiles(lists, 0), REQUEST_FAILED);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
    FreeFileLists(lists, 1);
    EXPECT_EQ(deletions, 1);
}

TEST_F(EngineRequestTest, ADroppedFileBackupLeavesTheListsWithTheCaller)
{
    HoldWorkerBeforeTheSlot();
    int deletions = 0;
    CFileNameList** lists = NewLists(2, &deletions);
    EXPECT_EQ(engine->RequestBackupFiles(lists, 2), REQUEST_DROPPED);
    EXPECT_EQ(deletions, 0);
    FreeFileLists(lists, 2);  // the caller's part after a drop
    EXPECT_EQ(deletions, 2);
    window->SetAnswer(Q_STORAGE_UNAVAILABLE, REPLY_SWITCH_TO_STOPPED);
    window->Release();
}

TEST_F(EngineRequestTest, AStateRequestTakingItsPlaceFreesAWaitingFileBackup)
{
    // Not started: requests only wait.
    int deletions = 0;
    ASSERT_EQ(engine->RequestBackupFiles(NewLists(3, &deletions), 3), REQUEST_QUEUED);
    EXPECT_EQ(deletions, 0);
    engine->RequestState(ENGINE_SUSPENDED);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_SET_STATE);
    EXPECT_EQ(deletions, 3);
}

TEST_F(EngineRequestTest, ShutdownFreesAWaitingFileBackup)
{
    int deletions = 0;
    ASSERT_EQ(engine->RequestBackupFiles(NewLists(2, &deletions), 2), REQUEST_QUEUED);
    engine->Shutdown();
    EXPECT_EQ(deletions, 2);
}

TEST_F(EngineRequestTest, EnteringLoggingFreesAWaitingFileBackup)
{
    HoldWorkerBeforeTheSlot(false);
    int deletions = 0;
    ASSERT_EQ(engine->RequestBackupFiles(NewLists(2, &deletions), 2), REQUEST_QUEUED);
    // The storage question answered "Logging" switches the state, which empties the slot.
    window->SetAnswer(Q_STORAGE_UNAVAILABLE, REPLY_SWITCH_TO_LOGGING);
    window->Release();
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_STATE, ENGINE_LOGGING));
    ASSERT_TRUE(WaitUntil([&] { return deletions == 2; }));
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
    EXPECT_EQ(CountMessages(window->Messages(), WM_ENGINE_OP_STARTED), 0u);
}

TEST_F(EngineRequestTest, AStateRequestAbortsTheRunningOperationAndReplacesTheWaitingOne)
{
    HoldWorkerInARunningSwitch();
    // While the switch to Stopped runs, a read waits ...
    ASSERT_EQ(engine->RequestReadDatabase(1), 0);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_READ_DATABASE);
    LONG abortBefore = engine->AbortCounter;
    window->ClearMessages();
    // ... and a state request comes: the running operation is told to stop, the read leaves the
    // slot with its announcement, the state request waits in its place.
    engine->RequestState(ENGINE_SUSPENDED);
    EXPECT_GT(engine->AbortCounter, abortBefore);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_SET_STATE);
    EXPECT_EQ(std::get<SetStateRequest>(engine->Requests.Waiting().args).state, ENGINE_SUSPENDED);
    window->Release();  // the window reads its queue again
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_STATE, ENGINE_SUSPENDED));
    // Both switches ran, and the counter went back to 0 with the end of each.
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    EXPECT_EQ(engine->State, ENGINE_SUSPENDED);
    EXPECT_EQ(engine->AbortCounter, 0);
}

TEST_F(EngineRequestTest, AbortRaisesTheCounterOnlyWhileSomethingRuns)
{
    engine->Abort();
    EXPECT_EQ(engine->AbortCounter, 0);
    HoldWorkerInARunningSwitch();
    LONG before = engine->AbortCounter;
    engine->Abort();
    EXPECT_EQ(engine->AbortCounter, before + 1);
    window->Release();
}

// The worker runs a folder read and a search, and empties their lists at the windows' signals.
TEST_F(EngineRequestTest, FolderReadsAndSearchesRunUntilTheirClearSignals)
{
    WriteConfig({});
    StartAndRead();
    window->ClearMessages();
    const std::wstring folder = workFolder + L"Docs";
    std::vector<BYTE> image = RecordImage(folder, RF_DIRECTORY | RF_BACKED_UP);
    ASSERT_EQ(engine->RequestReadFolder(reinterpret_cast<BackupRecord*>(image.data()), 0), REQUEST_QUEUED);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_FOLDER));
    EXPECT_EQ(engine->BrowseActive, 1);
    const BackupRecord* shown = engine->GetBrowseFolderRecord();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::wstring(shown->path), folder);

    std::vector<BYTE> file = RecordImage(workFolder + L"a.txt");
    ASSERT_EQ(engine->RequestFindSimilar(reinterpret_cast<BackupRecord*>(file.data())), REQUEST_QUEUED);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_FIND_SIMILAR));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    EXPECT_EQ(engine->SimilarActive, 1);

    engine->ClearSimilarList();
    engine->ClearBrowseList();
    EXPECT_TRUE(WaitUntil([&] { return engine->BrowseActive == 0 && engine->SimilarActive == 0; }));
}

TEST_F(EngineRequestTest, AQueuedFileBackupRunsAndTheEngineFreesItsLists)
{
    WriteConfig({});
    StartAndRead();
    window->ClearMessages();
    int deletions = 0;
    ASSERT_EQ(engine->RequestBackupFiles(NewLists(2, &deletions), 2), REQUEST_QUEUED);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL));
    EXPECT_TRUE(WaitUntil([&] { return deletions == 2; }));
}

TEST_F(EngineRequestTest, ATreeContentsScanGivesUpWhileTheStorageIsClosedAndARequestWaits)
{
    WriteConfig({});
    StartAndRead();
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    ASSERT_EQ(engine->RequestValidate(), 0);  // waits: the storage is closed
    EXPECT_EQ(engine->RequestScanTreeContents(window->Handle(), nullptr), REQUEST_FAILED);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_VALIDATE);
    EXPECT_EQ(engine->AbortCounter, 0);
}

TEST_F(EngineRequestTest, AParameterChangeStagesTheSettingsAndTheLocationWithItsRequest)
{
    // Not started: the request only waits.
    EngineIni ini;
    ini.general = "MaxVersions=7\nCompression=3\nFreeSpaceLimit=2\nMaxTotalSize=5\nTimeWindow=9\n";
    WriteConfig(ini);
    engine->Config = &settings;
    ASSERT_EQ(engine->RequestChangeParameters(1, 0, 1), 0);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_CHANGE_PARAMETERS);
    const auto& change = std::get<ChangeParametersRequest>(engine->Requests.Waiting().args);
    EXPECT_TRUE(change.encryptionChanged);
    EXPECT_TRUE(change.moveStorage);
    EXPECT_EQ(engine->StagedSettings.MaxVersions, 7);
    EXPECT_EQ(engine->StagedSettings.Compression, 3);
    EXPECT_EQ(engine->StagedSettings.FreeSpaceLimitKB, 2048);
    EXPECT_EQ(engine->StagedSettings.MaxTotalSizeKB, 5120);
    EXPECT_EQ(engine->StagedSettings.TimeWindow, 9);
    EXPECT_EQ(Widen(engine->StagedLocation.As<char>()), storageFolder);
    EXPECT_EQ(Widen(settings.BackupLocation), storageFolder);
    EXPECT_EQ(engine->Settings.MaxVersions, 0);  // the working copy waits for the operation
    // A second one while the first waits is dropped and leaves the staged values alone.
    settings.MaxVersions = 2;
    EXPECT_EQ(engine->RequestChangeParameters(0, 1, 0), 0);
    EXPECT_EQ(engine->StagedSettings.MaxVersions, 7);
    EXPECT_TRUE(std::get<ChangeParametersRequest>(engine->Requests.Waiting().args).encryptionChanged);
}

}  // namespace
