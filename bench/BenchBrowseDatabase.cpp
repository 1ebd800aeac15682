// The generated databases of the browse and tree benchmarks, and their yardstick.
#include "BenchBrowseDatabase.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "BenchSupport.h"

namespace benchsupport {

std::vector<BYTE> RecordImage(const std::wstring& path, uint32_t n, bool folder)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    auto* r = reinterpret_cast<BackupRecord*>(image.data());
    r->identifier = Identifier(path);
    const uint64_t time = 0x01D9000000000000ull + n;
    r->lastBackup.dwLowDateTime = static_cast<DWORD>(time);
    r->lastBackup.dwHighDateTime = static_cast<DWORD>(time >> 32);
    r->versionStart = r->lastBackup;
    r->versionCount = 1 + n % 5;
    r->sizeKB = 1 + n % 300;
    r->flags = folder ? RF_DIRECTORY | RF_BACKED_UP : RF_BACKED_UP;
    r->attributes = 0x21;
    r->format = RECORD_FORMAT;
    r->length = static_cast<uint16_t>(path.size());
    wmemcpy(r->path, path.c_str(), path.size() + 1);
    return image;
}

size_t WriteGeneratedDatabase(const std::wstring& folder, uint32_t count,
                              const std::function<std::wstring(uint32_t)>& pathOf)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"Database.dat";
    std::string bytes(1024, '\0');
    memcpy(&bytes[0], DATABASE_HEADER_TEXT, 64);
    for (uint32_t n = 0; n < count; ++n) {
        std::vector<BYTE> image = RecordImage(pathOf(n), n, false);
        bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    if (!WriteAll(file, bytes)) {
        printf("cannot write %ls\n", file.c_str());
        return 0;
    }
    return bytes.size();
}

void OpenOn(CBackupEngine& engine, const std::wstring& folder, HWND window)
{
    engine.NotifyWindow = window;
    engine.SetStorageLocation(Narrow(folder).c_str());
    engine.DatabaseFile = CreateFileW((folder + L"Database.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

size_t ListLength(const CBackupEngine& engine, int list)
{
    size_t count = 0;
    for (const ListNode* node = engine.ListHead[list]; node; node = node->next)
        ++count;
    return count;
}

Yardstick MeasureLoadIndex(CBackupEngine& engine, size_t bytes)
{
    engine.LoadIndex(1);
    DrainMessages();
    std::vector<double> loads, processor;
    for (int run = 0; run < kRuns; ++run) {
        engine.DropIndex();
        engine.FilesStored = 0;
        const double cpu = ProcessCpuSeconds();
        const double start = Now();
        engine.LoadIndex(1);
        loads.push_back(Now() - start);
        processor.push_back(ProcessCpuSeconds() - cpu);
        DrainMessages();
    }
    Yardstick yardstick{Median(loads), Median(processor)};
    printf("LoadIndex: %lu records, %.1f MB, %.3f s (median of %d), %.3f s processor time\n",
           static_cast<unsigned long>(engine.FilesStored), bytes / 1048576.0, yardstick.seconds, kRuns,
           yardstick.processor);
    return yardstick;
}

}  // namespace benchsupport
