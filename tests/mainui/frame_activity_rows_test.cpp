// The Current activity rows of a hidden main window: announced records wait without any work on
// the list, and when the window is shown its rows are the announced ones (less the removed) in
// sorted order, each with its own shell icon once drawn.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ActiveView.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FrameReports.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "TessaromApp.h"
#include "FrameRig.h"
#include "FrameRigPump.h"
#include "ReportRowImage.h"
#include "winframe/WinFrame.h"

using namespace framerig;

namespace {

class ActivityRowsTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateFrameOnIdleEngine(true));
        PumpPending();
        ASSERT_FALSE(IsWindowVisible(frame->m_hWnd));
        store = FindReportView(LIST_ACTIVITY);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->IsStoreView());
        CreateDirectoryW((workFolder + L"Sub").c_str(), nullptr);
        for (const wchar_t* name : {L"b.txt", L"a.txt", L"d.bmp"}) {
            HANDLE file = CreateFileW((workFolder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
        }
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        records.clear();
    }
    BackupRecord* Announce(const std::wstring& name, uint16_t flags)
    {
        records.push_back(MakeListRecord(workFolder + name, flags, 0));
        PostMessageA(frame->m_hWnd, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0,
                     reinterpret_cast<LPARAM>(records.back()->get()));
        return records.back()->get();
    }
    // The main window shown with its Current activity window; none when it did not open.
    CActiveView* ShowActivityWindow()
    {
        frame->ShowWindow(SW_RESTORE);
        OpenStoredListWindow(LIST_ACTIVITY);
        PumpPending();
        CActiveView* window = FindReportView(LIST_ACTIVITY);
        return window && !window->IsStoreView() ? window : nullptr;
    }
    // What the row's icon must be: the shell's for the record's latest version (or original).
    int ExpectedImage(const BackupRecord* record)
    {
        const ShellIcon icon = GetItemIcon(engine->GetVersionPath(record, 0), record, true, false);
        return icon.imageList && icon.iconIndex >= 0 ? icon.iconIndex : I_IMAGENONE;
    }

    CActiveView* store = nullptr;
    std::vector<std::unique_ptr<Record>> records;
};

TEST_F(ActivityRowsTest, RowsOfAHiddenWindowWaitAndAppearSortedWithTheirIconsWhenShown)
{
    BackupRecord* b = Announce(L"b.txt", 0);
    BackupRecord* gone = Announce(L"c.txt", 0);
    BackupRecord* sub = Announce(L"Sub", RF_DIRECTORY);
    BackupRecord* d = Announce(L"d.bmp", 0);
    BackupRecord* a = Announce(L"a.txt", 0);
    PumpPending();
    EXPECT_EQ(store->WaitingRowCount(), 5u) << "nothing is done to a list nobody sees";

    // A change and a removal of waiting records, as a backup batch and a clear send them.
    b->flags |= RF_BACKED_UP;
    PostMessageA(frame->m_hWnd, ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(b));
    PumpPending();
    frame->SendMessage(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0, reinterpret_cast<LPARAM>(gone));
    EXPECT_EQ(store->WaitingRowCount(), 4u);

    CActiveView* window = ShowActivityWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window->m_hWnd));
    EXPECT_EQ(store->WaitingRowCount(), 0u);
    EXPECT_EQ(window->WaitingRowCount(), 0u);
    const std::vector<BackupRecord*> sorted = {sub, a, b, d};
    ASSERT_EQ(window->RowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(window->RecordAt(row), sorted[row]) << "row " << row;

    RedrawWindow(window->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(StoredRowImage(window, row), ExpectedImage(sorted[row])) << "row " << row;
    EXPECT_NE(ExpectedImage(sub), ExpectedImage(a)) << "a folder and a text file have icons of their own";
    EXPECT_EQ(ListView_GetImageList(window->m_hWnd, LVSIL_SMALL),
              GetItemIcon(nullptr, a, true, false).imageList) << "the list shows the shell's image list";
}

TEST_F(ActivityRowsTest, RowsAnnouncedToAShownWindowAppearByThemselvesWithTheirIcons)
{
    CActiveView* window = ShowActivityWindow();
    ASSERT_NE(window, nullptr);
    BackupRecord* b = Announce(L"b.txt", 0);
    BackupRecord* sub = Announce(L"Sub", RF_DIRECTORY);
    BackupRecord* a = Announce(L"a.txt", 0);
    // Nothing reads the list: its own timer inserts the rows, and they are painted.
    EXPECT_TRUE(PumpUntil([&] { return window->WaitingRowCount() == 0; }, 5000));
    UpdateWindow(window->m_hWnd);
    const std::vector<BackupRecord*> sorted = {sub, a, b};
    ASSERT_EQ(window->RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(window->RecordAt(row), sorted[row]) << "row " << row;
        EXPECT_EQ(StoredRowImage(window, row), ExpectedImage(sorted[row])) << "row " << row << " was drawn";
    }
}

// A record that no one may read: its page is made inaccessible while the test says so.
class UntouchableRecord {
public:
    explicit UntouchableRecord(const std::wstring& path)
    {
        page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        const Record image = MakeRecord(path, 0, 0);
        memcpy(page, image.get(), image.storage.size() * sizeof(uint64_t));
    }
    ~UntouchableRecord() { VirtualFree(page, 0, MEM_RELEASE); }
    BackupRecord* get() { return static_cast<BackupRecord*>(page); }
    void Forbid(bool forbidden)
    {
        DWORD old = 0;
        VirtualProtect(page, 4096, forbidden ? PAGE_NOACCESS : PAGE_READWRITE, &old);
    }

private:
    void* page = nullptr;
};

TEST_F(ActivityRowsTest, ClosingAWindowMovesItsWaitingRowsWithoutReadingThem)
{
    // The Current activity window of a main window hidden again: new rows wait in the window.
    CActiveView* window = ShowActivityWindow();
    ASSERT_NE(window, nullptr);
    frame->ShowWindow(SW_HIDE);
    UntouchableRecord freed(workFolder + L"a.txt");
    PostMessageA(frame->m_hWnd, ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_ACTIVITY), 0,
                 reinterpret_cast<LPARAM>(freed.get()));
    PumpPending();
    ASSERT_EQ(window->WaitingRowCount(), 1u);
    // As the engine's stop: the record is freed and its removal queued, and the window closes.
    freed.Forbid(true);
    TransferReportItems(window, false);
    PumpPending();
    EXPECT_EQ(FindReportView(LIST_ACTIVITY), store);
    EXPECT_EQ(store->WaitingRowCount(), 1u);
    PostMessageA(frame->m_hWnd, ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_ACTIVITY), 0,
                 reinterpret_cast<LPARAM>(freed.get()));
    PumpPending();
    EXPECT_EQ(store->WaitingRowCount(), 0u);
    freed.Forbid(false);
    EXPECT_EQ(store->RowCount(), 0);
}

TEST_F(ActivityRowsTest, ReadingAHiddenListMeetsTheWaitingRowsInTheirPlaces)
{
    BackupRecord* b = Announce(L"b.txt", 0);
    BackupRecord* a = Announce(L"a.txt", 0);
    PumpPending();
    EXPECT_EQ(store->WaitingRowCount(), 2u);
    ASSERT_EQ(store->RowCount(), 2);
    EXPECT_EQ(store->WaitingRowCount(), 0u);
    EXPECT_EQ(store->RecordAt(0), a);
    EXPECT_EQ(store->RecordAt(1), b);
    // A store view draws nothing: its rows' icons stay to be looked up where they are drawn.
    EXPECT_EQ(StoredRowImage(store, 0), I_IMAGECALLBACK);
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = 0;
    SendMessageA(store->m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(item.iImage, I_IMAGECALLBACK);
}

}  // namespace
