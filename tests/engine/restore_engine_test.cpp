// The storage operations as the user interface starts them: requests to a started engine, run
// by its worker, announced to a window on another thread.
#include "EngineRig.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class StorageRequests : public enginerig::StartedEngineTest {
protected:
    // Writes a storage of two files (compression 6, 3 slots) before the engine starts.
    void SetUp() override
    {
        enginerig::StartedEngineTest::SetUp();
        originals = workFolder;
        versions = {SampleContent(200000, 80), SampleContent(3000, 81)};
        std::string database = enginerig::HeaderBytes();
        uint64_t clock = kBaseTime;
        for (int i = 0; i < 2; ++i) {
            enginerig::RawRecord r;
            r.path = originals + L"file" + std::to_wstring(i) + L".txt";
            r.identifier = enginerig::Identifier(r.path);
            r.slot = 1;
            r.versions = 2;
            r.flags = RF_BACKED_UP;
            r.attributes = 0x21;
            for (uint32_t k = 2; k-- > 0;) {
                clock += 10 * kSecond;
                const std::wstring file = StoredPath(r.path, (1 + 3 - k) % 3);
                for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
                    CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
                const std::string stored = StoredForm(versions[k], 6);
                WriteFileBytes(file, stored);
                SetLastWrite(file, clock);
                SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
                r.sizeKB += static_cast<uint32_t>((stored.size() + 512) / 1024);
            }
            r.lastBackup = clock;
            r.versionStart = clock;
            r.checksum = Adler(versions[0]);
            database += enginerig::RecordBytes(r);
            paths.push_back(r.path);
            WriteOriginal(r.path, versions[0], clock);
        }
        WriteFileBytes(storageFolder + L"Database.dat", database);
        enginerig::EngineIni ini;
        ini.general = "MaxVersions=3\nCompression=6\n";
        WriteConfig(ini);
        StartAndRead();
    }
    std::wstring StoredPath(const std::wstring& path, uint32_t slot) const
    {
        return storageFolder + L"X" + std::to_wstring(slot) + L"\\" + path.substr(0, 1) + path.substr(2);
    }
    static void WriteOriginal(const std::wstring& path, const std::string& content, uint64_t time)
    {
        WriteFileBytes(path, content);
        SetLastWrite(path, time);
    }
    // Runs a request to its end.
    bool Run(const std::function<int()>& request, int op)
    {
        window->ClearMessages();
        if (request() != 0)
            return false;
        return window->WaitForMessage(WM_ENGINE_OP_FINISHED, static_cast<WPARAM>(op));
    }
    uint16_t Flags(const std::wstring& path)
    {
        const std::string bytes = ReadFileBytes(storageFolder + L"Database.dat");
        for (size_t at = 1024; at < bytes.size();) {
            enginerig::RawRecord r;
            size_t size = 0;
            if (!enginerig::ParseRecord(bytes, at, &r, &size))
                break;
            if (r.path == path)
                return r.flags;
            at += size;
        }
        return 0xFFFF;
    }
    std::wstring originals;
    std::vector<std::string> versions;
    std::vector<std::wstring> paths;
};

TEST_F(StorageRequests, EveryOperationRunsOnTheWorker)
{
    // Restore version 1 of everything into another folder; the missing copies are asked about.
    const std::wstring target = FreshFolder(kTargetDrive);
    window->SetAnswer(Q_ORIGINAL_MISSING, 0);
    ASSERT_TRUE(Run([&] { return engine->RequestRestore(nullptr, 1, 0, target.c_str()); }, OP_RESTORE));
    for (const std::wstring& path : paths)
        EXPECT_SAME_BYTES(ReadFileBytes(target + L"W" + path.substr(2)), versions[1]);

    // Compare: one original changed, one gone.
    WriteOriginal(paths[0], "changed", kBaseTime);
    DeleteFileW(paths[1].c_str());
    ASSERT_TRUE(Run([&] { return engine->RequestCompare(nullptr, 1); }, OP_COMPARE));
    EXPECT_EQ(Flags(paths[0]), RF_BACKED_UP | RF_NOT_MATCHING);
    EXPECT_EQ(Flags(paths[1]), RF_BACKED_UP | RF_ORIGINAL_DELETED);

    // Validate: a damaged latest copy of the first file.
    const std::wstring latest = StoredPath(paths[0], 1);
    SetFileAttributesW(latest.c_str(), FILE_ATTRIBUTE_NORMAL);
    const uint64_t time = LastWriteOf(latest);
    std::string bytes = ReadFileBytes(latest);
    bytes[bytes.size() / 2] ^= 1;
    WriteFileBytes(latest, bytes);
    SetLastWrite(latest, time);
    SetFileAttributesW(latest.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(Run([&] { return engine->RequestValidate(); }, OP_VALIDATE));
    EXPECT_EQ(Flags(paths[0]) & RF_CORRUPTED, RF_CORRUPTED);
    EXPECT_EQ(Flags(paths[1]) & RF_CORRUPTED, 0);

    // Old versions of all files go, except those of the damaged record.
    ASSERT_TRUE(Run([&] { return engine->RequestDeleteOldVersions(nullptr); }, OP_DELETE_OLD_VERSIONS));
    EXPECT_TRUE(FileExists(StoredPath(paths[0], 0)));
    EXPECT_FALSE(FileExists(StoredPath(paths[1], 0)));
    EXPECT_TRUE(FileExists(StoredPath(paths[1], 1)));

    // "If original deleted": only the second file goes.
    ASSERT_TRUE(Run([&] { return engine->RequestDelete(nullptr, 1); }, OP_DELETE));
    EXPECT_EQ(Flags(paths[1]) & RF_FREE, RF_FREE);
    EXPECT_EQ(Flags(paths[0]) & RF_FREE, 0);
    EXPECT_FALSE(FileExists(StoredPath(paths[1], 1)));
    EXPECT_EQ(engine->Counters().filesStored, 1);
}

}  // namespace
