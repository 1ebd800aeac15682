// Figures of the storage-parameter change and of moving backups, part of the backup benchmark's
// run and on its corpus:
//   convert      Compression 0 to 6 over a storage of the small files and of the big file (one
//                version each, stored verbatim): MB/s of the originals, against the reference
//                program compressing the same originals; target ratio at least 0.7
//   move         a location move of FILES files of FILE_KB each (three slots) to another drive
//                letter, against a mover of our own that moves the same files in the same run
//                (target at most 1.5x); a folder move of 10,000 records with 3 versions each
//                against the same mover renaming those 30,000 files (target at most 2x)
// The engine is driven directly as its worker would run the operation.
#include "storage_change_bench.h"

#include "BenchSupport.h"
#include "BackupEngine.h"
#include "FileWrappers.h"
#include "backup_reference.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

constexpr int kChangeRounds = 3;

std::wstring Mapped(const std::wstring& path)
{
    return path.substr(0, 1) + path.substr(2);
}

// One stored record as the storage keeps it.
std::vector<BYTE> RecordImage(const std::wstring& path, uint32_t slot, uint32_t versions, uint32_t sizeKB,
                              uint32_t checksum, const FILETIME& time, uint16_t flags)
{
    std::vector<BYTE> image(RecordSize(static_cast<uint32_t>(path.size())), 0);
    BackupRecord* r = reinterpret_cast<BackupRecord*>(image.data());
    r->identifier = Identifier(path);
    r->lastBackup = time;
    r->versionStart = time;
    r->contentChecksum = checksum;
    r->currentSlot = slot;
    r->versionCount = versions;
    r->sizeKB = sizeKB;
    r->flags = flags;
    r->attributes = 0x21;
    r->format = RECORD_FORMAT;
    r->length = static_cast<uint16_t>(path.size());
    memcpy(r->path, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return image;
}

bool WriteDatabase(const std::wstring& storage, const std::string& records)
{
    std::string bytes(DATABASE_HEADER_SIZE, '\0');
    memcpy(bytes.data(), DATABASE_HEADER_TEXT, 64);
    return WriteAll(storage + L"Database.dat", bytes + records);
}

// An engine driven as its worker runs an operation, on a storage folder.
struct DirectEngine {
    CBackupEngine engine;
    bool Open(const std::wstring& storage, int ring, int level)
    {
        engine.NotifyWindow = QuietMessageWindow();
        if (engine.SetStorageLocation(Narrow(storage).c_str()))
            return false;
        engine.Settings.MaxVersions = ring;
        engine.Settings.Compression = level;
        engine.Compressor.SetLevel(level, ENGINE_COPY_BUFFER_SIZE);
        if (engine.CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE) || engine.CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE))
            return false;
        engine.DatabaseFile = engine.OpenDatabase();
        const bool open = engine.DatabaseFile != INVALID_HANDLE_VALUE && engine.LoadIndex(1) == 0;
        DrainMessages();
        return open;
    }
    void Stage(int ring, int level, const std::wstring& location)
    {
        engine.StagedSettings = engine.Settings;
        engine.StagedSettings.MaxVersions = ring;
        engine.StagedSettings.Compression = level;
        const std::string text = Narrow(location);
        (void)engine.StagedLocation.Ensure(static_cast<DWORD>(text.size() + 1));
        memcpy(engine.StagedLocation.data, text.c_str(), text.size() + 1);
    }
    ~DirectEngine() { engine.CloseDatabase(); }
};

// ---- Compression 0 to 6 ----

// A storage holding each original once, verbatim in slot 0.
bool BuildVerbatimStorage(const std::wstring& storage, const std::vector<std::wstring>& files, uint64_t* bytes)
{
    RemoveTree(storage);
    CreateFolders(storage + L"x");
    std::string records;
    *bytes = 0;
    std::vector<BYTE> content;
    for (const std::wstring& file : files) {
        const std::wstring stored = storage + L"X0\\" + Mapped(file);
        CreateFolders(stored);
        if (!CopyFileW(file.c_str(), stored.c_str(), FALSE))
            return false;
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExW(stored.c_str(), GetFileExInfoStandard, &data);
        const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        *bytes += size;
        // The content's checksum, as the record keeps it.
        HANDLE in = CreateFileW(stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        uLong adler = adler32(0, nullptr, 0);
        content.resize(1 << 20);
        DWORD got = 0;
        while (ReadFile(in, content.data(), static_cast<DWORD>(content.size()), &got, nullptr) && got)
            adler = adler32(adler, content.data(), got);
        CloseHandle(in);
        SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        const std::vector<BYTE> image = RecordImage(file, 0, 1, static_cast<uint32_t>((size + 512) / 1024),
                                                    static_cast<uint32_t>(adler), data.ftLastWriteTime, RF_BACKED_UP);
        records.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    return WriteDatabase(storage, records);
}

void Conversion(const char* name, const std::vector<std::wstring>& files)
{
    const std::wstring storage = L"S:\\bench-change\\convert\\";
    const std::wstring reference = L"S:\\bench-change\\reference\\";
    std::vector<double> engineTimes, referenceTimes, ratios;
    uint64_t bytes = 0;
    bool complete = true;
    for (int round = 0; round < kChangeRounds; ++round) {
        if (!BuildVerbatimStorage(storage, files, &bytes)) {
            printf("  %s: the storage could not be written\n", name);
            return;
        }
        double engineTime = 0;
        {
            DirectEngine direct;
            if (!direct.Open(storage, 5, 0)) {
                printf("  %s: the storage does not open\n", name);
                return;
            }
            direct.Stage(5, 6, storage);
            const double start = Now();
            const int result = direct.engine.ChangeParameters(false, true, false);
            engineTime = Now() - start;
            complete = complete && result == 0 && direct.engine.Settings.Compression == 6;
            DrainMessages();
        }
        RemoveTree(reference);
        uint64_t read = 0;
        const double start = Now();
        complete = ReferenceBackup(files, reference, 6, &read) && complete;
        const double referenceTime = Now() - start;
        RemoveTree(reference);
        engineTimes.push_back(engineTime);
        referenceTimes.push_back(referenceTime);
        ratios.push_back(referenceTime / engineTime);
    }
    RemoveTree(storage);
    const double mb = static_cast<double>(bytes) / 1048576.0;
    printf("  %-12s %5zu files %7.1f MB: engine %7.3f s %7.1f MB/s, reference %7.3f s %7.1f MB/s, ratio %.2f "
           "(median of %d rounds' ratios %.2f; target 0.7)%s\n",
           name, files.size(), mb, Median(engineTimes), mb / Median(engineTimes), Median(referenceTimes),
           mb / Median(referenceTimes), Median(referenceTimes) / Median(engineTimes), kChangeRounds, Median(ratios),
           complete ? "" : "  INCOMPLETE");
    fflush(stdout);
}

// ---- moves ----

// Our own mover: every file below `from` to the same place below `to`, folders made on the way;
// rename makes the move within one volume, a copy across volumes.
size_t MoveTree(const std::wstring& from, const std::wstring& to)
{
    size_t moved = 0;
    CreateDirectoryW(to.substr(0, to.size() - 1).c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((from + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            moved += MoveTree(from + name + L"\\", to + name + L"\\");
            RemoveDirectoryW((from + name).c_str());
        } else if (MoveFileExW((from + name).c_str(), (to + name).c_str(), MOVEFILE_COPY_ALLOWED)) {
            ++moved;
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return moved;
}

// A storage of `records` records of three versions each, in folders of 100 files.
bool BuildRingStorage(const std::wstring& storage, const std::wstring& folder, size_t records, size_t fileBytes)
{
    RemoveTree(storage);
    CreateFolders(storage + L"x");
    std::string content(fileBytes, '\0');
    for (size_t i = 0; i < fileBytes; ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string database;
    FILETIME time{0x5A000000u, 0x01D90000u};
    for (size_t i = 0; i < records; ++i) {
        const std::wstring path = folder + L"d" + std::to_wstring(i / 100) + L"\\f" + std::to_wstring(i) + L".dat";
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const std::wstring stored = storage + L"X" + std::to_wstring(slot) + L"\\" + Mapped(path);
            if (i % 100 == 0)
                CreateFolders(stored);
            memcpy(content.data(), &i, sizeof i);
            content[sizeof i] = static_cast<char>(slot);
            if (!WriteAll(stored, content))
                return false;
        }
        const uint32_t kb = static_cast<uint32_t>((fileBytes + 512) / 1024);
        const std::vector<BYTE> image = RecordImage(path, 2, 3, 3 * kb, 1, time, RF_BACKED_UP);
        database.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    return WriteDatabase(storage, database);
}

void LocationMove(size_t files, size_t fileKB)
{
    const std::wstring storage = L"S:\\bench-change\\location\\";
    const std::wstring target = L"T:\\bench-change\\location\\";
    const size_t records = files / 3;
    std::vector<double> engineTimes, referenceTimes;
    bool complete = true;
    for (int round = 0; round < kChangeRounds; ++round) {
        RemoveTree(target);
        if (!BuildRingStorage(storage, L"W:\\bench-change\\files\\", records, fileKB * 1024)) {
            printf("  location move: the storage could not be written\n");
            return;
        }
        double engineTime = 0;
        {
            DirectEngine direct;
            if (!direct.Open(storage, 3, 0)) {
                printf("  location move: the storage does not open\n");
                return;
            }
            direct.Stage(3, 0, target);
            const double start = Now();
            complete = direct.engine.ChangeParameters(false, false, true) == 0 && complete;
            engineTime = Now() - start;
            DrainMessages();
        }
        // The same files back with our own mover.
        const double start = Now();
        const size_t moved = MoveTree(target, storage);
        referenceTimes.push_back(Now() - start);
        complete = complete && moved == records * 3 + 1;
        engineTimes.push_back(engineTime);
    }
    RemoveTree(storage);
    RemoveTree(target);
    printf("  location move S: to T:, %zu files of %zu KB (%.0f MB): engine %.3f s, our mover %.3f s, ratio %.2f "
           "(target at most 1.5)%s\n",
           records * 3 + 1, fileKB, static_cast<double>(records * 3 * fileKB) / 1024.0, Median(engineTimes),
           Median(referenceTimes), Median(engineTimes) / Median(referenceTimes), complete ? "" : "  INCOMPLETE");
    fflush(stdout);
}

void FolderMove(size_t records)
{
    const std::wstring storage = L"S:\\bench-change\\folder\\";
    const std::wstring from = L"W:\\bench-change\\src";
    const std::wstring to = L"W:\\bench-change\\dst";
    std::vector<double> engineTimes, referenceTimes;
    bool complete = true;
    for (int round = 0; round < kChangeRounds; ++round) {
        if (!BuildRingStorage(storage, from + L"\\", records, 1024)) {
            printf("  folder move: the storage could not be written\n");
            return;
        }
        double engineTime = 0;
        {
            DirectEngine direct;
            if (!direct.Open(storage, 3, 0)) {
                printf("  folder move: the storage does not open\n");
                return;
            }
            std::vector<BYTE> folder = RecordImage(from, 0, 0, 0, 0, FILETIME{}, RF_DIRECTORY | RF_BACKED_UP);
            const double start = Now();
            complete = direct.engine.MoveItems(reinterpret_cast<BackupRecord*>(folder.data()), to.c_str()) == 0 &&
                       direct.engine.FilesStored == static_cast<LONG>(records) && complete;
            engineTime = Now() - start;
            DrainMessages();
        }
        // Our mover renames the same 30,000 files back.
        const double start = Now();
        size_t moved = 0;
        for (int slot = 0; slot < 3; ++slot) {
            const std::wstring x = storage + L"X" + std::to_wstring(slot) + L"\\";
            moved += MoveTree(x + Mapped(to) + L"\\", x + Mapped(from) + L"\\");
        }
        referenceTimes.push_back(Now() - start);
        complete = complete && moved == records * 3;
        engineTimes.push_back(engineTime);
    }
    RemoveTree(storage);
    printf("  folder move of %zu records with 3 versions: engine %.3f s, our mover %.3f s, ratio %.2f (target at "
           "most 2)%s\n",
           records, Median(engineTimes), Median(referenceTimes), Median(engineTimes) / Median(referenceTimes),
           complete ? "" : "  INCOMPLETE");
    fflush(stdout);
}

}  // namespace

void StorageChangeFigures(const std::vector<std::wstring>& small, const std::vector<std::wstring>& big, bool convert,
                          bool move, size_t moveFiles, size_t moveFileKB)
{
    CreateFolders(L"S:\\bench-change\\x");
    if (convert) {
        printf("Compression 0 to 6 against the reference compressing the same originals\n");
        if (!small.empty())
            Conversion("small files", small);
        if (!big.empty())
            Conversion("one big file", big);
    }
    if (move) {
        printf("Moves against our own mover (median of %d rounds)\n", kChangeRounds);
        LocationMove(moveFiles, moveFileKB);
        FolderMove(10000);
    }
}
