// The engine's lists around the activity list: clearing it (with and without the all flag),
// settling changes that were never stored, the exceptions list following a record's flags, the
// Logging-state merge, the browsed folder and the similar-name results taking in new records,
// and deleting versions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ActivityTimes.h"
#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;
using enginerig::EngineMessage;

namespace {

size_t Length(int list, CBackupEngine& engine)
{
    size_t n = 0;
    for (const ListNode* node = engine.FirstNode(list); node; node = node->next)
        ++n;
    return n;
}

ListNode* FindIn(CBackupEngine& engine, int list, const std::wstring& path)
{
    for (ListNode* node = engine.ListHead[list]; node; node = node->next)
        if (std::wstring(node->record.path, node->record.length) == path)
            return node;
    return nullptr;
}

// A record image with its path (the engine copies what it is given).
std::vector<BYTE> Image(const std::wstring& path, uint16_t flags)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    auto* record = reinterpret_cast<BackupRecord*>(image.data());
    record->identifier = enginerig::Identifier(path);
    record->flags = flags;
    record->format = RECORD_FORMAT;
    record->length = static_cast<uint16_t>(path.size());
    memcpy(record->path, path.c_str(), 2 * path.size());
    return image;
}

uint32_t SizeInKBOfFile(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    const uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return static_cast<uint32_t>((bytes + 512) / 1024);
}

bool SentRemoval(const std::vector<EngineMessage>& messages, int list, const std::wstring& path)
{
    for (const EngineMessage& m : messages)
        if (m.message == ItemMessage(WM_ENGINE_ITEM_REMOVED, list) && m.sent && m.path == path)
            return true;
    return false;
}

class ListsActivity : public PipelineTest {
protected:
    // A file stored by a batch and still shown (its change is 20 minutes old).
    std::wstring StoredAndShown(const std::wstring& name, const std::string& content)
    {
        const std::wstring path = WriteOriginal(name, content, MinutesAgo(20));
        ReportAndMerge({path});
        EXPECT_EQ(engine->BackupPending(1), 0);
        return path;
    }

    // A file with one stored version whose newer change waits.
    std::wstring StoredThenChanged(const std::wstring& name)
    {
        const std::wstring path = WriteOriginal(name, "version one", MinutesAgo(3000));
        ReportAndMerge({path});
        EXPECT_EQ(engine->BackupPending(1), 0);
        WriteFileBytes(path, "version two, never stored");
        SetLastWriteValue(path, MinutesAgo(20));
        ReportAndMerge({path});
        return path;
    }
};

TEST_F(ListsActivity, ClearAllSettlesEveryMergedEntry)
{
    const std::wstring backedUp = StoredAndShown(L"backedup.txt", "stored and shown");
    const std::wstring withVersions = StoredThenChanged(L"versions.txt");
    const std::wstring neverStored = WriteOriginal(L"never.txt", "waiting, no version", MinutesAgo(20));
    ReportAndMerge({neverStored});
    const std::wstring report = WriteOriginal(L"report.txt", "not merged yet", MinutesAgo(20));
    ASSERT_NE(ReportPath(*engine, report), nullptr);
    const uint64_t storedTime = LastWriteOf(VersionFile(storage, withVersions, 1));
    Forget();

    ASSERT_EQ(engine->ClearActivity(nullptr, 1), 0);
    Flush();

    EXPECT_NE(ActivityNode(report), nullptr) << "new reports stay";
    EXPECT_EQ(ActivityNode(report)->record.flags, RF_FREE);
    EXPECT_EQ(ActivityNode(backedUp), nullptr);
    EXPECT_EQ(ActivityNode(withVersions), nullptr);
    EXPECT_EQ(ActivityNode(neverStored), nullptr);
    const enginerig::RawRecord settled = Live(withVersions);
    EXPECT_TRUE(settled.flags & RF_BACKED_UP);
    EXPECT_EQ(settled.lastBackup, storedTime) << "back to the time of the latest stored version";
    EXPECT_EQ(settled.versions, 1u);
    enginerig::RawRecord gone;
    EXPECT_FALSE(LiveRecord(storage, neverStored, &gone)) << "a never-stored record leaves the database";
    EXPECT_EQ(engine->Counters().filesStored, 2);
    EXPECT_EQ(engine->Counters().filesPending, 1);

    const std::vector<EngineMessage> messages = Messages();
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED, OP_CLEAR_ACTIVITY), 1u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_CLEAR_ACTIVITY), 1u);
    for (const EngineMessage& m : messages) {
        if (m.message == WM_ENGINE_OP_STARTED || m.message == WM_ENGINE_OP_FINISHED) {
            EXPECT_EQ(m.lParam, 4) << "one plus the three merged entries";
        }
    }
    for (const std::wstring& path : {backedUp, withVersions, neverStored})
        EXPECT_TRUE(SentRemoval(messages, LIST_ACTIVITY, path)) << Narrow(path);

    // After a restart nothing of it is pending but the report's file, once merged.
    ASSERT_TRUE(RestartEngine(*engine));
    EXPECT_EQ(engine->FirstNode(LIST_ACTIVITY), nullptr);
}

TEST_F(ListsActivity, RefreshTakesOnlyBackedUpEntriesSilently)
{
    const std::wstring backedUp = StoredAndShown(L"backedup.txt", "stored");
    const std::wstring waiting = StoredThenChanged(L"waiting.txt");
    Forget();
    ASSERT_EQ(engine->ClearActivity(nullptr, 0), 0);
    Flush();
    EXPECT_EQ(ActivityNode(backedUp), nullptr);
    EXPECT_NE(ActivityNode(waiting), nullptr);
    EXPECT_FALSE(Live(waiting).flags & RF_BACKED_UP);
    EXPECT_EQ(Count(WM_ENGINE_OP_STARTED), 0u);
    EXPECT_EQ(Count(WM_ENGINE_OP_PROGRESS), 0u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED), 0u);
    EXPECT_TRUE(SentRemoval(Messages(), LIST_ACTIVITY, backedUp));
}

TEST_F(ListsActivity, MissingStoredCopyStopsTheClearThere)
{
    // Head to tail: first (backed up), middle (waiting, its stored copy gone), last (backed up).
    const std::wstring first = StoredAndShown(L"first.txt", "stored");
    const std::wstring middle = StoredThenChanged(L"middle.txt");
    const std::wstring last = WriteOriginal(L"last.txt", "stored too", MinutesAgo(20));
    ReportAndMerge({last});
    ListNode* lastNode = ActivityNode(last);
    ASSERT_NE(lastNode, nullptr);
    ASSERT_EQ(engine->BackupFile(&lastNode->record, lastNode->index->recordOffset), 0);
    ASSERT_TRUE(lastNode->record.flags & RF_BACKED_UP);
    const enginerig::RawRecord middleBefore = Live(middle);
    ASSERT_FALSE(middleBefore.flags & RF_BACKED_UP);
    const std::wstring copy = VersionFile(storage, middle, middleBefore.slot);
    SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(copy.c_str()));
    Forget();

    ASSERT_EQ(engine->ClearActivity(nullptr, 1), 0);
    Flush();
    EXPECT_EQ(ActivityNode(last), nullptr) << "nearer the tail: already gone";
    ASSERT_NE(ActivityNode(middle), nullptr);
    EXPECT_FALSE(ActivityNode(middle)->record.flags & RF_BACKED_UP) << "still waiting, in memory too";
    EXPECT_FALSE(Live(middle).flags & RF_BACKED_UP);
    EXPECT_NE(ActivityNode(first), nullptr);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_CLEAR_ACTIVITY), 1u);

    // The batch still stores the waiting change.
    ASSERT_EQ(engine->BackupPending(1), 0);
    EXPECT_TRUE(Live(middle).flags & RF_BACKED_UP);
}

TEST_F(ListsActivity, ClearOfOneRecord)
{
    const std::wstring waiting = StoredThenChanged(L"one.txt");
    const std::wstring other = StoredThenChanged(L"other.txt");
    std::vector<BYTE> outsider = Image(work + L"not-in-database.txt", 0);
    ASSERT_EQ(engine->ClearActivity(reinterpret_cast<BackupRecord*>(outsider.data()), 1), 0);
    EXPECT_EQ(Length(LIST_ACTIVITY, *engine), 2u) << "a record the database lacks is left alone";

    ListNode* node = ActivityNode(waiting);
    ASSERT_NE(node, nullptr);
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(&node->record),
                           reinterpret_cast<BYTE*>(&node->record) + RecordSize(&node->record));
    ASSERT_EQ(engine->ClearActivity(reinterpret_cast<BackupRecord*>(copy.data()), 1), 0);
    EXPECT_EQ(ActivityNode(waiting), nullptr);
    EXPECT_TRUE(Live(waiting).flags & RF_BACKED_UP);
    EXPECT_NE(ActivityNode(other), nullptr);
}

TEST_F(ListsActivity, ExceptionsFollowTheRecordFlags)
{
    const std::wstring path = StoredAndShown(L"doc.txt", "stored");
    ListNode* node = ActivityNode(path);
    ASSERT_NE(node, nullptr);
    IndexEntry* entry = node->index;
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(&node->record),
                           reinterpret_cast<BYTE*>(&node->record) + RecordSize(&node->record));
    auto* record = reinterpret_cast<BackupRecord*>(copy.data());
    Forget();

    record->flags |= RF_NOT_MATCHING;
    ASSERT_EQ(engine->UpdateLists(entry, LIST_NONE, record), 0);
    ASSERT_NE(entry->nodes[LIST_EXCEPTIONS], nullptr);
    EXPECT_EQ(node->record.flags, record->flags) << "the activity node took the new fixed part";
    Flush();
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS)), 1u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 1u);

    record->flags &= static_cast<uint16_t>(~RF_NOT_MATCHING);
    Forget();
    ASSERT_EQ(engine->UpdateLists(entry, LIST_NONE, record), 0);
    EXPECT_EQ(entry->nodes[LIST_EXCEPTIONS], nullptr);
    EXPECT_EQ(engine->FirstNode(LIST_EXCEPTIONS), nullptr);
    EXPECT_TRUE(SentRemoval(Messages(), LIST_EXCEPTIONS, path));

    record->flags |= RF_CORRUPTED;
    Forget();
    ASSERT_EQ(engine->UpdateLists(entry, LIST_NONE, record), 0);
    Flush();

    EXPECT_NE(entry->nodes[LIST_EXCEPTIONS], nullptr);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_EXCEPTIONS)), 1u);

    // Taken out of every list, each removal sent.
    Forget();
    engine->RemoveFromLists(record);
    EXPECT_EQ(entry->nodes[LIST_ACTIVITY], nullptr);
    EXPECT_EQ(entry->nodes[LIST_EXCEPTIONS], nullptr);
    EXPECT_TRUE(SentRemoval(Messages(), LIST_ACTIVITY, path));
    EXPECT_TRUE(SentRemoval(Messages(), LIST_EXCEPTIONS, path));
}

TEST_F(ListsActivity, LoggingMergeKeepsOneEntryPerFile)
{
    const std::wstring a = WriteOriginal(L"a.txt", "a", MinutesAgo(50));
    const std::wstring b = WriteOriginal(L"b.txt", "b", MinutesAgo(40));
    engine->State = ENGINE_LOGGING;
    ASSERT_NE(ReportPath(*engine, a), nullptr);
    ASSERT_NE(ReportPath(*engine, b), nullptr);
    ASSERT_EQ(engine->MergePending(), 0);
    SetLastWriteValue(a, MinutesAgo(5));
    ASSERT_NE(ReportPath(*engine, a), nullptr);
    Forget();
    ASSERT_EQ(engine->MergePending(), 0);
    Flush();

    // a's entry took the new report's times and its place behind b.
    ASSERT_EQ(Length(LIST_ACTIVITY, *engine), 2u);
    const ListNode* head = engine->FirstNode(LIST_ACTIVITY);
    EXPECT_EQ(std::wstring(head->record.path), b);
    ListNode* tail = engine->ListTail[LIST_ACTIVITY];
    EXPECT_EQ(std::wstring(tail->record.path), a);
    EXPECT_EQ(tail->record.flags, RF_FREE | RF_LOGGED);
    EXPECT_EQ(tail->record.identifier, enginerig::Identifier(a));
    EXPECT_EQ(FileTimeValue(tail->record.lastBackup), LastWriteOf(a));
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 1u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)), 0u);
    EXPECT_EQ(ReadRecords(storage).size(), 0u) << "nothing is written while logging";

    // Leaving Logging: withdrawn, then merged into the database and shown again.
    ASSERT_EQ(engine->WithdrawLoggedEntries(), 0);
    engine->State = ENGINE_ACTIVE;
    Forget();
    ASSERT_EQ(engine->MergePending(), 0);
    Flush();
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY)), 2u);
    EXPECT_EQ(Live(a).lastBackup, LastWriteOf(a));
    EXPECT_EQ(Live(b).lastBackup, LastWriteOf(b));
}

// The browsed folder, one level deep: a new record joins it, or its subfolder's entry does.
TEST_F(ListsActivity, NewRecordsJoinTheBrowsedFolder)
{
    const std::wstring docs = work + L"Docs";
    std::vector<BYTE> folder = Image(docs, RF_DIRECTORY | RF_BACKED_UP);
    ASSERT_EQ(engine->BrowseFolder.Ensure(static_cast<DWORD>(folder.size())), 0);
    memcpy(engine->BrowseFolder, folder.data(), folder.size());
    engine->BrowseTopLevel = 0;
    engine->BrowseAllDepths = 0;
    engine->BrowseActive = 1;

    const std::wstring inside = WriteOriginal(L"Docs\\letter.txt", "in the folder", MinutesAgo(20));
    const std::wstring below1 = WriteOriginal(L"Docs\\Sub\\one.txt", MixedContent(5000, 1), MinutesAgo(20));
    const std::wstring below2 = WriteOriginal(L"Docs\\Sub\\two.txt", MixedContent(9000, 2), MinutesAgo(20));
    const std::wstring outside = WriteOriginal(L"Other\\x.txt", "elsewhere", MinutesAgo(20));
    Forget();
    ReportAndMerge({inside, below1, below2, outside});
    Flush();

    EXPECT_NE(FindIn(*engine, LIST_BACKED_UP, inside), nullptr);
    ListNode* sub = FindIn(*engine, LIST_BACKED_UP, docs + L"\\Sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->record.flags & (RF_DIRECTORY | RF_BACKED_UP), RF_DIRECTORY | RF_BACKED_UP);
    EXPECT_EQ(sub->record.identifier, enginerig::Identifier(docs + L"\\Sub"));
    EXPECT_EQ(sub->index, nullptr);
    EXPECT_EQ(Length(LIST_BACKED_UP, *engine), 2u) << "one folder entry for the subfolder, not two";
    EXPECT_EQ(FindIn(*engine, LIST_BACKED_UP, outside), nullptr);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP)), 2u);
    ListNode* record = FindIn(*engine, LIST_BACKED_UP, inside);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->index, ActivityNode(inside)->index);
    EXPECT_EQ(record->index->nodes[LIST_BACKED_UP], record);

    // Its stored change reaches the browsed list too.
    Forget();
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_TRUE(record->record.flags & RF_BACKED_UP);
    EXPECT_GE(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_BACKED_UP)), 1u);
}

TEST_F(ListsActivity, NewRecordsAtTheTopLevelJoinAsTheirDrive)
{
    engine->BrowseTopLevel = 1;
    engine->BrowseActive = 1;
    const std::wstring a = WriteOriginal(L"a.txt", "a", MinutesAgo(20));
    const std::wstring b = WriteOriginal(L"b.txt", "b", MinutesAgo(20));
    ReportAndMerge({a, b});
    ASSERT_EQ(Length(LIST_BACKED_UP, *engine), 1u);
    EXPECT_EQ(std::wstring(engine->FirstNode(LIST_BACKED_UP)->record.path), L"W:");
}

TEST_F(ListsActivity, NewRecordsJoinARunningSimilarNameSearch)
{
    // Searching for Docs\report.txt: same name elsewhere, or same extension in the same folder.
    const std::wstring searched = work + L"Docs\\report.txt";
    std::vector<BYTE> image = Image(searched, RF_BACKED_UP);
    ASSERT_EQ(engine->SimilarRecord.Ensure(static_cast<DWORD>(image.size())), 0);
    memcpy(engine->SimilarRecord, image.data(), image.size());
    const WCHAR* path = engine->SimilarRecord->path;
    engine->SimilarName = wcsrchr(path, L'\\') + 1;
    engine->SimilarExtension = wcsrchr(path, L'.') + 1;
    engine->SimilarActive = 1;

    const std::wstring sameName = WriteOriginal(L"Old\\REPORT.TXT", "same name", MinutesAgo(20));
    const std::wstring sameExtension = WriteOriginal(L"Docs\\notes.txt", "same folder", MinutesAgo(20));
    const std::wstring otherExtension = WriteOriginal(L"Docs\\notes.doc", "no", MinutesAgo(20));
    const std::wstring itself = WriteOriginal(L"Docs\\report.txt", "itself", MinutesAgo(20));
    Forget();
    ReportAndMerge({sameName, sameExtension, otherExtension, itself});
    Flush();
    EXPECT_NE(FindIn(*engine, LIST_SIMILAR, sameName), nullptr);
    EXPECT_NE(FindIn(*engine, LIST_SIMILAR, sameExtension), nullptr);
    EXPECT_EQ(FindIn(*engine, LIST_SIMILAR, otherExtension), nullptr);
    EXPECT_EQ(FindIn(*engine, LIST_SIMILAR, itself), nullptr);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR)), 2u);
}

TEST_F(ListsActivity, NewRecordsBelowASimilarFolderJoinAsThatFolder)
{
    const std::wstring searched = work + L"Projects";
    std::vector<BYTE> image = Image(searched, RF_DIRECTORY | RF_BACKED_UP);
    ASSERT_EQ(engine->SimilarRecord.Ensure(static_cast<DWORD>(image.size())), 0);
    memcpy(engine->SimilarRecord, image.data(), image.size());
    engine->SimilarName = wcsrchr(engine->SimilarRecord->path, L'\\') + 1;
    engine->SimilarExtension = engine->SimilarRecord->path + engine->SimilarRecord->length;
    engine->SimilarActive = 1;

    const std::wstring a = WriteOriginal(L"Archive\\Projects\\Deep\\a.txt", "a", MinutesAgo(20));
    const std::wstring b = WriteOriginal(L"Archive\\Projects\\b.txt", "b", MinutesAgo(20));
    const std::wstring own = WriteOriginal(L"Projects\\c.txt", "below the searched folder itself", MinutesAgo(20));
    Forget();
    ReportAndMerge({a, b, own});
    Flush();
    // Archive\Projects has the searched folder's name; Archive lies beside it with the same
    // (empty) extension. The searched folder itself is not listed.
    ASSERT_EQ(Length(LIST_SIMILAR, *engine), 2u);
    ListNode* named = FindIn(*engine, LIST_SIMILAR, work + L"Archive\\Projects");
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(named->record.flags & RF_DIRECTORY);
    EXPECT_NE(FindIn(*engine, LIST_SIMILAR, work + L"Archive"), nullptr);
    EXPECT_EQ(FindIn(*engine, LIST_SIMILAR, searched), nullptr);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR)), 2u);
}

// A folder read leaves the shown folder behind: files backed up into it later join its list,
// and a file below a subfolder not listed yet makes that subfolder's entry, once. After the
// window's clear signal the list is empty, with no removals, and nothing joins any more.
TEST_F(ListsActivity, FilesBackedUpWhileAFolderIsShownJoinUntilTheClearSignal)
{
    const std::wstring docs = work + L"Docs";
    const std::wstring old = WriteOriginal(L"Docs\\old.txt", "old", MinutesAgo(30));
    const std::wstring sub = WriteOriginal(L"Docs\\Sub\\a.txt", "a", MinutesAgo(30));
    ReportAndMerge({old, sub});
    ASSERT_EQ(engine->BackupPending(1), 0);
    std::vector<BYTE> folder = Image(docs, RF_DIRECTORY | RF_BACKED_UP);
    Forget();
    ASSERT_EQ(engine->ReadFolderContents(reinterpret_cast<BackupRecord*>(folder.data()), 0), 0);
    Flush();
    ASSERT_EQ(Length(LIST_BACKED_UP, *engine), 2u);
    ASSERT_NE(FindIn(*engine, LIST_BACKED_UP, docs + L"\\Sub"), nullptr);

    Forget();
    const std::wstring fresh = WriteOriginal(L"Docs\\new.txt", "new", MinutesAgo(20));
    const std::wstring intoSub = WriteOriginal(L"Docs\\Sub\\b.txt", "b", MinutesAgo(20));
    const std::wstring newSub1 = WriteOriginal(L"Docs\\Fresh\\c.txt", "c", MinutesAgo(20));
    const std::wstring newSub2 = WriteOriginal(L"Docs\\Fresh\\Deep\\d.txt", "d", MinutesAgo(20));
    ReportAndMerge({fresh, intoSub, newSub1, newSub2});
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_NE(FindIn(*engine, LIST_BACKED_UP, fresh), nullptr);
    EXPECT_NE(FindIn(*engine, LIST_BACKED_UP, docs + L"\\Fresh"), nullptr);
    EXPECT_EQ(Length(LIST_BACKED_UP, *engine), 4u) << "old.txt, Sub, new.txt and Fresh, each once";
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP)), 2u);

    Forget();
    engine->ClearBrowseList();
    engine->ApplyClearSignals();
    Flush();
    EXPECT_EQ(Length(LIST_BACKED_UP, *engine), 0u);
    EXPECT_EQ(engine->BrowseActive, 0);
    EXPECT_EQ(engine->GetBrowseFolderRecord()->length, docs.size()) << "the shown folder stays readable";
    const std::wstring late = WriteOriginal(L"Docs\\late.txt", "late", MinutesAgo(20));
    const std::wstring lateSub = WriteOriginal(L"Docs\\Later\\e.txt", "e", MinutesAgo(20));
    ReportAndMerge({late, lateSub});
    ASSERT_EQ(engine->BackupPending(1), 0);
    Flush();
    EXPECT_EQ(Length(LIST_BACKED_UP, *engine), 0u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP)), 0u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_BACKED_UP)), 0u);
}

TEST_F(ListsActivity, FilesResemblingTheSearchedOneJoinUntilTheClearSignal)
{
    const std::wstring searched = WriteOriginal(L"Docs\\report.txt", "searched", MinutesAgo(30));
    const std::wstring before = WriteOriginal(L"Old\\report.txt", "before", MinutesAgo(30));
    ReportAndMerge({searched, before});
    ASSERT_EQ(engine->BackupPending(1), 0);
    std::vector<BYTE> image = Image(searched, RF_BACKED_UP);
    Forget();
    ASSERT_EQ(engine->FindSimilarFiles(reinterpret_cast<BackupRecord*>(image.data())), 0);
    Flush();
    EXPECT_EQ(Length(LIST_SIMILAR, *engine), 1u);
    EXPECT_NE(FindIn(*engine, LIST_SIMILAR, before), nullptr);

    Forget();
    const std::wstring joining = WriteOriginal(L"New\\REPORT.TXT", "joins", MinutesAgo(20));
    const std::wstring unlike = WriteOriginal(L"New\\other.txt", "does not", MinutesAgo(20));
    ReportAndMerge({joining, unlike});
    Flush();
    EXPECT_NE(FindIn(*engine, LIST_SIMILAR, joining), nullptr);
    EXPECT_EQ(Length(LIST_SIMILAR, *engine), 2u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR)), 1u);

    Forget();
    engine->ClearSimilarList();
    engine->ApplyClearSignals();
    const std::wstring late = WriteOriginal(L"Late\\report.txt", "late", MinutesAgo(20));
    ReportAndMerge({late});
    Flush();
    EXPECT_EQ(Length(LIST_SIMILAR, *engine), 0u);
    EXPECT_EQ(engine->SimilarActive, 0);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR)), 0u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_SIMILAR)), 0u);
}

TEST_F(ListsActivity, RecordReachesEveryListItBelongsToOnce)
{
    engine->BrowseTopLevel = 0;
    engine->BrowseAllDepths = 1;
    std::vector<BYTE> folder = Image(work.substr(0, work.size() - 1), RF_DIRECTORY | RF_BACKED_UP);
    ASSERT_EQ(engine->BrowseFolder.Ensure(static_cast<DWORD>(folder.size())), 0);
    memcpy(engine->BrowseFolder, folder.data(), folder.size());
    engine->BrowseActive = 1;
    const std::wstring path = WriteOriginal(L"x.txt", "x", MinutesAgo(20));
    ReportAndMerge({path});
    ListNode* node = ActivityNode(path);
    ASSERT_NE(node, nullptr);
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(&node->record),
                           reinterpret_cast<BYTE*>(&node->record) + RecordSize(&node->record));
    auto* record = reinterpret_cast<BackupRecord*>(copy.data());
    record->flags |= RF_ORIGINAL_DELETED;
    ASSERT_EQ(engine->UpdateLists(node->index, LIST_NONE, record), 0);
    EXPECT_EQ(Length(LIST_ACTIVITY, *engine), 1u);
    EXPECT_EQ(Length(LIST_BACKED_UP, *engine), 1u);
    EXPECT_EQ(Length(LIST_EXCEPTIONS, *engine), 1u);
    for (int list = 0; list < LIST_REPORT_COUNT; ++list)
        if (ListNode* n = node->index->nodes[list]) {
            EXPECT_EQ(n->index, node->index);
        }
}

class ListsVersions : public ListsActivity {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.maxVersions = 5;
        s.timeWindow = 0;
        return s;
    }
};

TEST_F(ListsVersions, DeleteVersionsKeepsTheNewestOrDeletesTheRecord)
{
    const std::wstring path = work + L"Deep\\Folder\\ring.txt";
    for (int i = 0; i < 3; ++i) {
        WriteOriginal(L"Deep\\Folder\\ring.txt", MixedContent(30000 + 1000 * i, i), MinutesAgo(5000 - 1000 * i));
        ReportAndMerge({path});
        ASSERT_EQ(engine->BackupPending(1), 0);
    }
    enginerig::RawRecord record = Live(path);
    ASSERT_EQ(record.versions, 3u);
    ASSERT_EQ(record.slot, 3u);
    ListNode* node = ActivityNode(path);
    ASSERT_EQ(node, nullptr) << "its changes are old: it left the list";

    // Keep one: slots 1 and 2 go, slot 3 stays.
    ReportAndMerge({path});  // brings the record into the activity list again
    node = ActivityNode(path);
    ASSERT_NE(node, nullptr);
    IndexEntry* entry = node->index;
    std::vector<BYTE> copy(reinterpret_cast<BYTE*>(&node->record),
                           reinterpret_cast<BYTE*>(&node->record) + RecordSize(&node->record));
    const LONG usedBefore = engine->Counters().storageUsedKB;
    const uint32_t keptKB = SizeInKBOfFile(VersionFile(storage, path, 3));
    ASSERT_EQ(engine->DeleteVersions(reinterpret_cast<BackupRecord*>(copy.data()), 1, entry->recordOffset), 0);
    record = Live(path);
    EXPECT_EQ(record.versions, 1u);
    EXPECT_EQ(record.slot, 3u);
    EXPECT_EQ(record.sizeKB, keptKB);
    EXPECT_FALSE(FileExists(VersionFile(storage, path, 1)));
    EXPECT_FALSE(FileExists(VersionFile(storage, path, 2)));
    EXPECT_TRUE(FileExists(VersionFile(storage, path, 3)));
    EXPECT_FALSE(FileExists(storage + L"X1\\W")) << "emptied folders are removed";
    EXPECT_EQ(entry->versionCount, 1u);
    EXPECT_EQ(node->record.versionCount, 1u);
    EXPECT_EQ(engine->Counters().storageUsedKB, static_cast<LONG>(keptKB));
    EXPECT_LT(static_cast<LONG>(keptKB), usedBefore);

    // Keep none: the record goes.
    std::vector<BYTE> again(reinterpret_cast<BYTE*>(&node->record),
                            reinterpret_cast<BYTE*>(&node->record) + RecordSize(&node->record));
    const DWORD offset = entry->recordOffset;
    Forget();
    ASSERT_EQ(engine->DeleteVersions(reinterpret_cast<BackupRecord*>(again.data()), 0, offset), 0);
    enginerig::RawRecord none;
    EXPECT_FALSE(LiveRecord(storage, path, &none));
    EXPECT_FALSE(FileExists(VersionFile(storage, path, 3)));
    EXPECT_EQ(ActivityNode(path), nullptr);
    EXPECT_TRUE(SentRemoval(Messages(), LIST_ACTIVITY, path));
    EXPECT_EQ(engine->Counters().filesStored, 0);
    EXPECT_EQ(engine->Counters().storageUsedKB, 0);
    EXPECT_EQ(*engine->FindIndexEntry(enginerig::Identifier(path), path.c_str(),
                                       static_cast<uint32_t>(path.size())), nullptr);
    ASSERT_TRUE(RestartEngine(*engine));
    EXPECT_EQ(engine->Counters().filesStored, 0);
}

}  // namespace
