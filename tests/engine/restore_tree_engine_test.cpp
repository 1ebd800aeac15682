// The Restore Wizard's tree operations on a started engine whose notification window lives on
// the test thread, as the wizard's page lives on the user-interface thread: the contents scan's
// wait for the slot never hangs that thread, and contents scans asked for one after another
// each list their children.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineRig.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

class TreeEngineTest : public enginerig::StartedEngineTest {
protected:
    void SetUp() override
    {
        enginerig::StartedEngineTest::SetUp();
        pageWindow = std::make_unique<enginerig::EngineWindow>();
        pageWindow->defaultReply = 1;
    }
    void TearDown() override
    {
        if (engine)
            engine->Shutdown();
        enginerig::StartedEngineTest::TearDown();
        pageWindow.reset();
    }
    // A database of these paths, for the engine to read at its start.
    void WriteDatabase(const std::vector<std::wstring>& paths)
    {
        std::string bytes = enginerig::HeaderBytes();
        uint32_t seed = 1;
        for (const std::wstring& path : paths)
            bytes += enginerig::RecordBytes(enginerig::Record(path, seed++));
        WriteFileBytes(storageFolder + L"Database.dat", bytes);
        databaseBytes = bytes;
    }
    // Starts the engine reporting to the page window and reads the database.
    void StartOnPage()
    {
        WriteConfig({});
        ASSERT_EQ(engine->Start(&settings, pageWindow->hwnd), 0);
        ASSERT_EQ(engine->RequestReadDatabase(1), 0);
        ASSERT_TRUE(PumpUntil([&] { return Finished(OP_READ_DATABASE) > 0; }));
        ASSERT_EQ(engine->ResumeDriverThread(), 0);
    }
    // Handles the page window's messages until the condition holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000)
    {
        const DWORD start = GetTickCount();
        for (;;) {
            pageWindow->Pump();
            if (done())
                return true;
            if (GetTickCount() - start > timeoutMs)
                return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    size_t Finished(int kind) const
    {
        size_t count = 0;
        for (const enginerig::SeenMessage& m : pageWindow->seen)
            count += m.message == WM_ENGINE_OP_FINISHED && m.wParam == static_cast<WPARAM>(kind);
        return count;
    }
    void ScanTree()
    {
        pageWindow->Clear();
        ASSERT_EQ(engine->RequestScanTree(pageWindow->hwnd), REQUEST_QUEUED);
        ASSERT_TRUE(PumpUntil([&] { return Finished(OP_READ_FOLDER) > 0; }));
    }
    // A copy of the tree folder of this path, as the page passes it.
    std::vector<BYTE> FolderCopy(const std::wstring& path)
    {
        const BackupRecord* folder = engine->FindTreeFolder(path.c_str());
        EXPECT_NE(folder, nullptr) << Narrow(path);
        if (!folder)
            return {};
        const BYTE* bytes = reinterpret_cast<const BYTE*>(folder);
        return std::vector<BYTE>(bytes, bytes + RecordSize(folder));
    }

    std::unique_ptr<enginerig::EngineWindow> pageWindow;
    std::string databaseBytes;
};

TEST_F(TreeEngineTest, AContentsScanWaitsThroughAQuestionSentToItsOwnThread)
{
    WriteDatabase({workFolder + L"d\\a.txt"});
    StartOnPage();
    ScanTree();
    // The storage goes; the next pass asks this thread whether to retry, while a validation
    // waits in the slot. The contents scan's wait lets the question through; the answer (retry,
    // with the storage back) lets the worker take the validation and free the slot.
    std::wstring folder = storageFolder.substr(0, storageFolder.size() - 1);
    const std::wstring away = folder + L" away";
    // (the worker closes the database when it goes back to sleep)
    ASSERT_TRUE(PumpUntil([&] { return MoveFileW(folder.c_str(), away.c_str()) != FALSE; }));
    int asked = 0;
    pageWindow->onQuestion = [&](const enginerig::SeenMessage& m) {
        if (m.wParam == Q_STORAGE_UNAVAILABLE && asked++ == 0)
            MoveFileW(away.c_str(), folder.c_str());
    };
    pageWindow->replies.push_back(0);  // try again
    ASSERT_EQ(engine->RequestValidate(), REQUEST_QUEUED);
    std::vector<BYTE> listed = FolderCopy(workFolder + L"d");
    ASSERT_FALSE(listed.empty());
    pageWindow->Clear();
    const DWORD start = GetTickCount();
    EXPECT_EQ(engine->RequestScanTreeContents(pageWindow->hwnd, reinterpret_cast<BackupRecord*>(listed.data())),
              REQUEST_QUEUED);
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(PumpUntil([&] { return Finished(OP_SCAN_TREE_CONTENTS) > 0; }));
    EXPECT_EQ(pageWindow->Count(WM_ENGINE_TREE_ITEM_FOUND), 1u);
    EXPECT_EQ(engine->State, ENGINE_ACTIVE);
}

TEST_F(TreeEngineTest, AContentsScanGivesUpWhenTheSlotDoesNotMove)
{
    WriteDatabase({workFolder + L"d\\a.txt"});
    StartOnPage();
    ScanTree();
    // Logging: the waiting request cannot run; the scan is refused at once.
    pageWindow->Clear();
    engine->RequestState(ENGINE_LOGGING);
    ASSERT_TRUE(PumpUntil([&] { return engine->State == ENGINE_LOGGING && engine->Requests.RunningCode() == OP_NONE; }));
    ASSERT_EQ(engine->RequestValidate(), REQUEST_QUEUED);
    DWORD start = GetTickCount();
    EXPECT_EQ(engine->RequestScanTreeContents(pageWindow->hwnd, nullptr), REQUEST_FAILED);
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(engine->Requests.WaitingCode(), OP_VALIDATE);
    EXPECT_EQ(engine->AbortCounter, 0);
}

TEST_F(TreeEngineTest, AThousandContentsScansAskedForAsTheLastEndsEachListTheirChildren)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(workFolder + L"big\\file " + std::to_wstring(i) + L".txt");
    paths.push_back(workFolder + L"small\\one.txt");
    paths.push_back(workFolder + L"small\\sub\\two.txt");
    WriteDatabase(paths);
    StartOnPage();
    ScanTree();
    std::vector<BYTE> big = FolderCopy(workFolder + L"big");
    std::vector<BYTE> small = FolderCopy(workFolder + L"small");
    ASSERT_FALSE(big.empty());
    ASSERT_FALSE(small.empty());

    // The next scan is asked for the moment the page hears that the last one finished: the
    // worker may still be ending it, and an abort meant for it must not reach the next.
    pageWindow->Clear();
    for (int i = 0; i < 1000; ++i) {
        std::vector<BYTE>& folder = i % 2 ? small : big;
        const size_t found = pageWindow->Count(WM_ENGINE_TREE_ITEM_FOUND);
        ASSERT_EQ(engine->RequestScanTreeContents(pageWindow->hwnd, reinterpret_cast<BackupRecord*>(folder.data())),
                  REQUEST_QUEUED);
        ASSERT_TRUE(PumpUntil([&] { return Finished(OP_SCAN_TREE_CONTENTS) == static_cast<size_t>(i + 1); }))
            << "scan " << i;
        ASSERT_EQ(pageWindow->Count(WM_ENGINE_TREE_ITEM_FOUND) - found, i % 2 ? 2u : 30u) << "scan " << i;
    }
    EXPECT_EQ(engine->AbortCounter, 0);
}

}  // namespace

namespace {

TEST_F(TreeEngineTest, TheWorkerRunsTogglesAndTheRestoreOfASelectionAndEmptiesTheTree)
{
    WriteDatabase({workFolder + L"d\\a.txt", workFolder + L"d\\b.txt"});
    StartOnPage();
    ScanTree();
    std::vector<BYTE> folder = FolderCopy(workFolder + L"d");
    ASSERT_FALSE(folder.empty());
    pageWindow->Clear();
    ASSERT_EQ(engine->RequestToggleItem(pageWindow->hwnd, reinterpret_cast<BackupRecord*>(folder.data())),
              REQUEST_QUEUED);
    // The folder, both files, and the ancestors up to the drive.
    const size_t levels = 1 + std::count(workFolder.begin(), workFolder.end(), L'\\');
    ASSERT_TRUE(PumpUntil([&] { return pageWindow->Count(WM_ENGINE_TREE_ITEM_STATE) == levels + 2; }))
        << pageWindow->Count(WM_ENGINE_TREE_ITEM_STATE);
    EXPECT_EQ(engine->RequestToggleItem(pageWindow->hwnd, nullptr), REQUEST_FAILED);
    ASSERT_TRUE(PumpUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    DWORD count = 0;
    EXPECT_EQ(engine->CountSelected(&count), 0);
    EXPECT_EQ(count, 2u);

    // Into a folder: the records have no stored copies here, so nothing is written, but the
    // run is announced with its count and the tree is gone after it.
    pageWindow->Clear();
    const std::wstring target = workFolder + L"restored";
    ASSERT_EQ(engine->RequestRestoreSelected(target.c_str()), REQUEST_QUEUED);
    ASSERT_TRUE(PumpUntil([&] { return Finished(OP_RESTORE_SELECTED) > 0; }));
    for (const enginerig::SeenMessage& m : pageWindow->seen)
        if (m.message == WM_ENGINE_OP_STARTED || m.message == WM_ENGINE_OP_FINISHED) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>(OP_RESTORE_SELECTED));
            EXPECT_EQ(m.lParam, 2);
        }
    ASSERT_TRUE(PumpUntil([&] { return engine->Requests.RunningCode() == OP_NONE; }));
    EXPECT_EQ(engine->FindTreeFolder((workFolder + L"d").c_str()), nullptr);
    EXPECT_EQ(engine->CountSelected(&count), 0);
    EXPECT_EQ(count, 0u);
}

}  // namespace
