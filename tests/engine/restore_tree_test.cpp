// The Restore Wizard's tree over storages the test writes itself, on an engine driven on the
// test thread: the scan's folder entries and their order, the children a contents scan lists,
// toggles and their propagation, the calls the version pages make, and the restore of a
// selection (also of records that changed or went after the scan).
#include "EngineRig.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <utility>

using namespace enginerig;
using namespace testsupport;

namespace {

uint64_t TimeValue(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void MakeFolders(const std::wstring& file)
{
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
        CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

const BackupRecord* RecordOf(LPARAM item)
{
    return reinterpret_cast<const BackupRecord*>(item);
}

std::wstring PathOf(LPARAM item)
{
    return item ? std::wstring(RecordOf(item)->path) : std::wstring();
}

// The selection state of a record as a letter: S selected, P partly selected, - neither.
char StateLetter(const BackupRecord& record)
{
    if (record.flags & RF_SELECTED)
        return (record.flags & RF_PARTLY_SELECTED) ? '!' : 'S';
    return (record.flags & RF_PARTLY_SELECTED) ? 'P' : '-';
}

class RestoreTreeTest : public RestoreTest {
protected:
    // A database of these paths (record i gets the figures of seed i + 1), loaded, then scanned.
    void ScanPaths(const std::vector<std::wstring>& paths)
    {
        std::string bytes = HeaderBytes();
        uint32_t seed = 1;
        for (const std::wstring& path : paths)
            bytes += RecordBytes(Record(path, seed++));
        UseDatabase(bytes);
        ASSERT_EQ(engine->LoadIndex(1), 0);
        Scan();
    }
    void Scan()
    {
        window->Pump();
        window->Clear();
        ASSERT_EQ(engine->ScanTree(window->hwnd), 0);
        window->Pump();
    }
    // The tree node of a path (folder entries first), or none.
    BackupRecord* Node(const std::wstring& path) const
    {
        for (int list : {static_cast<int>(LIST_TREE_FOLDERS), static_cast<int>(LIST_TREE_FILES)})
            for (ListNode* node = engine->ListHead[list]; node; node = node->next)
                if (path == node->record.path)
                    return &node->record;
        return nullptr;
    }
    std::vector<BYTE> CopyOf(const std::wstring& path) const
    {
        const BackupRecord* record = Node(path);
        EXPECT_NE(record, nullptr) << "no tree node for " << Narrow(path);
        if (!record)
            return {};
        const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
        return std::vector<BYTE>(bytes, bytes + RecordSize(record));
    }
    void Toggle(std::vector<BYTE> copy)
    {
        ASSERT_FALSE(copy.empty());
        window->Clear();
        ASSERT_EQ(engine->ToggleItem(window->hwnd, AsRecord(copy)), 0);
        window->Pump();
    }
    // Every tree node's state letter, by path.
    std::map<std::wstring, char> States() const
    {
        std::map<std::wstring, char> states;
        for (int list : {static_cast<int>(LIST_TREE_FOLDERS), static_cast<int>(LIST_TREE_FILES)})
            for (ListNode* node = engine->ListHead[list]; node; node = node->next)
                states[node->record.path] = StateLetter(node->record);
        return states;
    }
    std::vector<std::wstring> Announced(UINT message) const
    {
        std::vector<std::wstring> paths;
        for (const SeenMessage& m : window->seen)
            if (m.message == message)
                paths.push_back(PathOf(m.lParam));
        return paths;
    }
    void Select(const std::wstring& path) { Toggle(CopyOf(path)); }
};

TEST_F(RestoreTreeTest, TheScanAnnouncesEachFolderOnceBeforeItsChildrenWithItsFinalFigures)
{
    const std::vector<std::wstring> paths = {L"C:\\d\\f1", L"C:\\d\\e\\f2", L"\\\\srv\\sh\\f3", L"C:\\d\\f4"};
    ScanPaths(paths);

    std::vector<std::pair<std::wstring, std::wstring>> found;  // (parent, folder)
    for (const SeenMessage& m : window->seen)
        if (m.message == WM_ENGINE_TREE_NODE_FOUND)
            found.emplace_back(PathOf(static_cast<LPARAM>(m.wParam)), PathOf(m.lParam));
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"", L"C:"}, {L"C:", L"C:\\d"}, {L"C:\\d", L"C:\\d\\e"}, {L"", L"\\\\srv"}, {L"\\\\srv", L"\\\\srv\\sh"}};
    EXPECT_EQ(found, expected);

    // Started and finished under the kind of a folder read, with the data size, around the rest.
    ASSERT_FALSE(window->seen.empty());
    EXPECT_EQ(window->seen.front().message, WM_ENGINE_OP_STARTED);
    EXPECT_EQ(window->seen.front().wParam, static_cast<WPARAM>(OP_READ_FOLDER));
    EXPECT_EQ(window->seen.back().message, WM_ENGINE_OP_FINISHED);
    EXPECT_EQ(window->seen.back().wParam, static_cast<WPARAM>(OP_READ_FOLDER));
    EXPECT_EQ(window->seen.front().lParam, window->seen.back().lParam);
    EXPECT_GT(window->seen.back().lParam, 0);

    // The figures at the end sum everything below each entry (record i has seed i + 1).
    const struct {
        const wchar_t* folder;
        std::vector<uint32_t> seeds;
    } sums[] = {{L"C:", {1, 2, 4}}, {L"C:\\d", {1, 2, 4}}, {L"C:\\d\\e", {2}}, {L"\\\\srv", {3}}, {L"\\\\srv\\sh", {3}}};
    for (const auto& s : sums) {
        SCOPED_TRACE(Narrow(s.folder));
        const BackupRecord* entry = Node(s.folder);
        ASSERT_NE(entry, nullptr);
        uint32_t kb = 0, versions = 0;
        uint64_t newest = 0;
        for (uint32_t seed : s.seeds) {
            const RawRecord r = Record(L"x", seed);
            kb += r.sizeKB;
            versions = std::max(versions, r.versions);
            newest = std::max(newest, r.lastBackup);
        }
        EXPECT_EQ(entry->sizeKB, kb);
        EXPECT_EQ(entry->versionCount, versions);
        EXPECT_EQ(TimeValue(entry->lastBackup), newest);
        EXPECT_EQ(TimeValue(entry->versionStart), Record(L"x", s.seeds.front()).lastBackup);
        EXPECT_EQ(entry->flags & (RF_DIRECTORY | RF_SELECTED | RF_PARTLY_SELECTED), RF_DIRECTORY);
        EXPECT_EQ(entry->identifier, Identifier(s.folder));
    }
    // One file node per record, unselected and at the latest version.
    size_t files = 0;
    for (ListNode* node = engine->ListHead[LIST_TREE_FILES]; node; node = node->next, ++files) {
        EXPECT_EQ(node->record.flags & (RF_SELECTED | RF_PARTLY_SELECTED), 0);
        EXPECT_EQ(TreeChosenVersion(node->record), 0u);
        EXPECT_EQ(node->index, nullptr);
    }
    EXPECT_EQ(files, paths.size());

    // A second scan starts afresh: the same five entries, announced again.
    Scan();
    EXPECT_EQ(Announced(WM_ENGINE_TREE_NODE_FOUND).size(), expected.size());
    EXPECT_EQ(engine->FolderEntries[LIST_TREE_FOLDERS].Size(), expected.size());
}

TEST_F(RestoreTreeTest, AContentsScanListsTheDirectChildrenFoldersFirst)
{
    ScanPaths({L"C:\\d\\f1", L"C:\\d\\e\\f2", L"\\\\srv\\sh\\f3", L"C:\\d\\g.txt", L"C:\\top.txt", L"D:\\x\\y\\z"});
    const struct {
        const wchar_t* folder;  // none: the top level
        std::vector<std::wstring> children;
    } cases[] = {
        {nullptr, {L"C:", L"\\\\srv", L"D:"}},
        {L"C:\\d", {L"C:\\d\\e", L"C:\\d\\f1", L"C:\\d\\g.txt"}},
        {L"C:", {L"C:\\d", L"C:\\top.txt"}},
        {L"\\\\srv", {L"\\\\srv\\sh"}},
        {L"D:\\x", {L"D:\\x\\y"}},
        {L"C:\\d\\e", {L"C:\\d\\e\\f2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder ? Narrow(c.folder) : "top level");
        std::vector<BYTE> copy = c.folder ? CopyOf(c.folder) : std::vector<BYTE>();
        window->Clear();
        ASSERT_EQ(engine->ScanTreeContents(window->hwnd, c.folder ? AsRecord(copy) : nullptr), 0);
        window->Pump();
        EXPECT_EQ(Announced(WM_ENGINE_TREE_ITEM_FOUND), c.children);
        ASSERT_GE(window->seen.size(), 2u);
        EXPECT_EQ(window->seen.front().message, WM_ENGINE_OP_STARTED);
        EXPECT_EQ(window->seen.front().wParam, static_cast<WPARAM>(OP_SCAN_TREE_CONTENTS));
        EXPECT_EQ(window->seen.back().message, WM_ENGINE_OP_FINISHED);
        EXPECT_EQ(window->seen.back().wParam, static_cast<WPARAM>(OP_SCAN_TREE_CONTENTS));
        EXPECT_EQ(engine->ContentsScanRunning, 0);
    }
}

TEST_F(RestoreTreeTest, TogglesPropagateDownAndUpFromTheCallersCopy)
{
    const std::vector<std::wstring> paths = {L"C:\\d\\a", L"C:\\d\\b", L"C:\\x\\c"};
    // Each case starts from a fresh scan; a step toggles the current copy of a path, or the copy
    // taken before the case's first step ("stale").
    const struct {
        const char* what;
        std::vector<std::pair<std::wstring, bool>> steps;  // (path, stale copy)
        std::map<std::wstring, char> states;
    } cases[] = {
        {"one of two files", {{L"C:\\d\\a", false}},
         {{L"C:", 'P'}, {L"C:\\d", 'P'}, {L"C:\\x", '-'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", '-'}, {L"C:\\x\\c", '-'}}},
        {"both files", {{L"C:\\d\\a", false}, {L"C:\\d\\b", false}},
         {{L"C:", 'P'}, {L"C:\\d", 'S'}, {L"C:\\x", '-'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", 'S'}, {L"C:\\x\\c", '-'}}},
        {"every file", {{L"C:\\d\\a", false}, {L"C:\\d\\b", false}, {L"C:\\x\\c", false}},
         {{L"C:", 'S'}, {L"C:\\d", 'S'}, {L"C:\\x", 'S'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", 'S'}, {L"C:\\x\\c", 'S'}}},
        {"a folder", {{L"C:\\d", false}},
         {{L"C:", 'P'}, {L"C:\\d", 'S'}, {L"C:\\x", '-'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", 'S'}, {L"C:\\x\\c", '-'}}},
        {"a selected folder again", {{L"C:", false}, {L"C:\\d", false}},
         {{L"C:", 'P'}, {L"C:\\d", '-'}, {L"C:\\x", 'S'}, {L"C:\\d\\a", '-'}, {L"C:\\d\\b", '-'}, {L"C:\\x\\c", 'S'}}},
        {"a selected drive again", {{L"C:", false}, {L"C:", false}},
         {{L"C:", '-'}, {L"C:\\d", '-'}, {L"C:\\x", '-'}, {L"C:\\d\\a", '-'}, {L"C:\\d\\b", '-'}, {L"C:\\x\\c", '-'}}},
        {"a stale copy", {{L"C:\\d\\a", false}, {L"C:\\d\\a", true}},
         {{L"C:", 'P'}, {L"C:\\d", 'P'}, {L"C:\\x", '-'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", '-'}, {L"C:\\x\\c", '-'}}},
        {"a file deselected", {{L"C:\\d", false}, {L"C:\\d\\b", false}},
         {{L"C:", 'P'}, {L"C:\\d", 'P'}, {L"C:\\x", '-'}, {L"C:\\d\\a", 'S'}, {L"C:\\d\\b", '-'}, {L"C:\\x\\c", '-'}}},
    };
    ScanPaths(paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scan();
        std::map<std::wstring, std::vector<BYTE>> stale;
        for (const auto& step : c.steps)
            stale.emplace(step.first, CopyOf(step.first));
        std::map<std::wstring, char> before = States();
        for (const auto& step : c.steps) {
            before = States();
            Toggle(step.second ? stale[step.first] : CopyOf(step.first));
        }
        EXPECT_EQ(States(), c.states);
        // The last step announced every node it changed (and no node twice, apart from the
        // subtree of a toggled folder, which is announced whether it changed or not).
        const std::map<std::wstring, char> after = States();
        std::vector<std::wstring> announced = Announced(WM_ENGINE_TREE_ITEM_STATE);
        for (const auto& [path, state] : after)
            if (before.at(path) != state) {
                EXPECT_NE(std::find(announced.begin(), announced.end(), path), announced.end()) << Narrow(path);
            }
    }
    // An item that is not in the tree is refused.
    std::vector<BYTE> stranger = EngineImage(Record(L"C:\\d\\zzz"));
    EXPECT_EQ(engine->ToggleItem(window->hwnd, AsRecord(stranger)), 1);
}

TEST_F(RestoreTreeTest, AFolderToggleAnnouncesEveryFolderAndTheListedFiles)
{
    ScanPaths({L"C:\\d\\a", L"C:\\d\\b", L"C:\\d\\e\\f", L"C:\\x\\c"});
    const std::vector<std::wstring> folders = {L"C:", L"C:\\d", L"C:\\d\\e", L"C:\\x"};
    const struct {
        const char* what;
        const wchar_t* listed;  // the folder of the last contents scan; none: the top level
        std::vector<std::wstring> files;  // the files whose states are announced
    } cases[] = {
        {"a folder listed", L"C:\\d", {L"C:\\d\\a", L"C:\\d\\b"}},
        {"a deeper folder listed", L"C:\\d\\e", {L"C:\\d\\e\\f"}},
        {"the drives listed", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scan();
        std::vector<BYTE> listed = c.listed ? CopyOf(c.listed) : std::vector<BYTE>();
        ASSERT_EQ(engine->ScanTreeContents(window->hwnd, c.listed ? AsRecord(listed) : nullptr), 0);
        Select(L"C:");
        std::vector<std::wstring> announced = Announced(WM_ENGINE_TREE_ITEM_STATE);
        std::sort(announced.begin(), announced.end());
        std::vector<std::wstring> expected = folders;
        expected.insert(expected.end(), c.files.begin(), c.files.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(announced, expected);
        // Every file took the state all the same, and a later listing shows it.
        for (const wchar_t* file : {L"C:\\d\\a", L"C:\\d\\b", L"C:\\d\\e\\f", L"C:\\x\\c"})
            EXPECT_EQ(States().at(file), 'S') << Narrow(file);
    }
    // Before any listing every file is announced.
    Scan();
    Select(L"C:\\x");
    EXPECT_EQ(Announced(WM_ENGINE_TREE_ITEM_STATE),
              (std::vector<std::wstring>{L"C:\\x", L"C:\\x\\c", L"C:"}));
}

TEST_F(RestoreTreeTest, TheVersionPagesCallsSeeTheSelection)
{
    std::string bytes = HeaderBytes();
    const struct {
        const wchar_t* path;
        uint32_t versions;
    } files[] = {{L"C:\\v\\three.txt", 3}, {L"C:\\v\\one.txt", 1}, {L"C:\\w\\two.txt", 2}};
    for (const auto& f : files) {
        RawRecord r = Record(f.path);
        r.versions = f.versions;
        bytes += RecordBytes(r);
    }
    UseDatabase(bytes);
    ASSERT_EQ(engine->LoadIndex(1), 0);
    Scan();

    // Nothing selected.
    DWORD count = 99;
    int several = 99;
    const BackupRecord* next = nullptr;
    EXPECT_EQ(engine->CountSelected(&count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine->CheckSelectedVersions(&several), 0);
    EXPECT_EQ(several, 0);
    EXPECT_EQ(engine->FindNextSelected(&next), 0);
    EXPECT_EQ(next, nullptr);
    DWORD prefix = 99;
    EXPECT_EQ(engine->CommonFolderPrefix(&prefix), 0);
    EXPECT_EQ(prefix, 0u);

    // One file of one version selected: no choice of versions.
    Select(L"C:\\v\\one.txt");
    EXPECT_EQ(engine->CheckSelectedVersions(&several), 0);
    EXPECT_EQ(several, 0);
    Select(L"C:\\v\\three.txt");
    Select(L"C:\\w\\two.txt");
    EXPECT_EQ(engine->CheckSelectedVersions(&several), 0);
    EXPECT_EQ(several, 1);
    EXPECT_EQ(engine->CountSelected(&count), 0);
    EXPECT_EQ(count, 3u);

    // The walk gives each selected file once, in tree order, then none, then none at once.
    std::vector<std::wstring> walked;
    next = nullptr;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(engine->FindNextSelected(&next), 0);
        if (!next)
            break;
        walked.push_back(next->path);
    }
    EXPECT_EQ(walked, (std::vector<std::wstring>{L"C:\\v\\three.txt", L"C:\\v\\one.txt", L"C:\\w\\two.txt"}));
    std::vector<BYTE> lastCopy = CopyOf(L"C:\\w\\two.txt");
    next = AsRecord(lastCopy);
    EXPECT_EQ(engine->FindNextSelected(&next), 0);
    EXPECT_EQ(next, AsRecord(lastCopy)) << "after the end of the walk the record stays as it was";

    // Versions 0 to v - 1 are accepted, v is refused; a file not in the tree is refused.
    std::vector<BYTE> three = CopyOf(L"C:\\v\\three.txt");
    for (DWORD version = 0; version <= 3; ++version) {
        SCOPED_TRACE(version);
        EXPECT_EQ(engine->SetChosenVersion(AsRecord(three), version), version < 3 ? 0 : 1);
    }
    EXPECT_EQ(TreeChosenVersion(*Node(L"C:\\v\\three.txt")), 2u);
    std::vector<BYTE> stranger = EngineImage(Record(L"C:\\v\\none.txt"));
    EXPECT_EQ(engine->SetChosenVersion(AsRecord(stranger), 0), 1);
    // The version walk's own record is found at once.
    next = nullptr;
    ASSERT_EQ(engine->FindNextSelected(&next), 0);
    EXPECT_EQ(engine->SetChosenVersion(next, 1), 0);
    EXPECT_EQ(TreeChosenVersion(*Node(L"C:\\v\\three.txt")), 1u);
    // None: every selected file.
    Select(L"C:\\v\\one.txt");  // deselected
    EXPECT_EQ(engine->SetChosenVersion(nullptr, 7), 0);
    EXPECT_EQ(TreeChosenVersion(*Node(L"C:\\v\\three.txt")), 7u);
    EXPECT_EQ(TreeChosenVersion(*Node(L"C:\\w\\two.txt")), 7u);
    EXPECT_EQ(TreeChosenVersion(*Node(L"C:\\v\\one.txt")), 0u);
}

TEST_F(RestoreTreeTest, TheTreeSignalEmptiesTheTreeWithoutMessages)
{
    ScanPaths({L"C:\\d\\a", L"C:\\d\\b"});
    Select(L"C:\\d\\a");
    const BackupRecord* next = nullptr;
    ASSERT_EQ(engine->FindNextSelected(&next), 0);
    ASSERT_NE(next, nullptr);
    window->Clear();
    engine->ClearTreeLists();
    engine->ApplyClearSignals();
    window->Pump();
    EXPECT_TRUE(window->seen.empty());
    EXPECT_EQ(engine->ListHead[LIST_TREE_FILES], nullptr);
    EXPECT_EQ(engine->ListHead[LIST_TREE_FOLDERS], nullptr);
    EXPECT_EQ(engine->FolderEntries[LIST_TREE_FOLDERS].Size(), 0u);
    EXPECT_EQ(engine->FindTreeFolder(L"C:\\d"), nullptr);
    // The walk of the version pages starts afresh and finds nothing.
    next = nullptr;
    EXPECT_EQ(engine->FindNextSelected(&next), 0);
    EXPECT_EQ(next, nullptr);
    DWORD count = 9;
    EXPECT_EQ(engine->CountSelected(&count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_F(RestoreTreeTest, TheCommonFolderOfTheSelection)
{
    const struct {
        const char* what;
        std::vector<std::wstring> selected;
        std::wstring common;
    } cases[] = {
        {"sibling folders", {L"C:\\data\\abc\\x", L"C:\\data\\abd\\y"}, L"C:\\data\\"},
        {"two drives", {L"C:\\data\\x", L"D:\\data\\y"}, L""},
        {"one file", {L"C:\\data\\abc\\x"}, L"C:\\data\\abc\\"},
        {"a folder and its subfolder", {L"C:\\data\\x", L"C:\\data\\sub\\y"}, L"C:\\data\\"},
        {"differing case", {L"C:\\Data\\x", L"c:\\data\\y"}, L"C:\\Data\\"},
        {"a network share", {L"\\\\srv\\sh\\a\\x", L"\\\\srv\\sh\\b\\y"}, L"\\\\srv\\sh\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> paths = c.selected;
        paths.push_back(L"E:\\unselected\\z");
        engine->DropIndex();
        if (engine->DatabaseFile != INVALID_HANDLE_VALUE)
            CloseHandle(engine->DatabaseFile);
        engine->DatabaseFile = INVALID_HANDLE_VALUE;
        ScanPaths(paths);
        for (const std::wstring& path : c.selected)
            Select(path);
        DWORD length = 99;
        EXPECT_EQ(engine->CommonFolderPrefix(&length), 0);
        EXPECT_EQ(length, c.common.size());
    }
}

class RestoreSelectedTest : public RestoreTreeTest {
protected:
    void SetUp() override
    {
        RestoreTreeTest::SetUp();
        work = FreshFolder(testsupport::kWorkDrive);
        window->defaultReply = 0;  // restore where asked
    }
    void Restore(const wchar_t* destination)
    {
        window->Clear();
        ASSERT_EQ(engine->RestoreSelected(destination), 0);
        window->Pump();
    }
    std::wstring work;
};

TEST_F(RestoreSelectedTest, TheChosenVersionsGoBelowTheFolderKeepingTheirCommonFolderCutOff)
{
    const std::wstring a = work + L"d\\a.txt", b = work + L"d\\b.txt", e = work + L"d\\c\\e.txt";
    AddFile(a, {SampleContent(3000, 1), SampleContent(2000, 2), SampleContent(1000, 3)}, 2);
    AddFile(b, {SampleContent(500, 4)}, 0);
    AddFile(e, {SampleContent(700, 5), SampleContent(800, 6)}, 1);
    OpenStorage();
    Scan();
    Select(a);
    Select(e);
    std::vector<BYTE> copyA = CopyOf(a);
    ASSERT_EQ(engine->SetChosenVersion(AsRecord(copyA), 2), 0);
    const std::wstring target = FreshFolder(testsupport::kWorkDrive) + L"r";
    Restore(target.c_str());

    EXPECT_SAME_BYTES(ReadFileBytes(target + L"\\a.txt"), contents[0][2]);
    EXPECT_SAME_BYTES(ReadFileBytes(target + L"\\c\\e.txt"), contents[2][0]);
    EXPECT_EQ(GetFileAttributesW((target + L"\\b.txt").c_str()), INVALID_FILE_ATTRIBUTES) << "not selected";
    // Started with the count and finished with it, to the notification window; the tree is gone.
    ASSERT_GE(window->Count(WM_ENGINE_OP_STARTED), 1u);
    for (const SeenMessage& m : window->seen)
        if (m.message == WM_ENGINE_OP_STARTED || m.message == WM_ENGINE_OP_FINISHED) {
            EXPECT_EQ(m.wParam, static_cast<WPARAM>(OP_RESTORE_SELECTED));
            EXPECT_EQ(m.lParam, 2);
        }
    EXPECT_EQ(engine->ListHead[LIST_TREE_FILES], nullptr);
    EXPECT_EQ(engine->ListHead[LIST_TREE_FOLDERS], nullptr);
    EXPECT_EQ(engine->FolderEntries[LIST_TREE_FOLDERS].Size(), 0u);
    // The database never takes the tree's fields.
    for (size_t file = 0; file < records.size(); ++file) {
        const RawRecord now = RecordNow(file);
        EXPECT_EQ(now.flags & (RF_SELECTED | RF_PARTLY_SELECTED), 0);
        EXPECT_EQ(now.reserved, std::string(12, '\0'));
    }
}

TEST_F(RestoreSelectedTest, ARecordDeletedAfterTheScanIsSkippedAndTheOthersRestored)
{
    const std::wstring a = work + L"a.txt", b = work + L"b.txt";
    AddFile(a, {SampleContent(900, 1)}, 0);
    AddFile(b, {SampleContent(800, 2)}, 0);
    OpenStorage();
    Scan();
    Select(a);
    Select(b);
    // a's backup is deleted while the wizard is open.
    std::vector<BYTE> image = RequestImage(0);
    ASSERT_EQ(engine->DeleteVersions(AsRecord(image), 0, offsets[0]), 0);
    window->Pump();
    Restore(nullptr);
    EXPECT_EQ(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_SAME_BYTES(ReadFileBytes(b), contents[1][0]);
}

TEST_F(RestoreSelectedTest, AFileBackedUpAfterTheScanIsRestoredInItsNewLatestVersion)
{
    const std::wstring a = work + L"a.txt";
    AddFile(a, {SampleContent(1200, 1), SampleContent(1100, 2)}, 1);
    OpenStorage();
    Scan();
    Select(a);

    // A backup while the wizard is open: a third version in the next slot, the record written
    // at its offset and the index entry told, as a batch does.
    const std::string newest = SampleContent(1500, 3);
    const std::wstring slotFile = VersionFile(a, 2);
    MakeFolders(slotFile);
    WriteFileBytes(slotFile, StoredForm(newest, compression));
    SetLastWrite(slotFile, clock + 100 * kSecond);
    SetFileAttributesW(slotFile.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    RawRecord backedUp = records[0];
    backedUp.slot = 2;
    backedUp.versions = 3;
    backedUp.checksum = Adler(newest);
    backedUp.lastBackup = clock + 100 * kSecond;
    std::vector<BYTE> written = EngineImage(backedUp);
    ASSERT_EQ(engine->WriteRecord(AsRecord(written), offsets[0], engine->DatabaseFile), offsets[0]);
    IndexEntry* entry = *engine->FindIndexEntry(AsRecord(written));
    ASSERT_NE(entry, nullptr);
    entry->versionCount = 3;

    // The original is gone: restored to its place in the real latest version.
    DeleteFileW(a.c_str());
    Restore(nullptr);
    EXPECT_SAME_BYTES(ReadFileBytes(a), newest);
    const RawRecord now = RecordNow(0);
    EXPECT_EQ(now.slot, 2u);
    EXPECT_EQ(now.versions, 3u);
    EXPECT_EQ(now.checksum, Adler(newest));
}

}  // namespace
