// Engine states: the announcements of a request for the current state, the effects of each
// switch on the lists, the slot and the counters, and the switch back to Active.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class EngineStateTest : public StartedEngineTest {
protected:
    std::vector<EngineMessage> Removals(const std::vector<EngineMessage>& messages, int list)
    {
        std::vector<EngineMessage> found;
        for (const EngineMessage& m : messages)
            if (m.message == ItemMessage(WM_ENGINE_ITEM_REMOVED, list))
                found.push_back(m);
        return found;
    }
};

TEST_F(EngineStateTest, RequestingTheCurrentStateOrWritingOnlyAnnouncesIt)
{
    WriteConfig({});
    StartAndRead();
    for (int state : {ENGINE_ACTIVE, ENGINE_WRITING}) {
        window->ClearMessages();
        engine->RequestState(state);
        ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_STATE, static_cast<WPARAM>(state)));
        EXPECT_EQ(window->Messages()[0].lParam, STATE_REAL_CHANGE);
        EXPECT_EQ(engine->Requests.WaitingCode(), OP_NONE);
        EXPECT_EQ(engine->State, ENGINE_ACTIVE);
        EXPECT_EQ(engine->AbortCounter, 0);
    }
}

TEST_F(EngineStateTest, StoppedEmptiesTheFourReportListsWithSentRemovals)
{
    WriteConfig({});
    StartAndRead();
    // Nodes the worker made earlier (it is idle now): two in Exceptions, one in each other list.
    AddNode(LIST_EXCEPTIONS, L"W:\\x\\first.txt", RF_BACKED_UP | RF_NOT_MATCHING);
    AddNode(LIST_EXCEPTIONS, L"W:\\x\\second.txt", RF_BACKED_UP | RF_CORRUPTED);
    AddNode(LIST_BACKED_UP, L"W:\\x\\shown.txt", RF_BACKED_UP);
    AddNode(LIST_SIMILAR, L"W:\\x\\similar.txt", RF_BACKED_UP);
    AddNode(LIST_TREE_FILES, L"W:\\x\\tree.txt", RF_BACKED_UP);
    engine->FilesStored = 7;
    engine->StorageUsedKB = 70;
    ASSERT_TRUE(SwitchTo(ENGINE_STOPPED));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    auto messages = window->Messages();
    auto exceptions = Removals(messages, LIST_EXCEPTIONS);
    ASSERT_EQ(exceptions.size(), 2u);
    // Sent, so the receiver can drop queued announcements of these records; last node first.
    EXPECT_TRUE(exceptions[0].sent);
    EXPECT_EQ(exceptions[0].path, L"W:\\x\\second.txt");
    EXPECT_EQ(exceptions[1].path, L"W:\\x\\first.txt");
    ASSERT_EQ(Removals(messages, LIST_BACKED_UP).size(), 1u);
    ASSERT_EQ(Removals(messages, LIST_SIMILAR).size(), 1u);
    EXPECT_TRUE(Removals(messages, LIST_SIMILAR)[0].sent);
    for (int list = LIST_ACTIVITY; list <= LIST_SIMILAR; ++list)
        EXPECT_EQ(engine->FirstNode(list), nullptr) << list;
    EXPECT_NE(engine->FirstNode(LIST_TREE_FILES), nullptr);  // not a report list
    EXPECT_EQ(engine->Counters().filesStored, 0);
    EXPECT_EQ(engine->Counters().storageUsedKB, 0);
    EXPECT_EQ(engine->Counters().databaseSizeKB, 0);
    // The order of the lists: activity, exceptions, backed up, similar.
    size_t exceptionAt = 0, similarAt = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].message == ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_EXCEPTIONS))
            exceptionAt = i;
        if (messages[i].message == ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_SIMILAR))
            similarAt = i;
    }
    EXPECT_LT(exceptionAt, similarAt);
}

TEST_F(EngineStateTest, LoggingKeepsReportsAsLoggedEntriesAndEmptiesTheOtherLists)
{
    WriteConfig({});
    StartAndRead();
    ListNode* report = AddNode(LIST_ACTIVITY, L"W:\\x\\report.txt", RF_FREE);
    AddNode(LIST_ACTIVITY, L"W:\\x\\stored.txt", RF_BACKED_UP);
    ListNode* pending = AddNode(LIST_ACTIVITY, L"W:\\x\\pending.txt", 0);
    pending->record.versionCount = 2;
    pending->record.sizeKB = 9;
    pending->record.lastBackup = {0x1234, 0x5678};
    AddNode(LIST_EXCEPTIONS, L"W:\\x\\broken.txt", RF_CORRUPTED);
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    auto messages = window->Messages();
    EXPECT_EQ(ActivityPaths(), (std::vector<std::wstring>{L"W:\\x\\report.txt", L"W:\\x\\pending.txt"}));
    EXPECT_EQ(report->record.flags, RF_FREE | RF_LOGGED);
    // The merged entry became a report again, without versions, timed with its change.
    EXPECT_EQ(pending->record.flags, RF_FREE | RF_LOGGED);
    EXPECT_EQ(pending->record.versionCount, 0u);
    EXPECT_EQ(pending->record.sizeKB, 0u);
    EXPECT_EQ(pending->record.versionStart.dwLowDateTime, 0x1234u);
    EXPECT_EQ(CountMessages(messages, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)), 1u);
    EXPECT_EQ(CountMessages(messages, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 1u);
    auto activityRemovals = Removals(messages, LIST_ACTIVITY);
    ASSERT_EQ(activityRemovals.size(), 1u);
    EXPECT_EQ(activityRemovals[0].path, L"W:\\x\\stored.txt");
    EXPECT_TRUE(activityRemovals[0].sent);
    EXPECT_EQ(Removals(messages, LIST_EXCEPTIONS).size(), 1u);
    EXPECT_EQ(engine->FirstNode(LIST_EXCEPTIONS), nullptr);
}

TEST_F(EngineStateTest, LeavingLoggingWithdrawsTheLoggedEntriesAndReadsTheDatabaseAgain)
{
    WriteConfig({});
    StartAndRead();
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    ListNode* logged = AddNode(LIST_ACTIVITY, L"W:\\x\\logged.txt", RF_FREE | RF_LOGGED);
    ASSERT_TRUE(SwitchTo(ENGINE_ACTIVE));
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));
    auto messages = window->Messages();
    auto removals = Removals(messages, LIST_ACTIVITY);
    ASSERT_GE(removals.size(), 1u);
    EXPECT_FALSE(removals[0].sent);  // posted: the entry stays for the merge
    EXPECT_EQ(removals[0].lParam, reinterpret_cast<LPARAM>(&logged->record));
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
}

TEST_F(EngineStateTest, BackToActiveKeepsTheStoreFormUntilAParameterChange)
{
    WriteConfig({});
    StartAndRead();
    const int32_t versions = engine->Settings.MaxVersions;
    const int32_t compression = engine->Settings.Compression;
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    // The configuration changed while the storage was closed.
    settings.MaxVersions = versions + 3;
    settings.Compression = compression == 0 ? 6 : 0;
    settings.MaxFileSize = 4321;
    settings.BackupFrequency = 17;
    ASSERT_TRUE(SwitchTo(ENGINE_ACTIVE));
    ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    EXPECT_EQ(engine->Settings.MaxVersions, versions);
    EXPECT_EQ(engine->Settings.Compression, compression);
    EXPECT_EQ(engine->Settings.MaxFileSize, 4321);
    EXPECT_EQ(engine->Settings.BackupFrequency, 17);
}

TEST_F(EngineStateTest, AStateRequestMadeAsTheSwitchToLoggingBeginsIsKept)
{
    WriteConfig({});
    StartAndRead();
    const auto activeAgain = [](const std::vector<EngineMessage>& messages) {
        for (const EngineMessage& m : messages)
            if (m.message == WM_ENGINE_STATE && m.wParam == ENGINE_ACTIVE && m.lParam == STATE_REAL_CHANGE)
                return true;
        return false;
    };
    for (int round = 0; round < 5; ++round) {
        window->ClearMessages();
        engine->RequestState(ENGINE_LOGGING);
        // Answer the very moment the switch begins, while the worker is still inside it.
        const DWORD started = GetTickCount();
        while (engine->State != ENGINE_LOGGING)
            ASSERT_LT(GetTickCount() - started, 30000u) << round;
        engine->RequestState(ENGINE_ACTIVE);
        ASSERT_TRUE(window->WaitFor(activeAgain)) << "the request for Active was lost in round " << round;
        ASSERT_TRUE(WaitUntil([&] { return engine->Requests.RunningCode() == OP_NONE; })) << round;
        EXPECT_EQ(engine->State, ENGINE_ACTIVE);
    }
}

TEST_F(EngineStateTest, TheSwitchToActiveUsesTheLocationStagedWithTheRequest)
{
    WriteConfig({});
    StartAndRead();
    ASSERT_TRUE(SwitchTo(ENGINE_LOGGING));
    // A new location while Logging (the setup wizard moved it), written without "\".
    std::wstring other = FreshFolder(kStorageDrive, L"EngineStateOther") + L"Store2\\";
    CreateDirectoryW(other.c_str(), nullptr);
    WriteEmptyDatabase(other);
    std::string text = Narrow(other);
    text.pop_back();
    free(settings.BackupLocation);
    settings.BackupLocation = static_cast<char*>(malloc(text.size() + 2));
    memcpy(settings.BackupLocation, text.c_str(), text.size() + 1);
    ASSERT_TRUE(SwitchTo(ENGINE_ACTIVE));
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));
    EXPECT_EQ(Widen(engine->StorageFolder.data), other);
    // The worker never wrote into the user interface's record.
    EXPECT_EQ(std::string(settings.BackupLocation), text);
}

TEST_F(EngineStateTest, ACorruptedRecordMovesTheActiveEngineToLogging)
{
    // A database whose first record breaks the rules (wrong format byte).
    std::string file(DATABASE_HEADER_SIZE, '\0');
    memcpy(file.data(), DATABASE_HEADER_TEXT, 64);
    std::string record(RecordSize(6), '\0');
    record[39] = 2;
    record[60] = 6;
    std::wstring path = L"W:\\a.b";
    memcpy(&record[62], path.c_str(), 12);
    file += record;  // identifier 0 does not match the path
    WriteFileBytes(storageFolder + L"Database.dat", file);
    WriteConfig({});
    ASSERT_EQ(StartEngine(), 0);
    window->ClearMessages();
    ASSERT_EQ(engine->RequestReadDatabase(1), 0);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_STATE, ENGINE_LOGGING));
    auto messages = window->Messages();
    EXPECT_EQ(CountMessages(messages, WM_ENGINE_ERROR, ERR_DATABASE_CORRUPTED), 1u);
    EXPECT_EQ(engine->State, ENGINE_LOGGING);
    EXPECT_FALSE(engine->CorruptionPending());
}

}  // namespace
