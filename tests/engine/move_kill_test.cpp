// A move of a backup, a merge onto another, and a re-store in the other form, each ended by a
// test build of the engine just before its n-th file operation, for every n: the database still
// loads, no version is lost or left partial (each is whole under its old or its new path, in
// the one form or the other), and validation flags exactly the records a reader of the test's
// own finds inconsistent. A re-store run again afterwards finishes the conversion.
#include "EngineRig.h"
#include "StoredCopyForm.h"

#include <algorithm>
#include <set>

using namespace enginerig;
using namespace testsupport;

namespace {


class MoveKillTest : public RestoreTest {
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        work = FreshFolder(kWorkDrive);
    }
    // A fresh storage of two records (a source and a target) at the level, written by the
    // test's writer; the test's engine lets go of it.
    void Build(int level, bool withTarget)
    {
        ForgetStorage(true);
        for (const wchar_t* name : {L"Convert.tmp", L"Backup.tmp"})
            DeleteFileW((storage + name).c_str());
        UseSettings(5, level);
        std::vector<std::string> source, target;
        for (uint32_t k = 0; k < 3; ++k)
            source.push_back(SampleContent(3000 + 2000 * k, 10 + k));
        for (uint32_t k = 0; k < 3; ++k)
            target.push_back(SampleContent(2500 + 1700 * k, 20 + k));
        AddFile(work + L"r.doc", source, 1);
        if (withTarget)
            AddFile(work + L"t.doc", target, 3);
        else
            AddFile(work + L"other.doc", target, 3);
        OpenStorage();
        ForgetStorage(false);
    }
    DWORD Kill(long n, const std::wstring& what)
    {
        const ProcessResult r = RunProgram(FixturePath(L"fixture_storekill.exe"),
                                           L"\"" + storage.substr(0, storage.size() - 1) + L"\" " + std::to_wstring(n) + L" 5 " +
                                               std::to_wstring(compression) + L" " + what);
        EXPECT_TRUE(r.finished);
        return r.exitCode;
    }
    // Every file under the two paths' slots, each read either way: none partial.
    std::vector<std::string> StoredContents(const std::vector<std::wstring>& paths)
    {
        std::vector<std::string> found;
        for (const std::wstring& path : paths) {
            for (uint32_t slot = 0; slot < 5; ++slot) {
                const std::wstring file = VersionFile(path, slot);
                if (!FileExists(file))
                    continue;
                bool compressed = false, damaged = false;
                const std::string content = StoredCopyContent(ReadFileBytes(file), &compressed, &damaged);
                EXPECT_FALSE(damaged) << Narrow(file);
                found.push_back(content);
            }
        }
        return found;
    }
    // The test's own consistency rule for a live record, in the form the storage is read in:
    // every version there (a compressed form has its trailer), the latest with the record's
    // checksum and time, and the sizes summing to the record's.
    bool Consistent(const RawRecord& r, int level)
    {
        uint64_t sumKB = 0;
        for (uint32_t k = 0; k < r.versions; ++k) {
            const std::wstring file = VersionFile(r.path, (r.slot + 5 - k) % 5);
            if (!FileExists(file))
                return false;
            const std::string stored = ReadFileBytes(file);
            sumKB += (stored.size() + 512) / 1024;
            bool compressed = false, damaged = false;
            std::string content = StoredCopyContent(stored, &compressed, &damaged);
            if (damaged || (level != 0 && !compressed))
                return false;
            if (level == 0)
                content = stored;
            if (k == 0) {
                const uint64_t time = LastWriteOf(file);
                const uint64_t apart = time > r.lastBackup ? time - r.lastBackup : r.lastBackup - time;
                if (Adler(content) != r.checksum || ((r.flags & RF_BACKED_UP) && apart > 2 * kSecond))
                    return false;
            }
        }
        return sumKB == r.sizeKB;
    }
    // Loads the database into the test's engine, validates, and compares the flagged records
    // with the test's rule.
    void CheckValidation(int level)
    {
        UseSettings(5, level);
        ASSERT_TRUE(OpenAsWorker());
        ASSERT_EQ(engine->LoadIndex(1), 0);
        const std::string before = ReadFileBytes(DatabaseFilePath());
        std::set<std::wstring> expected;
        for (size_t at = 1024; at < before.size();) {
            RawRecord r;
            size_t size = 0;
            ASSERT_TRUE(ParseRecord(before, at, &r, &size));
            at += size;
            if (!(r.flags & RF_FREE) && !Consistent(r, level))
                expected.insert(r.path);
        }
        ASSERT_EQ(engine->ValidateDatabase(), 0);
        window->Pump();
        const std::string after = ReadFileBytes(DatabaseFilePath());
        std::set<std::wstring> flagged;
        for (size_t at = 1024; at < after.size();) {
            RawRecord r;
            size_t size = 0;
            ASSERT_TRUE(ParseRecord(after, at, &r, &size));
            at += size;
            if (!(r.flags & RF_FREE) && (r.flags & RF_CORRUPTED))
                flagged.insert(r.path);
        }
        EXPECT_EQ(flagged, expected);
        ForgetStorage(false);
    }
    std::wstring work;
};

TEST_F(MoveKillTest, AMoveAndAMergeEndedAtEachStepLoseNothing)
{
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge" : "move");
        long n = 0;
        for (;; ++n) {
            SCOPED_TRACE(n);
            Build(6, merge);
            const std::wstring from = records[0].path;
            const std::wstring to = merge ? records[1].path : work + L"moved\\n.doc";
            // A merge keeps the five newest of the six: the source was written first, so its
            // oldest version is the one that goes.
            std::vector<std::string> needed = contents[0];
            if (merge) {
                needed = contents[1];
                needed.insert(needed.end(), contents[0].begin(), contents[0].end() - 1);
            }
            const DWORD code = Kill(n, L"move \"" + from + L"\" \"" + to + L"\"");
            ASSERT_TRUE(code == 7 || code == 0) << code;
            std::vector<std::string> found = StoredContents({from, to});
            for (const std::string& content : needed)
                EXPECT_NE(std::find(found.begin(), found.end(), content), found.end()) << "a version was lost";
            CheckValidation(6);
            if (code == 0)
                break;
        }
        EXPECT_GE(n, 3) << "the work has several file operations";
    }
}

TEST_F(MoveKillTest, AReStoreEndedAtEachStepLosesNothingAndFinishesWhenRunAgain)
{
    long n = 0;
    for (;; ++n) {
        SCOPED_TRACE(n);
        Build(0, false);
        const DWORD code = Kill(n, L"restore 6");
        ASSERT_TRUE(code == 7 || code == 0) << code;
        for (size_t f = 0; f < records.size(); ++f) {
            for (uint32_t k = 0; k < records[f].versions; ++k) {
                bool compressed = false, damaged = false;
                const std::string content = StoredCopyContent(
                    ReadFileBytes(VersionFile(records[f].path, (records[f].slot + 5 - k) % 5)), &compressed, &damaged);
                EXPECT_FALSE(damaged);
                EXPECT_TRUE(content == contents[f][k]) << "file " << f << " version " << k;
            }
        }
        // Until the change has finished, the storage is read in its old form.
        CheckValidation(code == 0 ? 6 : 0);
        if (code == 0)
            break;
        // Run again to its end, the conversion leaves every version in the new form.
        ASSERT_EQ(Kill(1000000, L"restore 6"), 0u);
        for (size_t f = 0; f < records.size(); ++f) {
            for (uint32_t k = 0; k < records[f].versions; ++k) {
                bool compressed = false, damaged = false;
                const std::string content = StoredCopyContent(
                    ReadFileBytes(VersionFile(records[f].path, (records[f].slot + 5 - k) % 5)), &compressed, &damaged);
                EXPECT_TRUE(compressed && content == contents[f][k]) << "file " << f << " version " << k;
            }
        }
    }
    EXPECT_GE(n, 6);
}

}  // namespace
