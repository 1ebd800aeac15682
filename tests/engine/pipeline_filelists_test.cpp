// OP_BACKUP_FILES: the name lists of the Backup Wizard and the report windows are backed up
// name by name; names that cannot be a file of ours are passed over, a file that vanished or
// is busy does not end the run, and the engine deletes the lists however the run ends.
#include <gtest/gtest.h>

#include <cwctype>

#include "FileNameList.h"
#include "TestSupport.h"
#include "TrackerTestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

// A name list that counts its deletions.
class CountedList : public CFileNameList {
public:
    explicit CountedList(int* deleted) : CFileNameList("test", 0, 0, 1024), m_deleted(deleted) {}
    ~CountedList() override { ++*m_deleted; }

private:
    int* m_deleted;
};

CFileNameList** MakeLists(int* deleted, const std::vector<std::vector<std::wstring>>& names)
{
    CFileNameList** lists = new CFileNameList*[names.size()];
    for (size_t i = 0; i < names.size(); ++i) {
        lists[i] = new CountedList(deleted);
        for (const std::wstring& name : names[i])
            EXPECT_GE(lists[i]->Append(Narrow(name).c_str(), 1), 0);
    }
    return lists;
}

class PipelineFileLists : public PipelineTest {
protected:
    int Run(const std::vector<std::vector<std::wstring>>& names)
    {
        deleted = 0;
        CFileNameList** lists = MakeLists(&deleted, names);
        const int result = engine->BackupFileLists(lists, static_cast<INT_PTR>(names.size()));
        EXPECT_EQ(deleted, static_cast<int>(names.size())) << "every list deleted by the engine";
        Flush();
        return result;
    }
    bool HasRecord(const std::wstring& path)
    {
        enginerig::RawRecord record;
        return LiveRecord(storage, path, &record);
    }
    // An original stored long ago, its entry gone from the list, and changed since.
    std::wstring StoredLongAgoAndChanged(const std::wstring& name)
    {
        const std::wstring path = WriteOriginal(name, "stored before", MinutesAgo(3000));
        ReportAndMerge({path});
        EXPECT_EQ(engine->BackupPending(1), 0);
        EXPECT_EQ(ActivityNode(path), nullptr) << "its change is over an hour old";
        WriteFileBytes(path, "changed since");
        return path;
    }
    int deleted = 0;
};

TEST_F(PipelineFileLists, ChosenFilesAreStoredAndTheRestPassedOver)
{
    const std::wstring a = WriteOriginal(L"Chosen\\a.txt", "first chosen file", MinutesAgo(30));
    const std::wstring gone = WriteOriginal(L"Chosen\\gone.txt", "deleted after the scan", MinutesAgo(30));
    const std::wstring c = WriteOriginal(L"Chosen\\c.txt", MixedContent(200000, 3), MinutesAgo(30));
    const std::wstring pending = WriteOriginal(L"Chosen\\pending.txt", "waits already", MinutesAgo(30));
    const std::wstring stored = StoredLongAgoAndChanged(L"Chosen\\stored.txt");
    ReportAndMerge({pending});
    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    // Files of the storage itself, also when the case differs, are never taken in.
    WriteFileBytes(storage + L"README.TXT", "about this folder");
    std::wstring storageLower = storage + L"readme.txt";
    for (wchar_t& ch : storageLower)
        ch = static_cast<wchar_t>(towlower(ch));
    Forget();

    const int result = Run({{a, gone, storage + L"README.TXT", work + L"Chosen\\*.txt"},
                            {L"relative.txt", c, storageLower, pending, stored}});
    EXPECT_EQ(result, 1) << "not every name could be backed up";

    for (const std::wstring& path : {a, c, stored, pending}) {
        EXPECT_TRUE(Live(path).flags & RF_BACKED_UP) << Narrow(path);
        EXPECT_TRUE(SameBytes(Stored(path, Live(path).slot), ReadFileBytes(path))) << Narrow(path);
    }
    EXPECT_EQ(Live(stored).versions, 2u);
    EXPECT_FALSE(HasRecord(gone)) << "a vanished file leaves the database again";
    EXPECT_FALSE(HasRecord(storage + L"README.TXT"));
    size_t live = 0;
    const std::vector<FileRecord> records = ReadRecords(storage);
    for (const FileRecord& r : records)
        live += (r.record.flags & RF_FREE) ? 0 : 1;
    EXPECT_EQ(live, 4u) << "one record per stored file";
    EXPECT_EQ(records.size(), 5u) << "and the vanished file's, freed";

    // Files without an entry before leave the list at once; the waiting one keeps its entry.
    EXPECT_EQ(ActivityNode(a), nullptr);
    EXPECT_EQ(ActivityNode(c), nullptr);
    EXPECT_EQ(ActivityNode(stored), nullptr);
    EXPECT_NE(ActivityNode(pending), nullptr);
    EXPECT_EQ(ActivityNode(gone), nullptr);
    EXPECT_EQ(engine->Counters().filesPending, 1);

    const auto messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().message, WM_ENGINE_OP_STARTED);
    EXPECT_EQ(messages.front().wParam, static_cast<WPARAM>(OP_BACKUP_ALL));
    EXPECT_EQ(messages.front().lParam, 9);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STATE, ENGINE_WRITING), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STATE, ENGINE_ACTIVE), 1u);
    // The waiting entry's: its new report folded in, then its change stored.
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 2u);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
}

TEST_F(PipelineFileLists, NamesOnACdromDriveArePassedOverInARunOfDrives)
{
    const std::wstring a = WriteOriginal(L"a.txt", "on a fixed drive", MinutesAgo(30));
    const std::wstring b = WriteOriginal(L"b.txt", "also on it", MinutesAgo(30));
    const std::wstring cdrom = std::wstring(1, kCdromDrive) + L":\\";
    const std::wstring lowerCdrom = std::wstring(1, static_cast<wchar_t>(towlower(kCdromDrive))) + L":\\";
    const std::wstring lowerB = std::wstring(1, static_cast<wchar_t>(towlower(b[0]))) + b.substr(1);
    Forget();

    EXPECT_EQ(Run({{cdrom + L"first.txt", a, lowerCdrom + L"second.txt", lowerB, cdrom + L"third.txt"}}), 1)
        << "names passed over make the run's result 1";
    EXPECT_TRUE(Live(a).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(b).flags & RF_BACKED_UP) << "its drive letter upper-cased";
    EXPECT_EQ(ReadRecords(storage).size(), 2u) << "no trace of the CD-ROM names";
}

TEST_F(PipelineFileLists, EntriesTheRunMakesLeaveWithoutAMessage)
{
    const std::wstring fresh = WriteOriginal(L"fresh.txt", "new to the database", MinutesAgo(30));
    const std::wstring waiting = WriteOriginal(L"waiting.txt", "shown in the list", MinutesAgo(30));
    const std::wstring known = StoredLongAgoAndChanged(L"known.txt");
    ReportAndMerge({waiting});
    ListNode* shown = ActivityNode(waiting);
    ASSERT_NE(shown, nullptr);
    Forget();

    EXPECT_EQ(Run({{fresh, known, waiting}}), 0);
    for (const std::wstring& path : {fresh, known, waiting})
        EXPECT_TRUE(Live(path).flags & RF_BACKED_UP) << Narrow(path);
    // The entries of fresh and known were made and settled within the run: the user interface
    // never heard of them, and hears nothing of their end either. The shown entry changes.
    for (const enginerig::EngineMessage& m : Messages()) {
        for (UINT message : {WM_ENGINE_ITEM_ADDED, WM_ENGINE_ITEM_CHANGED, WM_ENGINE_ITEM_REMOVED}) {
            if (m.message == ItemMessage(message, LIST_ACTIVITY)) {
                EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(&shown->record)) << "message " << std::hex << m.message;
            }
        }
    }
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY)), 0u);
    EXPECT_EQ(Count(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY)), 2u);
    EXPECT_EQ(ActivityNode(fresh), nullptr);
    EXPECT_EQ(ActivityNode(known), nullptr);
    EXPECT_EQ(ActivityNode(waiting), shown);
}

TEST_F(PipelineFileLists, BusyFileWaitsAndTheRunGoesOn)
{
    const std::wstring busy = WriteOriginal(L"busy.txt", "being written", MinutesAgo(30));
    const std::wstring next = WriteOriginal(L"next.txt", "after the busy one", MinutesAgo(30));
    HeldFileProcess writer(L"write", busy);
    ASSERT_TRUE(writer.Ready());
    EXPECT_EQ(Run({{busy, next}}), 1);
    EXPECT_FALSE(HasRecord(busy)) << "never stored: it leaves the database again";
    EXPECT_TRUE(Live(next).flags & RF_BACKED_UP);
}

class PipelineFileListsLimit : public PipelineFileLists {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = 0;
        s.maxTotalSizeKB = 100;
        return s;
    }
};

TEST_F(PipelineFileListsLimit, StorageLimitEndsTheRun)
{
    const std::wstring first = WriteOriginal(L"first.bin", MixedContent(120 * 1024, 1), MinutesAgo(30));
    const std::wstring second = WriteOriginal(L"second.bin", MixedContent(10 * 1024, 2), MinutesAgo(30));
    EXPECT_EQ(Run({{first}, {second}}), 1);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_TOTAL_SIZE), 1u);
    EXPECT_TRUE(Live(first).flags & RF_BACKED_UP);
    EXPECT_FALSE(HasRecord(second));
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
}

TEST_F(PipelineFileLists, FailedMergeEndsTheRunAndLeavesNoReport)
{
    const std::wstring a = WriteOriginal(L"a.txt", "cannot be recorded", MinutesAgo(30));
    const std::wstring b = WriteOriginal(L"b.txt", "not reached", MinutesAgo(30));
    engine->CloseDatabase();
    engine->DatabaseFile = CreateFileW((storage + L"Database.dat").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(engine->DatabaseFileOpen());
    EXPECT_EQ(Run({{a, b}}), 1);
    EXPECT_EQ(engine->FirstNode(LIST_ACTIVITY), nullptr);
    EXPECT_EQ(Count(WM_ENGINE_ERROR, ERR_WRITE_DATABASE), 1u);
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
    EXPECT_EQ(ReadRecords(storage).size(), 0u);
}

TEST_F(PipelineFileLists, AbortEndsTheRunBeforeTheNextName)
{
    const std::wstring a = WriteOriginal(L"a.txt", "never reached", MinutesAgo(30));
    ++engine->AbortCounter;
    EXPECT_EQ(Run({{a}}), 0);
    EXPECT_FALSE(HasRecord(a));
    EXPECT_EQ(Count(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL), 1u);
}

}  // namespace
