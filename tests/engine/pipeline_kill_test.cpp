// An engine process killed in the middle of a backup batch (storing new versions, or replacing
// the current ones in their slots): the next start loads the database, every file's latest
// stored version is a complete version of it (the old or the new one), and the files whose
// change was not yet stored are backed up again.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "EngineRigPipelineHost.h"
#include "EngineRig.h"

using namespace testsupport;
using namespace enginerig;

namespace {

constexpr int kFiles = 6;

// The round whose content this is, or -1 when it is no complete content of the file.
int RoundOf(int file, const std::string& content, int lastRound)
{
    // Every round of a file has a size of its own.
    for (int round = 1; round <= lastRound; ++round) {
        if (PipelineHostContentSize(file, round) != content.size())
            continue;
        return PipelineHostContent(file, round) == content ? round : -1;
    }
    return -1;
}

TEST(PipelineKill, KilledDuringABatchLeavesCompleteVersionsAndStoresTheRestLater)
{
    const std::wstring storage = FreshFolder(kStorageDrive) + L"Store\\";
    ASSERT_TRUE(CreateDirectoryW(storage.c_str(), nullptr));
    WriteEmptyDatabase(storage);
    const std::wstring work = FreshFolder(kWorkDrive);
    enginerig::EngineTestWindow window;

    int firstRound = 1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        // New versions, or the current version replaced in its slot.
        const int timeWindow = attempt % 2 ? 1440 : 0;
        const std::wstring eventName = L"TessaromPipelineHost." + std::to_wstring(GetCurrentProcessId()) +
                                       L"." + std::to_wstring(attempt);
        HANDLE batchBegins = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        ASSERT_NE(batchBegins, nullptr);
        // Folders without their final backslash: before a quote it would escape it.
        std::wstring command = L"\"" + FixturePath(L"pipeline_host.exe") + L"\" \"" +
                               storage.substr(0, storage.size() - 1) + L"\" \"" +
                               work.substr(0, work.size() - 1) + L"\" " + std::to_wstring(kFiles) + L" " + std::to_wstring(firstRound) +
                               L" " + eventName + L" " + std::to_wstring(timeWindow);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process));
        const HANDLE waits[2] = {batchBegins, process.hProcess};
        if (WaitForMultipleObjects(2, waits, FALSE, 120000) != WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            TerminateProcess(process.hProcess, 9);
            FAIL() << "the host's batch did not begin; its exit code " << code;
        }
        // Somewhere inside the batch: its copies, moves and record writes.
        Sleep(40 + 110 * attempt);
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        CloseHandle(batchBegins);
        const int lastRound = firstRound + 40;

        CBackupEngine engine;
        RigSettings settings;
        settings.compression = 6;
        settings.maxVersions = 3;
        window.ClearMessages();
        ASSERT_TRUE(PrepareEngine(engine, storage, settings, window.Handle()));
        ASSERT_EQ(engine.LoadIndex(1), 0);
        EXPECT_FALSE(engine.CorruptionPending());
        EXPECT_EQ(engine.Counters().filesStored, kFiles);

        std::vector<int> pending;
        for (int file = 0; file < kFiles; ++file) {
            const std::wstring path = PipelineHostFile(work, file);
            enginerig::RawRecord record;
            ASSERT_TRUE(LiveRecord(storage, path, &record)) << file;
            if (!(record.flags & RF_BACKED_UP))
                pending.push_back(file);
            for (uint32_t k = 0; k < record.versions; ++k) {
                const uint32_t slot = (record.slot + 3 - k) % 3;
                std::string content;
                ASSERT_TRUE(StoredContent(VersionFile(storage, path, slot), true, &content))
                    << "file " << file << " version " << k << " is a complete stream";
                EXPECT_GT(RoundOf(file, content, lastRound), 0) << "file " << file << " version " << k;
                if (k == 0) {
                    EXPECT_EQ(Adler(content), record.checksum) << "file " << file;
                }
            }
        }

        // The waiting changes are backed up now, from the originals as they are.
        ASSERT_EQ(engine.BackupPending(1), 0);
        for (int file : pending) {
            const std::wstring path = PipelineHostFile(work, file);
            enginerig::RawRecord record;
            ASSERT_TRUE(LiveRecord(storage, path, &record));
            EXPECT_TRUE(record.flags & RF_BACKED_UP) << file;
            std::string content;
            ASSERT_TRUE(StoredContent(VersionFile(storage, path, record.slot), true, &content));
            EXPECT_TRUE(SameBytes(content, ReadFileBytes(path))) << file;
        }
        firstRound = lastRound + 1;
    }
}

}  // namespace
