// The report windows' lists in a test process: the order of records under each sort key, the
// sorted insertion, changes that wait for the next sort, removals (also of records the engine has
// freed already) and the sequencer's row cursor, column clicks, the kind a title names and which
// windows may close through the framework.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "RecordImage.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

using framerig::kBase;
using framerig::kSecond;
using framerig::MakeRecord;
using framerig::Record;

int Sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// ---- the order of two records ----

struct OrderCase {
    const char* name;
    Record a;
    Record b;
    int key;
    bool namesOnly;
    int expected;  // sign of CompareItems(a, b)
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<OrderCase> OrderCases()
{
    const uint16_t folder = RF_DIRECTORY;
    return {
        {"ExtensionCaseIgnored", MakeRecord(L"C:\\b.DOC"), MakeRecord(L"C:\\a.txt"), 1, false, -1},
        {"NoExtensionBeforeOne", MakeRecord(L"C:\\z\\Makefile"), MakeRecord(L"C:\\a.c"), 1, false, -1},
        {"ShorterExtensionFirst", MakeRecord(L"C:\\a.do"), MakeRecord(L"C:\\b.doc"), 1, false, -1},
        {"EqualExtensionsByPath", MakeRecord(L"C:\\b.txt"), MakeRecord(L"C:\\A.TXT"), 1, false, 1},
        {"PathCaseIgnored", MakeRecord(L"C:\\Work\\alpha.txt"), MakeRecord(L"c:\\work\\BETA.txt"), 2, false, -1},
        {"ShorterPathFirst", MakeRecord(L"C:\\Work\\a"), MakeRecord(L"C:\\Work\\a.txt"), 2, false, -1},
        {"NamesOnlyIgnoresFolders", MakeRecord(L"C:\\Zeta\\a.txt"), MakeRecord(L"C:\\Alpha\\b.txt"), 2, true, -1},
        {"FullPathsWithoutNamesOnly", MakeRecord(L"C:\\Zeta\\a.txt"), MakeRecord(L"C:\\Alpha\\b.txt"), 2, false, 1},
        {"EarlierBackupFirst", MakeRecord(L"C:\\b", RF_BACKED_UP, 1, 1, kBase), MakeRecord(L"C:\\a", RF_BACKED_UP, 1, 1, kBase + 3 * kSecond), 3, false, -1},
        {"SameSecondByName", MakeRecord(L"C:\\b", RF_BACKED_UP, 1, 1, kBase + 1), MakeRecord(L"C:\\a", RF_BACKED_UP, 1, 1, kBase + kSecond / 2), 3, false, 1},
        {"FewerVersionsFirst", MakeRecord(L"C:\\a", RF_BACKED_UP, 5), MakeRecord(L"C:\\b", RF_BACKED_UP, 2), 4, false, 1},
        {"SmallerFirst", MakeRecord(L"C:\\a", RF_BACKED_UP, 1, 10), MakeRecord(L"C:\\b", RF_BACKED_UP, 1, 900), 5, false, -1},
        {"NotCompressedFirst", MakeRecord(L"C:\\a", RF_BACKED_UP | RF_COMPRESSED), MakeRecord(L"C:\\b", RF_BACKED_UP), 6, false, 1},
        {"StateByFlags", MakeRecord(L"C:\\a", RF_BACKED_UP | RF_NOT_MATCHING), MakeRecord(L"C:\\b", RF_BACKED_UP), 7, false, 1},
        {"PainterMarksDoNotCount", MakeRecord(L"C:\\a", RF_BACKED_UP | RF_NAME_TRUNCATED), MakeRecord(L"C:\\b", RF_BACKED_UP), 7, false, -1},
        {"DescendingReverses", MakeRecord(L"C:\\a", RF_BACKED_UP, 1, 10), MakeRecord(L"C:\\b", RF_BACKED_UP, 1, 900), -5, false, 1},
        {"DescendingTieByNameReversed", MakeRecord(L"C:\\a"), MakeRecord(L"C:\\b"), -4, false, 1},
        {"FolderBeforeFile", MakeRecord(L"C:\\z", folder), MakeRecord(L"C:\\a"), 2, false, -1},
        {"FolderBeforeFileDescending", MakeRecord(L"C:\\z", folder), MakeRecord(L"C:\\a"), -2, false, -1},
        {"DriveFolderBeforeNetwork", MakeRecord(L"\\\\srv\\pub", folder), MakeRecord(L"Z:\\", folder), 2, false, 1},
        {"DriveFolderBeforeNetworkDescending", MakeRecord(L"Z:\\", folder), MakeRecord(L"\\\\srv\\pub", folder), -2, false, -1},
        {"UnknownKeyByName", MakeRecord(L"C:\\b"), MakeRecord(L"C:\\a"), 9, false, 1},
    };
}

class SortOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SortOrder, RecordsCompareByTheirKey)
{
    OrderCase c = GetParam();
    const LPARAM param = MakeSortParam(c.key, c.namesOnly);
    EXPECT_EQ(Sign(CompareItems(c.a.get(), c.b.get(), param)), c.expected);
    EXPECT_EQ(Sign(CompareItems(c.b.get(), c.a.get(), param)), -c.expected) << "the order is antisymmetric";
}

INSTANTIATE_TEST_SUITE_P(Keys, SortOrder, ::testing::ValuesIn(OrderCases()),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(SortOrderRows, TheSortParameterCarriesKeyDirectionAndNamesOnly)
{
    const struct {
        int key;
        bool namesOnly;
        LPARAM expected;
    } cases[] = {
        {2, false, 0x002}, {-3, false, 0x103}, {5, true, 0x205}, {-1, true, 0x301}, {7, false, 0x007}, {0, false, 0x100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeSortParam(c.key, c.namesOnly), c.expected) << c.key << " " << c.namesOnly;
}

TEST(SortOrderRows, TheStateKeyIgnoresEveryPainterMark)
{
    Record a = MakeRecord(L"C:\a", RF_BACKED_UP), b = MakeRecord(L"C:\b", RF_BACKED_UP);
    for (uint16_t mark : {RF_NAME_TRUNCATED, RF_DATE_TRUNCATED, RF_STATE_TRUNCATED}) {
        a.get()->flags = static_cast<uint16_t>(RF_BACKED_UP | mark);
        EXPECT_LT(CompareItems(a.get(), b.get(), MakeSortParam(SORT_BY_STATE, false)), 0) << mark << ": by name";
    }
}

TEST(SortOrderRows, RowsWithoutARecordGoLastInBothDirections)
{
    Record file = MakeRecord(L"C:\\a");
    for (int key : {2, -2, 5, -5}) {
        const LPARAM param = MakeSortParam(key, false);
        EXPECT_GT(CompareItems(nullptr, file.get(), param), 0) << key;
        EXPECT_LT(CompareItems(file.get(), nullptr, param), 0) << key;
        EXPECT_EQ(CompareItems(nullptr, nullptr, param), 0) << key;
    }
}

// ---- a view in a window of this process ----

class ReportView : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSharedImagesAndTitles(GetModuleHandleW(nullptr));
        parent = std::make_unique<CWnd>();
        ASSERT_TRUE(parent->CreateEx(0, nullptr, "Report test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 400, nullptr, nullptr));
        document = new CActiveDoc;
        document->m_bAutoDelete = FALSE;
        view = static_cast<CActiveView*>(CActiveView::NewView());
        CCreateContext context;
        context.m_pCurrentDoc = document;
        const RECT r = {0, 0, 580, 380};
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, parent.get(), 1, &context));
        OperationSequence = OperationSequenceRecord{};
    }
    void TearDown() override
    {
        OperationSequence = OperationSequenceRecord{};
        parent.reset();  // the view goes with its window
        delete document;
    }

    std::vector<std::wstring> Paths()
    {
        std::vector<std::wstring> paths;
        for (int row = 0; row < view->RowCount(); ++row) {
            const BackupRecord* r = view->RecordAt(row);
            paths.emplace_back(r ? std::wstring(r->path, r->length) : L"<none>");
        }
        return paths;
    }

    // The text the list shows in a cell.
    std::string CellText(int row, int column)
    {
        char text[300] = {};
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(view->m_hWnd, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }

    void ClickColumn(int column)
    {
        NMLISTVIEW click = {};
        click.hdr.hwndFrom = view->m_hWnd;
        click.hdr.idFrom = 1;
        click.hdr.code = LVN_COLUMNCLICK;
        click.iItem = -1;
        click.iSubItem = column;
        SendMessageA(parent->m_hWnd, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&click));
    }

    std::unique_ptr<CWnd> parent;
    CActiveDoc* document = nullptr;
    CActiveView* view = nullptr;
};

TEST_F(ReportView, NewRecordsAreInsertedAtTheirPlace)
{
    Record c = MakeRecord(L"C:\\c.txt"), a = MakeRecord(L"C:\\a.txt"), b = MakeRecord(L"C:\\b.txt");
    Record folder = MakeRecord(L"C:\\Zeta", RF_DIRECTORY);
    EXPECT_EQ(view->AddItem(c.get(), nullptr), 0) << "an empty list takes the first record at row 0";
    EXPECT_EQ(view->AddItem(a.get(), nullptr), 0);
    EXPECT_EQ(view->AddItem(b.get(), nullptr), 1);
    EXPECT_EQ(view->AddItem(folder.get(), nullptr), 0) << "folders above files";
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"C:\\Zeta", L"C:\\a.txt", L"C:\\b.txt", L"C:\\c.txt"}));

    // Equal under the key: right after the row the search meets.
    Record twin = MakeRecord(L"C:\\B.TXT");
    const int row = view->AddItem(twin.get(), nullptr);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(view->RecordAt(2), b.get());
}

TEST_F(ReportView, InsertingAShuffledSetGivesTheOrderOfAReferenceSort)
{
    // Records with many equal keys, so the name decides often; some folders and network folders.
    std::vector<Record> records;
    for (int i = 0; i < 120; ++i) {
        const bool folder = i % 9 == 0;
        const std::wstring path = (i % 18 == 0 ? L"\\\\srv\\share\\" : L"C:\\Data\\") + std::to_wstring(i * 37 % 101) +
                                  (i % 4 ? L".txt" : L".doc");
        records.push_back(MakeRecord(path, folder ? RF_DIRECTORY : RF_BACKED_UP, 1 + i % 3, 1 + i % 5,
                                     kBase + (i % 7) * kSecond));
    }
    std::vector<BackupRecord*> shuffled;
    for (Record& r : records)
        shuffled.push_back(r.get());
    std::mt19937 random(17);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (int key : {+SORT_BY_SIZE, -SORT_BY_LAST_BACKUP, +SORT_BY_EXTENSION, -SORT_BY_NAME}) {
        ListView_DeleteAllItems(view->m_hWnd);
        view->SetSortKey(key);
        for (BackupRecord* record : shuffled)
            view->AddItem(record, nullptr);
        std::vector<BackupRecord*> expected = shuffled;
        const LPARAM param = MakeSortParam(key, false);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](BackupRecord* a, BackupRecord* b) { return CompareItems(a, b, param) < 0; });
        ASSERT_EQ(view->RowCount(), static_cast<int>(expected.size()));
        for (int row = 0; row < view->RowCount(); ++row)
            EXPECT_EQ(CompareItems(view->RecordAt(row), expected[row], param), 0) << "key " << key << " row " << row;
    }
}

TEST_F(ReportView, AChangedRecordMovesOnlyAtTheNextSort)
{
    view->SetSortKey(SORT_BY_SIZE);
    Record small = MakeRecord(L"C:\\small", RF_BACKED_UP, 1, 1);
    Record large = MakeRecord(L"C:\\large", RF_BACKED_UP, 1, 500);
    view->AddItem(small.get(), nullptr);
    view->AddItem(large.get(), nullptr);
    ASSERT_EQ(view->RecordAt(0), small.get());

    small.get()->sizeKB = 900;  // the engine changed the record
    view->UpdateItem(small.get());
    EXPECT_EQ(view->RecordAt(0), small.get()) << "redrawn, not moved, while an operation runs";
    view->ResortIfDirty();
    EXPECT_EQ(view->RecordAt(0), large.get());
    EXPECT_EQ(view->RecordAt(1), small.get());

    // Without a further change the next finished operation sorts nothing.
    large.get()->sizeKB = 5000;
    view->ResortIfDirty();
    EXPECT_EQ(view->RecordAt(0), large.get());
}

TEST_F(ReportView, RemovalComparesThePointerOnlyAndKeepsTheSequencersCursor)
{
    Record r[4] = {MakeRecord(L"C:\\a"), MakeRecord(L"C:\\b"), MakeRecord(L"C:\\c"), MakeRecord(L"C:\\d")};
    for (Record& x : r)
        view->AddItem(x.get(), nullptr);
    OperationSequence.active = true;
    OperationSequence.targetList = view->m_hWnd;
    OperationSequence.rowCursor = 2;  // at "C:\c"

    // A removed record may be freed already: its bytes must not matter.
    BackupRecord* gone = r[0].get();
    memset(r[0].storage.data(), 0xDD, r[0].storage.size() * sizeof r[0].storage[0]);
    view->RemoveItem(gone);
    EXPECT_EQ(view->RowCount(), 3);
    EXPECT_EQ(OperationSequence.rowCursor, 1) << "still at C:\\c";
    EXPECT_EQ(view->RecordAt(OperationSequence.rowCursor), r[2].get());

    view->RemoveItem(r[3].get());  // behind the cursor
    EXPECT_EQ(OperationSequence.rowCursor, 1);

    Record first = MakeRecord(L"C:\\0");
    view->AddItem(first.get(), nullptr);  // before the cursor
    EXPECT_EQ(view->RecordAt(OperationSequence.rowCursor), r[2].get());

    Record unknown = MakeRecord(L"C:\\x");
    view->RemoveItem(unknown.get());
    EXPECT_EQ(view->RowCount(), 3) << "a record without a row is ignored";
}

TEST_F(ReportView, ColumnClicksSortAscendingThenDescending)
{
    Record a = MakeRecord(L"C:\\a", RF_BACKED_UP, 3), b = MakeRecord(L"C:\\b", RF_BACKED_UP, 1),
           c = MakeRecord(L"C:\\c", RF_BACKED_UP, 2);
    for (Record* x : {&a, &b, &c})
        view->AddItem(x->get(), nullptr);
    ClickColumn(3);  // Rev
    EXPECT_EQ(view->GetSortKey(), SORT_BY_VERSIONS);
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"C:\\b", L"C:\\c", L"C:\\a"}));
    ClickColumn(3);
    EXPECT_EQ(view->GetSortKey(), -SORT_BY_VERSIONS);
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"C:\\a", L"C:\\c", L"C:\\b"}));
    ClickColumn(3);
    EXPECT_EQ(view->GetSortKey(), SORT_BY_VERSIONS);
    ClickColumn(1);  // another column: ascending by it
    EXPECT_EQ(view->GetSortKey(), SORT_BY_NAME);
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\c"}));
}

TEST_F(ReportView, TheFileNameColumnShowsThePathOrTheName)
{
    Record r = MakeRecord(L"C:\\Work\\Plans\\budget.xls");
    view->AddItem(r.get(), nullptr);
    EXPECT_EQ(CellText(0, 1), "C:\\Work\\Plans\\budget.xls");
    view->SetNamesOnly(true);
    EXPECT_EQ(CellText(0, 1), "budget.xls");
}

TEST_F(ReportView, TheTitleNamesTheKind)
{
    EXPECT_EQ(document->GetKind(), REPORT_KIND_NOT_SET);
    document->SetPathName("Exceptions", FALSE);
    EXPECT_EQ(view->GetKind(), LIST_EXCEPTIONS);
    document->SetPathName("Backed up files: C:\\Work\\", FALSE);
    EXPECT_EQ(view->GetKind(), LIST_BACKED_UP);
    EXPECT_EQ(document->GetTitle(), "Backed up files: C:\\Work\\");
    EXPECT_EQ(document->GetPathName(), "") << "no path is kept";
    document->SetPathName("backed up files", FALSE);
    EXPECT_EQ(view->GetKind(), LIST_BACKED_UP) << "compared case-sensitively; no match keeps the kind";
    document->SetPathName("Similar name search results: C:\\a.txt", FALSE);
    EXPECT_EQ(view->GetKind(), LIST_SIMILAR);
}

TEST_F(ReportView, OnlyWindowsOfTheBrowseListsCloseThroughTheFramework)
{
    for (const char* title : {"Current activity", "Exceptions"}) {
        document->SetPathName(title, FALSE);
        EXPECT_FALSE(document->CanCloseFrame(nullptr)) << title;
    }
    document->SetPathName("Backed up files: ", FALSE);
    EXPECT_TRUE(document->CanCloseFrame(nullptr));
    EnableWindow(view->m_hWnd, FALSE);  // the sequencer works through its rows
    EXPECT_FALSE(document->CanCloseFrame(nullptr));
    EnableWindow(view->m_hWnd, TRUE);
}

}  // namespace
