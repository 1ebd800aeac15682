#include "EngineRigRestore.h"

#include "StoredCopyForm.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

using namespace testsupport;
using namespace enginerig;

namespace enginerig {

std::string SampleContent(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"backup ", "version ", "storage ", "Tessarom ", "ring ",
                                         "slot ",   "record ",  "original ", "\r\n",     "0123456789 "};
    std::string out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 12345u;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        if ((state >> 28) < 3) {
            out.push_back(static_cast<char>(state >> 8));  // some noise so blocks differ
        } else {
            out += kWords[(state >> 16) % 10];
        }
    }
    out.resize(size);
    return out;
}

uint32_t Adler(const std::string& bytes)
{
    return ContentAdler(bytes);
}

std::string StoredForm(const std::string& content, int level)
{
    std::string stored = StoredCopyForm(content, level);
    EXPECT_TRUE(level == 0 || stored.size() >= 16);
    return stored;
}

uint64_t FileTimeValueOf(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOfValue(uint64_t value)
{
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

uint64_t LastWriteOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return FileTimeValueOf(data.ftLastWriteTime);
}

void SetLastWrite(const std::wstring& path, uint64_t time)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
    const FILETIME t = FileTimeOfValue(time);
    EXPECT_TRUE(SetFileTime(file, &t, &t, &t));
    CloseHandle(file);
}

namespace {

void CreateFolders(const std::wstring& file)
{
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
        CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

}  // namespace

void RestoreTest::SetUp()
{
    UnstartedEngineTest::SetUp();
    if (!engine->CopyBufferIn)
        (void)engine->CopyBufferIn.Ensure(ENGINE_COPY_BUFFER_SIZE);
    if (!engine->CopyBufferOut)
        (void)engine->CopyBufferOut.Ensure(ENGINE_COPY_BUFFER_SIZE);
    UseSettings(maxVersions, compression);
}

void RestoreTest::UseSettings(int ring, int level)
{
    maxVersions = ring;
    compression = level;
    engine->Settings.MaxVersions = ring;
    engine->Settings.Compression = level;
    engine->Compressor.SetLevel(level, ENGINE_COPY_BUFFER_SIZE);
}

std::wstring RestoreTest::VersionFile(const std::wstring& path, uint32_t slot) const
{
    std::wstring mapped;
    if (path.size() > 1 && path[1] == L':')
        mapped = path.substr(0, 1) + path.substr(2);
    else if (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\')
        mapped = L"_" + path.substr(2);
    else
        mapped = path;
    return storage + L"X" + std::to_wstring(slot) + L"\\" + mapped;
}

size_t RestoreTest::AddFile(const std::wstring& path, const std::vector<std::string>& versions, uint32_t currentSlot,
                            uint16_t flags)
{
    RawRecord r;
    r.identifier = Identifier(path);
    r.path = path;
    r.slot = currentSlot;
    r.versions = static_cast<uint32_t>(versions.size());
    r.flags = flags;
    r.attributes = 0x21;  // archive, and read-only as every stored copy
    std::vector<uint64_t> stamps(versions.size());
    // Oldest first, so that the latest version has the latest time.
    for (size_t k = versions.size(); k-- > 0;) {
        clock += 10 * kSecond;
        stamps[k] = clock;
        const uint32_t slot = (currentSlot + maxVersions - static_cast<uint32_t>(k)) % maxVersions;
        const std::wstring file = VersionFile(path, slot);
        CreateFolders(file);
        const std::string stored = StoredForm(versions[k], compression);
        WriteFileBytes(file, stored);
        SetLastWrite(file, clock);
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
        r.sizeKB += static_cast<uint32_t>((stored.size() + 512) / 1024);
    }
    r.checksum = versions.empty() ? 1 : Adler(versions[0]);
    r.lastBackup = versions.empty() ? clock : stamps[0];
    r.versionStart = r.lastBackup - kSecond;
    records.push_back(r);
    contents.push_back(versions);
    times.push_back(stamps);
    return records.size() - 1;
}

void RestoreTest::OpenStorage()
{
    std::string bytes = HeaderBytes();
    offsets.clear();
    for (const RawRecord& r : records) {
        offsets.push_back(static_cast<uint32_t>(bytes.size() - 1024));
        bytes += RecordBytes(r);
    }
    UseDatabase(bytes);
    ASSERT_EQ(engine->LoadIndex(1), 0);
    window->Pump();
    window->Clear();
}

void RestoreTest::ForgetStorage(bool fresh)
{
    if (engine->DatabaseFile != INVALID_HANDLE_VALUE)
        CloseHandle(engine->DatabaseFile);
    engine->DatabaseFile = INVALID_HANDLE_VALUE;
    // The lists first: their nodes point into the index.
    for (int list = 0; list < LIST_COUNT; ++list)
        engine->ClearList(list, false);
    engine->DropIndex();
    engine->FilesStored = 0;
    engine->StorageUsedKB = 0;
    if (!fresh)
        return;
    records.clear();
    contents.clear();
    times.clear();
    for (int slot = 0; slot < 8; ++slot)
        RemoveTree(storage + L"X" + std::to_wstring(slot));
}

void RestoreTest::WriteOriginal(const std::wstring& path, const std::string& content, uint64_t time)
{
    CreateFolders(path);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    WriteFileBytes(path, content);
    SetLastWrite(path, time);
}

RawRecord RestoreTest::RecordNow(size_t file)
{
    const std::string bytes = ReadFileBytes(DatabaseFilePath());
    RawRecord r;
    size_t size = 0;
    EXPECT_TRUE(ParseRecord(bytes, 1024 + offsets[file], &r, &size));
    return r;
}

std::vector<BYTE> RestoreTest::RequestImage(size_t file) const
{
    return EngineImage(records[file]);
}

std::vector<BYTE> RestoreTest::FolderImage(const std::wstring& folder)
{
    RawRecord r;
    r.identifier = Identifier(folder);
    r.path = folder;
    r.flags = RF_DIRECTORY | RF_BACKED_UP;
    return EngineImage(r);
}

size_t RestoreTest::ListCount(int list, const std::wstring& path) const
{
    size_t n = 0;
    for (const ListNode* node = engine->FirstNode(list); node; node = node->next)
        n += path == node->record.path;
    return n;
}

void LevelTest::SetUp()
{
    RestoreTest::SetUp();
    UseSettings(Ring(), GetParam());
    work = FreshFolder(kWorkDrive);
}

std::string LevelName(const ::testing::TestParamInfo<int>& info)
{
    return info.param ? "Compressed" : "Verbatim";
}

}  // namespace enginerig
