// Folder reads and similar-name searches over databases the test writes itself, on an engine
// driven on the test thread: what each view lists, the figures of its folder entries, the
// messages the window gets, and the records the user interface reads back meanwhile.
#include "EngineRig.h"

#include <atomic>
#include <cwchar>
#include <map>
#include <set>
#include <thread>

using namespace enginerig;

namespace {

constexpr uint64_t kBase = 0x01D9000000000000ull;

uint64_t TimeValue(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class BrowseTest : public UnstartedEngineTest {
protected:
    // Writes the database from these paths (record i gets the figures of seed i + 1) and loads it.
    void Open(const std::vector<std::wstring>& paths, const std::vector<std::wstring>& freed = {})
    {
        std::string bytes = HeaderBytes();
        uint32_t seed = 1;
        for (const std::wstring& path : paths)
            bytes += RecordBytes(Record(path, seed++));
        for (const std::wstring& path : freed) {
            RawRecord r = Record(path, 99);
            r.flags = RF_FREE;
            bytes += RecordBytes(r);
        }
        recordsSize = static_cast<DWORD>(bytes.size() - 1024);
        UseDatabase(bytes);
        ASSERT_EQ(engine->LoadIndex(1), 0);
        window->Pump();
        window->Clear();
    }
    DWORD recordsSize = 0;
    static std::vector<BYTE> Folder(const std::wstring& path)
    {
        RawRecord r;
        r.identifier = Identifier(path);
        r.flags = RF_DIRECTORY | RF_BACKED_UP;
        r.path = path;
        return EngineImage(r);
    }
    // Reads the folder (none: the top level) and pumps what it posted.
    void Read(const std::wstring* folder, int allDepths)
    {
        std::vector<BYTE> image = folder ? Folder(*folder) : std::vector<BYTE>();
        window->Clear();
        ASSERT_EQ(engine->ReadFolderContents(folder ? AsRecord(image) : nullptr, allDepths), 0);
        window->Pump();
    }
    void Search(std::vector<BYTE> image)
    {
        window->Clear();
        ASSERT_EQ(engine->FindSimilarFiles(AsRecord(image)), 0);
        window->Pump();
    }
    std::map<std::wstring, const BackupRecord*> Listed(int list) const
    {
        std::map<std::wstring, const BackupRecord*> listed;
        for (const ListNode* node = engine->FirstNode(list); node; node = node->next)
            EXPECT_TRUE(listed.emplace(node->record.path, &node->record).second) << "listed twice";
        return listed;
    }
    std::multiset<std::wstring> Announced(UINT message) const
    {
        std::multiset<std::wstring> paths;
        for (const SeenMessage& m : window->seen)
            if (m.message == message)
                paths.insert(m.wideText);
        return paths;
    }
    static std::set<std::wstring> Keys(const std::map<std::wstring, const BackupRecord*>& listed)
    {
        std::set<std::wstring> keys;
        for (const auto& [path, record] : listed)
            keys.insert(path);
        return keys;
    }
    // The figures a folder entry sums up from the records of these seeds.
    static void ExpectSums(const BackupRecord* entry, std::initializer_list<uint32_t> seeds)
    {
        ASSERT_NE(entry, nullptr);
        uint32_t newest = 0, versions = 0, kb = 0;
        for (uint32_t s : seeds) {
            newest = std::max(newest, s);
            versions = std::max(versions, 1 + s % 5);
            kb += 10 * s;
        }
        SCOPED_TRACE(std::string(entry->path, entry->path + entry->length));
        EXPECT_EQ(entry->flags & (RF_DIRECTORY | RF_BACKED_UP), RF_DIRECTORY | RF_BACKED_UP);
        EXPECT_EQ(entry->identifier, Identifier(entry->path));
        EXPECT_EQ(TimeValue(entry->lastBackup), kBase + newest * 1000);
        EXPECT_EQ(TimeValue(entry->versionStart), kBase + *seeds.begin() * 1000);
        EXPECT_EQ(entry->versionCount, versions);
        EXPECT_EQ(entry->sizeKB, kb);
        EXPECT_EQ(entry->currentSlot, *(seeds.end() - 1) % 5);
        EXPECT_EQ(entry->contentChecksum, 0u);
        EXPECT_EQ(entry->format, RECORD_FORMAT);
    }
};

const std::vector<std::wstring> kTree = {
    L"C:\\a.txt",                   // 1
    L"C:\\Docs\\letter.txt",        // 2
    L"C:\\Docs\\Sub\\one.txt",      // 3
    L"C:\\Docs\\Sub\\Deep\\two.txt",  // 4
    L"C:\\Docs\\Other\\three.doc",  // 5
    L"D:\\b.txt",                   // 6
    L"D:\\Work\\c.txt",             // 7
    L"\\\\srv\\pub\\d.txt",         // 8
    L"\\\\srv\\pub\\Team\\e.txt",   // 9
    L"\\\\srv\\home\\f.txt",        // 10
};

TEST_F(BrowseTest, TheTopLevelGivesOneEntryPerDriveAndServer)
{
    Open(kTree, {L"C:\\Docs\\gone.txt", L"E:\\gone.txt"});
    Read(nullptr, 0);
    const auto listed = Listed(LIST_BACKED_UP);
    EXPECT_EQ(Keys(listed), (std::set<std::wstring>{L"C:", L"D:", L"\\\\srv"}));
    ExpectSums(listed.at(L"C:"), {1, 2, 3, 4, 5});
    ExpectSums(listed.at(L"D:"), {6, 7});
    ExpectSums(listed.at(L"\\\\srv"), {8, 9, 10});
    const UINT added = ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP);
    EXPECT_EQ(Announced(added), (std::multiset<std::wstring>{L"C:", L"D:", L"\\\\srv"}));
    // Started first, finished last, each once, with the size of the records.
    ASSERT_FALSE(window->seen.empty());
    EXPECT_EQ(window->seen.front().message, static_cast<UINT>(WM_ENGINE_OP_STARTED));
    EXPECT_EQ(window->seen.back().message, static_cast<UINT>(WM_ENGINE_OP_FINISHED));
    EXPECT_EQ(window->seen.back().wParam, static_cast<WPARAM>(OP_READ_FOLDER));
    EXPECT_EQ(window->Count(WM_ENGINE_OP_STARTED), 1u);
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    EXPECT_EQ(static_cast<DWORD>(window->seen.back().lParam), recordsSize);
    EXPECT_EQ(engine->GetBrowseFolderRecord(), nullptr);
    EXPECT_EQ(engine->GetParentFolderRecord(), nullptr);
}

TEST_F(BrowseTest, OneLevelGivesTheFilesAndOneEntryPerSubfolderAnnouncedOnce)
{
    Open(kTree);
    const std::wstring docs = L"C:\\Docs";
    Read(&docs, 0);
    const auto listed = Listed(LIST_BACKED_UP);
    EXPECT_EQ(Keys(listed), (std::set<std::wstring>{L"C:\\Docs\\letter.txt", L"C:\\Docs\\Sub", L"C:\\Docs\\Other"}));
    ExpectSums(listed.at(L"C:\\Docs\\Sub"), {3, 4});
    ExpectSums(listed.at(L"C:\\Docs\\Other"), {5});
    EXPECT_EQ(listed.at(L"C:\\Docs\\letter.txt")->sizeKB, 20u);
    EXPECT_EQ(Announced(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP)),
              (std::multiset<std::wstring>{L"C:\\Docs\\letter.txt", L"C:\\Docs\\Sub", L"C:\\Docs\\Other"}));

    // A network share, one level: its files and its subfolder.
    const std::wstring pub = L"\\\\srv\\pub";
    Read(&pub, 0);
    EXPECT_EQ(Keys(Listed(LIST_BACKED_UP)), (std::set<std::wstring>{L"\\\\srv\\pub\\d.txt", L"\\\\srv\\pub\\Team"}));
    // A server entry: its shares.
    const std::wstring server = L"\\\\srv";
    Read(&server, 0);
    EXPECT_EQ(Keys(Listed(LIST_BACKED_UP)), (std::set<std::wstring>{L"\\\\srv\\pub", L"\\\\srv\\home"}));
    EXPECT_EQ(window->Count(ItemMessage(WM_ENGINE_ITEM_REMOVED, LIST_BACKED_UP)), 0u)
        << "a refill replaces the rows without removals";
}

TEST_F(BrowseTest, TheExpandedViewGivesEveryRecordBelowAndNoFolderEntries)
{
    Open(kTree);
    const std::wstring docs = L"C:\\Docs";
    Read(&docs, 1);
    const std::set<std::wstring> below = {L"C:\\Docs\\letter.txt", L"C:\\Docs\\Sub\\one.txt",
                                          L"C:\\Docs\\Sub\\Deep\\two.txt", L"C:\\Docs\\Other\\three.doc"};
    EXPECT_EQ(Keys(Listed(LIST_BACKED_UP)), below);
    EXPECT_EQ(Announced(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_BACKED_UP)),
              std::multiset<std::wstring>(below.begin(), below.end()));
    // The whole tree from the top level.
    Read(nullptr, 1);
    EXPECT_EQ(Listed(LIST_BACKED_UP).size(), kTree.size());
    for (const ListNode* node = engine->FirstNode(LIST_BACKED_UP); node; node = node->next) {
        EXPECT_FALSE(node->record.flags & RF_DIRECTORY);
        ASSERT_NE(node->index, nullptr);
        EXPECT_EQ(node->index->nodes[LIST_BACKED_UP], node);
    }
}

TEST_F(BrowseTest, TheParentRecordsWalkUpToTheTopLevel)
{
    Open(kTree);
    const struct {
        std::wstring folder;
        const wchar_t* parent;  // none: the parent is the top level
    } cases[] = {
        {L"C:\\Docs\\Sub", L"C:\\Docs"},
        {L"C:\\Docs", L"C:"},
        {L"C:", nullptr},
        {L"\\\\srv\\pub\\Team", L"\\\\srv\\pub"},
        {L"\\\\srv\\pub", L"\\\\srv"},
        {L"\\\\srv", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder.begin(), c.folder.end()));
        Read(&c.folder, 0);
        const BackupRecord* shown = engine->GetBrowseFolderRecord();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::wstring(shown->path), c.folder);
        EXPECT_EQ(shown->length, c.folder.size());
        const BackupRecord* parent = engine->GetParentFolderRecord();
        if (!c.parent) {
            EXPECT_EQ(parent, nullptr);
            continue;
        }
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(std::wstring(parent->path), c.parent);
        EXPECT_EQ(parent->length, wcslen(c.parent));
        EXPECT_TRUE(parent->flags & RF_DIRECTORY);
        EXPECT_EQ(std::wstring(shown->path), c.folder) << "the two copies lie in buffers of their own";
    }
    // Back from C:\Docs reads the parent the engine handed out.
    const std::wstring docs = L"C:\\Docs";
    Read(&docs, 0);
    const BackupRecord* parent = engine->GetParentFolderRecord();
    ASSERT_NE(parent, nullptr);
    std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(parent),
                           reinterpret_cast<const BYTE*>(parent) + RecordSize(parent));
    window->Clear();
    ASSERT_EQ(engine->ReadFolderContents(AsRecord(copy), 0), 0);
    window->Pump();
    EXPECT_EQ(Keys(Listed(LIST_BACKED_UP)), (std::set<std::wstring>{L"C:\\a.txt", L"C:\\Docs"}));
}

TEST_F(BrowseTest, TheShownFolderReadOnAnotherThreadIsAlwaysWhole)
{
    Open(kTree);
    const std::wstring folders[] = {L"C:\\Docs\\Sub", L"\\\\srv\\pub\\Team"};
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!done) {
            const BackupRecord* shown = engine->GetBrowseFolderRecord();
            if (!shown)
                continue;
            const std::wstring path(shown->path);
            const bool whole = shown->length == path.size() && shown->identifier == Identifier(path) &&
                               (path == folders[0] || path == folders[1]);
            const BackupRecord* parent = engine->GetParentFolderRecord();
            const bool parentWhole = parent && parent->length == wcslen(parent->path) &&
                                     folders[0].compare(0, parent->length, parent->path) * folders[1].compare(0, parent->length, parent->path) == 0;
            broken += !whole || !parentWhole;
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        std::vector<BYTE> image = Folder(folders[i % 2]);
        ASSERT_EQ(engine->ReadFolderContents(AsRecord(image), i % 3 == 0), 0);
        window->Pump();
        window->Clear();
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(broken.load(), 0);
}

std::vector<BYTE> FileImage(const std::wstring& path)
{
    return EngineImage(Record(path, 1));
}

TEST_F(BrowseTest, SimilarNamesAsOneTable)
{
    Open({
        L"C:\\Docs\\report.txt",      // 1
        L"C:\\Old\\REPORT.TXT",       // 2
        L"C:\\Docs\\notes.txt",       // 3
        L"C:\\Docs\\notes.doc",       // 4
        L"C:\\Docs\\Sub\\x.txt",      // 5
        L"C:\\Docs\\README",          // 6
        L"C:\\Docs\\LICENSE",         // 7
        L"D:\\README",                // 8
        L"D:\\Work\\c.txt",           // 9
        L"E:\\pub\\e.txt",            // 10
        L"\\\\srv\\pub\\d.txt",       // 11
        L"\\\\srv\\home\\f.txt",      // 12
        L"\\\\srv\\pub\\Team\\g.txt",  // 13
    });
    const struct {
        const char* what;
        std::vector<BYTE> searched;
        std::set<std::wstring> expected;
    } cases[] = {
        {"a file: same name elsewhere, same extension in its folder, never itself",
         FileImage(L"C:\\Docs\\report.txt"), {L"C:\\Old\\REPORT.TXT", L"C:\\Docs\\notes.txt"}},
        {"a file without extension: the same in its folder, its name elsewhere",
         FileImage(L"C:\\Docs\\README"), {L"C:\\Docs\\LICENSE", L"D:\\README"}},
        {"a file alone in its folder", FileImage(L"\\\\srv\\home\\f.txt"), {}},
        {"a drive entry: the other drives", Folder(L"C:"), {L"D:", L"E:"}},
        {"a network folder: not itself; its sibling and a folder of its name",
         Folder(L"\\\\srv\\pub"), {L"\\\\srv\\home", L"E:\\pub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Search(c.searched);
        const auto listed = Listed(LIST_SIMILAR);
        EXPECT_EQ(Keys(listed), c.expected);
        const bool folderMode = AsRecord(const_cast<std::vector<BYTE>&>(c.searched))->flags & RF_DIRECTORY;
        for (const auto& [path, record] : listed)
            EXPECT_EQ((record->flags & RF_DIRECTORY) != 0, folderMode) << "files for a file, folders for a folder";
        EXPECT_EQ(Announced(ItemMessage(WM_ENGINE_ITEM_ADDED, LIST_SIMILAR)),
                  std::multiset<std::wstring>(c.expected.begin(), c.expected.end()))
            << "each announced once";
        EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
    }
    // The drive entries sum every record below them once.
    Search(Folder(L"C:"));
    const auto drives = Listed(LIST_SIMILAR);
    ExpectSums(drives.at(L"D:"), {8, 9});
    ExpectSums(drives.at(L"E:"), {10});
}

TEST_F(BrowseTest, AFolderReadRefreshesTheSameFolderInTheSearchResults)
{
    Open(kTree);
    Search(Folder(L"C:"));
    ASSERT_EQ(Listed(LIST_SIMILAR).count(L"D:"), 1u);
    ListNode* similar = engine->ListHead[LIST_SIMILAR];  // the test changes its figures
    similar->record.sizeKB = 1;  // stale figures
    Read(nullptr, 0);
    EXPECT_EQ(similar->record.sizeKB, 130u);
    EXPECT_EQ(Announced(ItemMessage(WM_ENGINE_ITEM_CHANGED, LIST_SIMILAR)), (std::multiset<std::wstring>{L"D:"}));
}

}  // namespace
