// The copy into the storage: every level gives a stored copy that inflates to the original, also
// for data that does not compress (more output than input); a source that shrinks or grows while
// it is copied fails that copy, with or without the driver's checks, and leaves no target.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ActivityTimes.h"
#include "EngineRig.h"
#include "EngineRigRestore.h"
#include "copy/CopyStream.h"
#include "copy/HandleCloser.h"

using namespace testsupport;
using namespace enginerig;

namespace {

std::string Noise(size_t bytes, uint32_t seed)
{
    std::string out(bytes, '\0');
    uint32_t x = seed;
    for (char& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

struct LevelCase {
    const char* name;
    int32_t level;
};

class PipelineCopyLevels : public PipelineTest, public ::testing::WithParamInterface<LevelCase> {
protected:
    RigSettings Settings() const override
    {
        RigSettings s;
        s.compression = GetParam().level;
        return s;
    }
};

TEST_P(PipelineCopyLevels, StoredCopyInflatesToTheOriginal)
{
    // Noise grows under deflate; the text part shrinks; an odd size ends in a short chunk.
    const std::string noise = Noise(3 * 0x20000 + 12345, 17);
    const std::string mixed = MixedContent(2 * 0x20000 + 777, 18);
    const std::wstring a = WriteOriginal(L"noise.bin", noise, MinutesAgo(30));
    const std::wstring b = WriteOriginal(L"mixed.bin", mixed, MinutesAgo(30));
    ReportAndMerge({a, b});
    ASSERT_EQ(engine->BackupPending(1), 0);
    EXPECT_TRUE(SameBytes(Stored(a, 1), noise));
    EXPECT_TRUE(SameBytes(Stored(b, 1), mixed));
    EXPECT_EQ(Live(a).checksum, Adler(noise));
    EXPECT_EQ(Live(b).checksum, Adler(mixed));
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, PipelineCopyLevels,
                         ::testing::Values(LevelCase{"Verbatim", 0}, LevelCase{"Fastest", 1},
                                           LevelCase{"Default", 6}, LevelCase{"Best", 9},
                                           LevelCase{"NegativeMeansDefault", -3}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

// Changes the source once, right after the copy has read its first chunk, from within the copy
// (its chunk hook): the change always lands in the middle of the copy, with chunks still to come.
class SourceChanger {
public:
    SourceChanger(CBackupEngine& engine, const std::wstring& source, bool shrink)
        : m_source(source), m_shrink(shrink), m_hook(engine, &SourceChanger::OnChunk, this)
    {
    }
    bool Changed() const { return m_changed; }
    // Chunks the copy went on with after the change.
    int ChunksAfter() const { return m_chunksAfter; }

private:
    static void OnChunk(void* context, uint64_t /*bytesRead*/)
    {
        auto* self = static_cast<SourceChanger*>(context);
        if (self->m_changed)
            ++self->m_chunksAfter;
        else
            self->Change();
    }
    void Change()
    {
        HANDLE file = CreateFileW(m_source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER at{};
        at.QuadPart = m_shrink ? 4096 : 0;
        SetFilePointerEx(file, at, nullptr, m_shrink ? FILE_BEGIN : FILE_END);
        if (m_shrink) {
            EXPECT_TRUE(SetEndOfFile(file));
        } else {
            const std::string more(1 << 20, 'g');
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(file, more.data(), static_cast<DWORD>(more.size()), &written, nullptr));
        }
        CloseHandle(file);
        m_changed = true;
    }

    const std::wstring m_source;
    const bool m_shrink;
    bool m_changed = false;
    int m_chunksAfter = 0;
    CopyChunkHookScope m_hook;  // last: set once the rest is ready
};

struct ChangeCase {
    const char* name;
    bool shrink;
    int skipDriverChecks;
};

class PipelineCopyChange : public PipelineTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PipelineCopyChange, SourceChangedDuringTheCopyFailsIt)
{
    const ChangeCase& c = GetParam();
    // Chunks remain after the first one, and the last one is short: a source that grew is read
    // beyond its size there.
    const std::wstring source = WriteOriginal(L"moving.bin", Noise(6 * 0x20000 + 12345, 5), MinutesAgo(30));
    const std::wstring target = storage + L"copy.tmp";
    FILETIME lastWrite{};
    DWORD storedKB = 77;
    int result = 0;
    {
        SourceChanger changer(*engine, source, c.shrink);
        if (!c.skipDriverChecks) {
            ASSERT_EQ(engine->Driver.BeginCopy(source.c_str()), DRIVER_OK);
        }
        result = engine->CopyToStorage(source.c_str(), target.c_str(), &lastWrite, 0x21, &storedKB,
                                       c.skipDriverChecks);
        if (!c.skipDriverChecks)
            engine->Driver.EndCopy();
        ASSERT_TRUE(changer.Changed()) << "the source was not changed during the copy";
        if (!c.skipDriverChecks) {
            EXPECT_EQ(changer.ChunksAfter(), 0) << "the driver's check after the chunk ends the copy";
        }
    }
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(FileExists(target)) << "a failed copy leaves no target";
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u) << "a changed source is no read error";
}

INSTANTIATE_TEST_SUITE_P(Changes, PipelineCopyChange,
                         ::testing::Values(ChangeCase{"ShrinksWithoutDriverChecks", true, 1},
                                           ChangeCase{"ShrinksWithDriverChecks", true, 0},
                                           ChangeCase{"GrowsWithoutDriverChecks", false, 1},
                                           ChangeCase{"GrowsWithDriverChecks", false, 0}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST_F(PipelineTest, ChangedDuringTheBackupIsDeferredNotStored)
{
    const std::wstring path = WriteOriginal(L"moving.bin", Noise(6 * 0x20000 + 12345, 6), MinutesAgo(30));
    ReportAndMerge({path});
    {
        SourceChanger changer(*engine, path, true);
        ASSERT_EQ(engine->BackupPending(1), 0);
        ASSERT_TRUE(changer.Changed());
    }
    const enginerig::RawRecord record = Live(path);
    EXPECT_EQ(record.flags & (RF_DEFERRED | RF_BACKED_UP), RF_DEFERRED);
    EXPECT_EQ(record.versions, 0u);
    EXPECT_FALSE(FileExists(VersionFile(storage, path, 1)));
    // The next batch stores what the file is now.
    ASSERT_EQ(engine->BackupPending(1), 0);
    EXPECT_TRUE(SameBytes(Stored(path, 1), ReadFileBytes(path)));
}

}  // namespace

namespace {

// Removes a version folder from within the copy of the run's second file (its chunk hook).
class FolderRemover {
public:
    FolderRemover(CBackupEngine& engine, const std::wstring& version)
        : m_version(version), m_hook(engine, &FolderRemover::OnChunk, this)
    {
    }
    bool Removed() const { return m_removed; }

private:
    static void OnChunk(void* context, uint64_t /*bytesRead*/)
    {
        auto* self = static_cast<FolderRemover*>(context);
        if (++self->m_chunks != 2)
            return;
        SetFileAttributesW(self->m_version.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(self->m_version.c_str());
        self->m_removed =
            RemoveDirectoryW(self->m_version.substr(0, self->m_version.rfind(L'\\')).c_str()) != 0;
    }
    std::wstring m_version;
    int m_chunks = 0;
    bool m_removed = false;
    CopyChunkHookScope m_hook;  // last: set once the rest is ready
};

}  // namespace

// The files of a run mostly share their version folder, which is then not looked at again for
// each of them; one removed during the run is made again and the next version still goes in.
TEST_F(PipelineTest, VersionFolderRemovedDuringTheRunIsMadeAgain)
{
    const std::string first = MixedContent(5000, 31), second = MixedContent(7000, 32);
    const std::wstring a = WriteOriginal(L"a.txt", first, MinutesAgo(30));
    const std::wstring b = WriteOriginal(L"b.txt", second, MinutesAgo(30));
    ReportAndMerge({a, b});
    const WCHAR* slot = engine->StoragePath(a.c_str(), 1, StoragePathBuffer::Engine);
    ASSERT_NE(slot, nullptr);
    FolderRemover remover(*engine, slot);
    ASSERT_EQ(engine->BackupPending(1), 0);
    ASSERT_TRUE(remover.Removed());
    EXPECT_TRUE(SameBytes(Stored(b, 1), second));
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
    EXPECT_NE(Live(b).flags & RF_BACKED_UP, 0);
}

// A finished copy kept open for its move: complete, with its times and attributes set through
// the handle while it is still open, renamed into its slot by that handle, and never over a file
// already lying there (the move by path then clears that one away).
TEST_F(PipelineTest, FinishedCopyIsStampedWhileOpenAndMovesByItsHandle)
{
    const std::string content = MixedContent(70000, 41);
    const uint64_t changed = MinutesAgo(30);
    const std::wstring source = WriteOriginal(L"kept.txt", content, changed);
    const std::wstring temporary = storage + L"kept.tmp";
    const uint8_t attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    FILETIME lastWrite{};
    DWORD storedKB = 0;
    OwnedFile finished;
    ASSERT_EQ(engine->Driver.BeginCopy(source.c_str()), DRIVER_OK);
    ASSERT_EQ(engine->CopyToStorageKeptOpen(source.c_str(), temporary.c_str(), &lastWrite, attributes, &storedKB,
                                            false, &finished),
              0);
    EXPECT_EQ(engine->Driver.EndCopy(), DRIVER_OK);
    ASSERT_TRUE(finished.Valid()) << "the complete copy stays open for its move";

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(temporary.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(attributes)) << "set while the copy is open";
    for (const FILETIME& time : {data.ftCreationTime, data.ftLastAccessTime, data.ftLastWriteTime}) {
        EXPECT_EQ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime, changed);
    }
    const uint64_t bytes = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    EXPECT_EQ(storedKB, SizeInKB(bytes));
    EXPECT_FALSE(DeleteFileW(temporary.c_str())) << "the open copy cannot be taken away meanwhile";

    WCHAR* slot = engine->StoragePath(source.c_str(), 1, StoragePathBuffer::Engine);
    ASSERT_NE(slot, nullptr);
    const std::wstring slotPath = slot;
    engine->CreatePathFolders(slot);
    // Something already in the slot is never replaced by the handle's rename.
    const std::string left = "left by an interrupted backup";
    WriteFileBytes(slotPath, left);
    EXPECT_FALSE(RenameOpenCopy(finished, slotPath.c_str()));
    EXPECT_TRUE(FileExists(temporary));
    ASSERT_TRUE(DeleteFileW(slotPath.c_str()));

    ASSERT_TRUE(RenameOpenCopy(finished, slotPath.c_str()));
    finished.Reset();
    EXPECT_FALSE(FileExists(temporary));
    EXPECT_TRUE(SameBytes(Stored(source, 1), content));
    ASSERT_TRUE(GetFileAttributesExW(slotPath.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(attributes));
    EXPECT_EQ(LastWriteOf(slotPath), changed);
    Flush();
    EXPECT_EQ(Count(WM_ENGINE_ERROR), 0u);
}

// A copy that fails leaves nothing open and no target behind.
TEST_F(PipelineTest, FailedCopyLeavesNothingOpen)
{
    const std::wstring missing = work + L"never-written.txt";
    const std::wstring temporary = storage + L"kept.tmp";
    FILETIME lastWrite{};
    DWORD storedKB = 0;
    OwnedFile finished;
    EXPECT_EQ(engine->CopyToStorageKeptOpen(missing.c_str(), temporary.c_str(), &lastWrite, 0x21, &storedKB, true,
                                            &finished),
              1);
    EXPECT_FALSE(finished.Valid());
    EXPECT_FALSE(FileExists(temporary));
}

namespace {

// Opens a file for no one else: it succeeds only when no handle of it is open.
bool OpensExclusively(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::vector<std::wstring> OpenFiles(const std::wstring& folder, int count, std::vector<HANDLE>* handles)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(folder + L"f" + std::to_wstring(i) + L".txt");
        WriteFileBytes(paths.back(), "x");
        handles->push_back(CreateFileW(paths.back().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_NE(handles->back(), INVALID_HANDLE_VALUE);
    }
    return paths;
}

}  // namespace

// Handles given to the closer are all closed once Drain returns (more of them than its queue
// holds), and those still queued when it goes are closed by then too.
TEST(HandleCloser, EveryHandleGivenIsClosedByDrainAndByItsEnd)
{
    const std::wstring folder = FreshFolder(L'W', L"HandleCloser");
    std::vector<HANDLE> handles;
    const std::vector<std::wstring> paths = OpenFiles(folder, 300, &handles);
    {
        HandleCloser closer;
        for (int i = 0; i < 250; ++i)
            closer.Close(handles[i]);
        closer.Drain();
        EXPECT_EQ(closer.Pending(), 0u);
        // The last given first: they are the ones still queued without the wait.
        for (int i = 249; i >= 0; --i)
            EXPECT_TRUE(OpensExclusively(paths[i])) << Narrow(paths[i]);
        EXPECT_FALSE(OpensExclusively(paths[250])) << "a handle not given stays open";
        for (int i = 250; i < 300; ++i)
            closer.Close(handles[i]);
    }
    for (int i = 299; i >= 250; --i)
        EXPECT_TRUE(OpensExclusively(paths[i])) << Narrow(paths[i]);
}

// A batch and an OP_BACKUP_FILES-like run end with no file of theirs open: the originals and
// their stored copies can at once be opened by anyone.
TEST_F(PipelineTest, BatchLeavesNoFileOpen)
{
    std::vector<std::wstring> originals;
    for (int i = 0; i < 20; ++i)
        originals.push_back(WriteOriginal(L"open" + std::to_wstring(i) + L".txt", MixedContent(3000 + i, 50 + i),
                                          MinutesAgo(30)));
    ReportAndMerge(originals);
    ASSERT_EQ(engine->BackupPending(1), 0);
    // The last stored first: its files are the last given to be closed.
    for (auto original = originals.rbegin(); original != originals.rend(); ++original) {
        EXPECT_TRUE(OpensExclusively(VersionFile(storage, *original, 1))) << Narrow(*original);
        EXPECT_TRUE(OpensExclusively(*original)) << Narrow(*original);
        EXPECT_NE(Live(*original).flags & RF_BACKED_UP, 0);
    }
}
