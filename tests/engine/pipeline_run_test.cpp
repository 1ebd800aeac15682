// OP_BACKUP_FILES over many files, as the Backup Wizard hands them over: names in another case
// or in their short form become records under the stored names, folder by folder; a version
// goes into a fresh slot also where its folders are missing or an interrupted backup left a
// file there; and the free space the run's own copies take counts towards FreeSpaceLimit.
#include <gtest/gtest.h>

#include "FileNameList.h"
#include "PathForms.h"
#include "TestSupport.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

class PipelineRun : public PipelineTest {
protected:
    // One list of these names, backed up as OP_BACKUP_FILES does (the engine deletes it).
    int Run(const std::vector<std::wstring>& names)
    {
        CFileNameList** lists = new CFileNameList*[1];
        lists[0] = new CFileNameList("run", 0, 0, 1024);
        for (const std::wstring& name : names)
            EXPECT_GE(lists[0]->Append(Narrow(name).c_str(), 1), 0);
        const int result = engine->BackupFileLists(lists, 1);
        Flush();
        return result;
    }
    size_t LiveRecords()
    {
        size_t live = 0;
        for (const FileRecord& r : ReadRecords(storage))
            live += (r.record.flags & RF_FREE) ? 0 : 1;
        return live;
    }
    // Each file stored, under its stored name, and no other record.
    void ExpectOneStoredRecordEach(const std::vector<std::wstring>& files)
    {
        for (const std::wstring& file : files) {
            const enginerig::RawRecord record = Live(file);
            EXPECT_TRUE(record.flags & RF_BACKED_UP) << Narrow(file);
            EXPECT_TRUE(SameBytes(Stored(file, record.slot), ReadFileBytes(file))) << Narrow(file);
        }
        EXPECT_EQ(LiveRecords(), files.size()) << "one record per file, under its stored name";
    }
};

TEST_F(PipelineRun, NamesAsReportedBecomeTheStoredNamesFolderByFolder)
{
    std::vector<std::wstring> files;
    for (const wchar_t* folder : {L"Project Alpha\\Source Files", L"Project Alpha\\Source Files\\Deep Inner",
                                  L"Project Alpha\\Notes", L"Project Beta"})
        for (int i = 0; i < 3; ++i)
            files.push_back(WriteOriginal(std::wstring(folder) + L"\\Item " + std::to_wstring(i) + L".txt",
                                          "content of " + std::to_string(files.size()), MinutesAgo(30)));
    const std::wstring shortAlpha = ShortPathOf(work + L"Project Alpha");
    ASSERT_FALSE(shortAlpha.empty());
    std::vector<std::wstring> names;
    for (size_t i = 0; i < files.size(); ++i) {
        std::wstring name = files[i];
        if (i % 3 == 0)
            name = LowerCased(name);
        else if (i % 3 == 1 && name.rfind(work + L"Project Alpha\\", 0) == 0)
            name = shortAlpha + name.substr(work.size() + wcslen(L"Project Alpha"));
        names.push_back(name);
    }
    // Back up to the first folder once more: a run goes back and forth.
    names.push_back(LowerCased(files[1]));
    Forget();

    EXPECT_EQ(Run(names), 0);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    ExpectOneStoredRecordEach(files);
    EXPECT_EQ(Live(files[1]).versions, 2u);
}

TEST_F(PipelineRun, NamesOfOneFolderInARowBecomeTheirStoredNames)
{
    std::vector<std::wstring> files;
    for (const wchar_t* name : {L"Alpha.txt", L"Beta File.txt", L"Gamma.TXT", L"A Rather Long Name.txt", L"Delta.txt",
                                L"Epsilon.txt"})
        files.push_back(WriteOriginal(std::wstring(L"Row Folder\\") + name,
                                      "content of " + Narrow(name), MinutesAgo(30)));
    const std::wstring elsewhere = WriteOriginal(L"Other Folder\\Zeta.txt", "another folder", MinutesAgo(30));
    const std::wstring shortForm = ShortPathOf(files[3]);
    ASSERT_NE(shortForm.find(L'~'), std::wstring::npos);
    const std::wstring folder = files[0].substr(0, files[0].rfind(L'\\') + 1);
    // As a folder's listing gives them, and in the other forms a name can come in.
    const std::vector<std::wstring> names = {
        files[0], files[1], folder + L"gamma.txt", shortForm, files[4], elsewhere, files[5], files[0],
    };
    Forget();

    EXPECT_EQ(Run(names), 0);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    files.push_back(elsewhere);
    ExpectOneStoredRecordEach(files);
    EXPECT_EQ(Live(files[0]).versions, 2u);
}

TEST_F(PipelineRun, FreshSlotsTakeTheVersionWhateverLiesThere)
{
    const std::wstring plain = WriteOriginal(L"Fresh\\plain.txt", "nothing in its way", MinutesAgo(30));
    const std::wstring leftover = WriteOriginal(L"Fresh\\leftover.txt", "the new version", MinutesAgo(30));
    const std::wstring deep = WriteOriginal(L"Fresh\\a\\b\\c\\deep.txt", "folders to be made", MinutesAgo(30));
    // An interrupted backup left a stored copy (read-only, as they are) where the first version goes.
    const std::wstring left = VersionFile(storage, leftover, 1);
    ASSERT_TRUE(CreateDirectoryW((storage + L"X1").c_str(), nullptr));
    for (size_t at = left.find(L'\\', storage.size() + 3); at != std::wstring::npos; at = left.find(L'\\', at + 1))
        CreateDirectoryW(left.substr(0, at).c_str(), nullptr);
    WriteFileBytes(left, "a stale copy of something else");
    ASSERT_TRUE(SetFileAttributesW(left.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    Forget();

    EXPECT_EQ(Run({plain, leftover, deep}), 0);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    for (const std::wstring& file : {plain, leftover, deep}) {
        const enginerig::RawRecord record = Live(file);
        ASSERT_EQ(record.slot, 1u) << Narrow(file);
        EXPECT_TRUE(SameBytes(Stored(file, 1), ReadFileBytes(file))) << Narrow(file);
        const std::wstring copy = VersionFile(storage, file, 1);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data));
        EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) << Narrow(copy);
        const uint64_t written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                 data.ftLastWriteTime.dwLowDateTime;
        EXPECT_EQ(written, LastWriteOf(file)) << Narrow(copy);
        EXPECT_EQ(record.lastBackup, LastWriteOf(file));
    }
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));
}

// The storage on the small drive, which really fills up.
class PipelineRunSmallDrive : public PipelineRun {
protected:
    void SetUp() override
    {
        if (!SmallDriveIsLimited())
            GTEST_SKIP() << "F: is not a small drive of its own in this session";
        PipelineRun::SetUp();
    }
    wchar_t StorageDrive() const override { return kSmallDrive; }
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = 0;
        return s;
    }
};

TEST_F(PipelineRunSmallDrive, TheRunsOwnCopiesReachFreeSpaceLimit)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(WriteOriginal(L"part" + std::to_wstring(i) + L".bin", MixedContent(1000 * 1024, 80 + i),
                                      MinutesAgo(30)));
    engine->Settings.FreeSpaceLimitKB = static_cast<int32_t>(engine->GetFreeSpaceKB(1)) - 1500;
    Forget();

    EXPECT_EQ(Run(paths), 1);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL), 1u);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE), 1u);
    EXPECT_TRUE(Live(paths[0]).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(paths[1]).flags & RF_BACKED_UP) << "the second copy reaches the limit";
    enginerig::RawRecord record;
    EXPECT_FALSE(LiveRecord(storage, paths[2], &record)) << "the run ends before the third";
    EXPECT_FALSE(LiveRecord(storage, paths[3], &record));
}

TEST_F(PipelineRunSmallDrive, AFileTheRunLeftNoRoomForIsDeferred)
{
    // Each file fits the empty drive; after two of them the third does not.
    ULARGE_INTEGER available{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"F:\\", &available, &total, &free));
    const size_t size = static_cast<size_t>(available.QuadPart / 5 * 2);
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(WriteOriginal(L"big" + std::to_wstring(i) + L".bin", MixedContent(size, 90 + i),
                                      MinutesAgo(30)));
    Forget();

    EXPECT_EQ(Run(paths), 1);
    EXPECT_EQ(Count(WM_ENGINE_STORAGE_FULL, STORAGE_FULL_FREE_SPACE), 1u);
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u) << "the check before the copy finds it, not a failed write";
    EXPECT_TRUE(Live(paths[0]).flags & RF_BACKED_UP);
    EXPECT_TRUE(Live(paths[1]).flags & RF_BACKED_UP);
    enginerig::RawRecord record;
    EXPECT_FALSE(LiveRecord(storage, paths[2], &record)) << "never stored: it leaves the database again";
    EXPECT_FALSE(FileExists(storage + L"Backup.tmp"));
}

}  // namespace
