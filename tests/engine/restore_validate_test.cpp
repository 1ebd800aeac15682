// Validation: exactly the damaged records become corrupted (and exceptions), the others stay as
// they are, and a record that is sound again loses the mark.
#include "EngineRig.h"

#include <functional>

using namespace enginerig;
using namespace testsupport;

namespace {

class Validate : public LevelTest {
protected:
    int Ring() const override { return 4; }
    // Changes a stored copy's bytes and keeps its time and attributes.
    void Rewrite(const std::wstring& stored, const std::function<std::string(const std::string&)>& change)
    {
        const uint64_t time = LastWriteOf(stored);
        SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(stored, change(ReadFileBytes(stored)));
        SetLastWrite(stored, time);
        SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    }
    void Retime(const std::wstring& stored, uint64_t time)
    {
        SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetLastWrite(stored, time);
        SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    }
};

struct Case {
    const char* what;
    bool valid;
    bool compressedOnly;
    // Damages the file's record (before the database is written) or its stored copies.
    std::function<void(size_t file)> damage;
};

TEST_P(Validate, MarksExactlyTheDamagedRecords)
{
    const bool compressed = GetParam() != 0;
    const std::vector<Case> cases = {
        {"sound", true, false, [](size_t) {}},
        {"sound, archive bit differs", true, false, [this](size_t f) { records[f].attributes = 0x01; }},
        {"sound, latest 2 s after the backup time", true, false,
         [this](size_t f) { Retime(VersionFile(records[f].path, records[f].slot), records[f].lastBackup + 2 * kSecond); }},
        {"sound, latest 2 s before the backup time", true, false,
         [this](size_t f) { Retime(VersionFile(records[f].path, records[f].slot), records[f].lastBackup - 2 * kSecond); }},
        {"latest 2.1 s off", false, false,
         [this](size_t f) { Retime(VersionFile(records[f].path, records[f].slot), records[f].lastBackup + 21000000); }},
        {"a bit flipped in the latest", false, false,
         [this](size_t f) {
             Rewrite(VersionFile(records[f].path, records[f].slot), [](const std::string& s) {
                 std::string d = s;
                 d[d.size() / 2] ^= 4;
                 return d;
             });
         }},
        {"a bit flipped in an older one", false, true,
         [this](size_t f) {
             Rewrite(VersionFile(records[f].path, (records[f].slot + 3) % 4), [](const std::string& s) {
                 std::string d = s;
                 d[d.size() / 2] ^= 4;
                 return d;
             });
         }},
        {"the latest cut short", false, false,
         [this](size_t f) {
             Rewrite(VersionFile(records[f].path, records[f].slot),
                       [](const std::string& s) { return s.substr(0, s.size() - 100); });
         }},
        {"an older one missing", false, false,
         [this](size_t f) {
             const std::wstring older = VersionFile(records[f].path, (records[f].slot + 2) % 4);
             SetFileAttributesW(older.c_str(), FILE_ATTRIBUTE_NORMAL);
             DeleteFileW(older.c_str());
         }},
        {"stored size wrong", false, false, [this](size_t f) { records[f].sizeKB += 1; }},
        {"checksum wrong", false, false, [this](size_t f) { records[f].checksum ^= 0x100; }},
        {"hidden in the record, not on the copy", false, false,
         [this](size_t f) { records[f].attributes = 0x23; }},
        {"version start after the last backup", false, false,
         [this](size_t f) { records[f].versionStart = records[f].lastBackup + kSecond; }},
        {"more versions than slots", false, false, [this](size_t f) { records[f].versions = 5; }},
        {"slot outside the ring", false, false, [this](size_t f) { records[f].slot = 4; }},
        {"marked corrupted, sound now", true, false, [this](size_t f) { records[f].flags |= RF_CORRUPTED; }},
        {"marked corrupted, still damaged", false, false,
         [this](size_t f) {
             records[f].flags |= RF_CORRUPTED;
             records[f].checksum ^= 1;
         }},
    };
    std::vector<const Case*> planted;
    for (const Case& c : cases) {
        if (c.compressedOnly && !compressed)
            continue;
        const std::wstring path = work + Widen(std::to_string(planted.size())) + L"\\file.txt";
        const size_t f = AddFile(path, {SampleContent(200000, 50), SampleContent(3000, 51), SampleContent(10, 52)}, 1);
        c.damage(f);
        planted.push_back(&c);
    }
    // A freed record is not looked at.
    const size_t freed = AddFile(work + L"freed.txt", {SampleContent(100, 53)}, 0);
    records[freed].flags |= RF_FREE;
    records[freed].checksum ^= 1;
    OpenStorage();
    const std::string before = ReadFileBytes(DatabaseFilePath());

    EXPECT_EQ(engine->ValidateDatabase(), 0);
    window->Pump();
    // Damage found by validation is not reported one by one.
    EXPECT_EQ(window->Count(WM_ENGINE_ERROR), 0u);
    EXPECT_EQ(window->Count(WM_ENGINE_OP_STARTED), 1u);
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);

    const std::string after = ReadFileBytes(DatabaseFilePath());
    for (size_t f = 0; f < planted.size(); ++f) {
        SCOPED_TRACE(planted[f]->what);
        const RawRecord now = RecordNow(f);
        const bool wasMarked = (records[f].flags & RF_CORRUPTED) != 0;
        EXPECT_EQ((now.flags & RF_CORRUPTED) != 0, !planted[f]->valid);
        // Only a changed mark writes the record.
        const size_t size = 64 + 2 * records[f].path.size();
        EXPECT_EQ(after.substr(1024 + offsets[f], size) == before.substr(1024 + offsets[f], size),
                  wasMarked != planted[f]->valid);
        EXPECT_EQ(now.flags & ~RF_CORRUPTED, records[f].flags & ~RF_CORRUPTED);
        EXPECT_EQ(ListCount(LIST_EXCEPTIONS, records[f].path), planted[f]->valid ? 0u : 1u);
    }
    EXPECT_EQ(RecordNow(freed).flags, records[freed].flags);
}

TEST_P(Validate, AbortStopsTheWalk)
{
    for (int i = 0; i < 3; ++i)
        AddFile(work + L"a" + std::to_wstring(i) + L".txt", {SampleContent(100, 60 + i)}, 0);
    records[2].checksum ^= 1;
    OpenStorage();
    engine->AbortCounter = 1;
    EXPECT_EQ(engine->ValidateDatabase(), 0);
    engine->AbortCounter = 0;
    EXPECT_EQ(RecordNow(2).flags & RF_CORRUPTED, 0);
    window->Pump();
    EXPECT_EQ(window->Count(WM_ENGINE_OP_FINISHED), 1u);
}

INSTANTIATE_LEVELS(Validate);

}  // namespace
