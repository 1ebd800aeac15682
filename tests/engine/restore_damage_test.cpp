// Damaged, missing and unreadable stored copies, and targets that cannot be written: the
// restore reports it and the existing original stays as it was.
#include "EngineRig.h"

#include <zlib.h>

#include <cstring>
#include <functional>

using namespace enginerig;
using namespace testsupport;

namespace {

// The stream of a compressed stored copy, without its trailer.
std::string StreamOf(const std::string& stored)
{
    return stored.substr(0, stored.size() - 16);
}

std::string WithTrailer(const std::string& stream)
{
    std::string trailer(16, '\0');
    const uint32_t sum = Adler(stream);
    memcpy(&trailer[8], &sum, 4);
    memcpy(&trailer[12], "TSBF", 4);
    return stream + trailer;
}

struct Damage {
    const char* what;
    bool compressedOnly;
    // The damaged stored bytes, from the good ones; nullptr: the file is deleted.
    std::function<std::string(const std::string&)> damage;
    int error;  // the report expected
};

const Damage kDamages[] = {
    {"a bit flipped", false,
     [](const std::string& s) {
         std::string d = s;
         d[d.size() / 3] ^= 0x10;
         return d;
     },
     ERR_COMPRESSED_DAMAGED},
    {"cut in half", false, [](const std::string& s) { return s.substr(0, s.size() / 2); }, ERR_COMPRESSED_DAMAGED},
    {"a byte too many", false, [](const std::string& s) { return s + "x"; }, ERR_COMPRESSED_DAMAGED},
    {"the trailer's magic wrong", true,
     [](const std::string& s) {
         std::string d = s;
         d[d.size() - 1] = 'X';
         return d;
     },
     ERR_COMPRESSED_DAMAGED},
    {"the trailer's checksum wrong", true,
     [](const std::string& s) {
         std::string d = s;
         d[d.size() - 8] ^= 1;
         return d;
     },
     ERR_COMPRESSED_DAMAGED},
    {"shorter than a trailer", true, [](const std::string&) { return std::string("TSBF"); }, ERR_COMPRESSED_DAMAGED},
    // A valid trailer over a stream that was cut short (as a conversion can leave it).
    {"a truncated stream under a good trailer", true,
     [](const std::string& s) { return WithTrailer(StreamOf(s).substr(0, StreamOf(s).size() / 2)); },
     ERR_COMPRESSED_DAMAGED},
    {"a flipped stream under a good trailer", true,
     [](const std::string& s) {
         std::string stream = StreamOf(s);
         stream[stream.size() / 2] ^= 0x40;
         return WithTrailer(stream);
     },
     ERR_COMPRESSED_DAMAGED},
    {"data behind the stream under a good trailer", true,
     [](const std::string& s) { return WithTrailer(StreamOf(s) + "tail"); }, ERR_COMPRESSED_DAMAGED},
    {"missing", false, nullptr, ERR_READ_FILE},
};

class RestoreDamage : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        window->defaultReply = 0;
    }
    // Files in a folder other than the expected ones (a restore's leftovers).
    std::vector<std::wstring> FilesIn(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return names;
    }
};

struct DamagePlace {
    size_t size;       // of the damaged version's content
    uint32_t version;  // 0 the latest (its checksum is in the record), 1 an older one
};

TEST_P(RestoreDamage, TheOriginalStaysAndTheDamageIsReported)
{
    const bool compressed = GetParam() != 0;
    const std::string mine = "the original as the user has it now";
    // Copies larger than one read and than the output buffer, and smaller ones; the latest
    // version (whose content checksum the record keeps) and an older one (only its own form
    // can tell).
    const DamagePlace places[] = {{300 * 1024, 0}, {3000, 0}, {300 * 1024, 1}, {3000, 1}};
    struct Planted {
        const Damage* damage;
        DamagePlace place;
    };
    std::vector<Planted> planted;
    for (const DamagePlace& place : places) {
        for (const Damage& d : kDamages) {
            // Nothing but the record's checksum can tell a damaged verbatim copy.
            if ((d.compressedOnly || place.version > 0) && !compressed && d.damage)
                continue;
            const std::wstring path = work + Widen(std::to_string(records.size())) + L"\\precious.txt";
            std::vector<std::string> versions = {SampleContent(1000, 40), SampleContent(1000, 41)};
            versions[place.version] = SampleContent(place.size, 42);
            const size_t file = AddFile(path, versions, 1);
            const std::wstring stored = VersionFile(path, 1 - place.version);
            const std::string good = ReadFileBytes(stored);
            SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (d.damage)
                WriteFileBytes(stored, d.damage(good));
            else
                DeleteFileW(stored.c_str());
            WriteOriginal(path, mine, VersionTime(file, 0) - 1000 * kSecond);
            planted.push_back({&d, place});
        }
    }
    OpenStorage();
    const std::string database = ReadFileBytes(DatabaseFilePath());

    for (size_t file = 0; file < planted.size(); ++file) {
        const Damage& d = *planted[file].damage;
        const uint32_t damaged = planted[file].place.version;
        SCOPED_TRACE(std::string(d.what) + ", version " + std::to_string(damaged) + ", " +
                     std::to_string(planted[file].place.size) + " bytes");
        const std::wstring path = records[file].path;
        const uint64_t before = LastWriteOf(path);
        window->Clear();
        std::vector<BYTE> request = RequestImage(file);
        EXPECT_EQ(engine->RestoreVersion(AsRecord(request), damaged, offsets[file], 0, nullptr), 1);
        // A verbatim copy is no compressed file: its damage is told as a stored file that
        // cannot be read.
        const int error = !compressed && d.error == ERR_COMPRESSED_DAMAGED ? ERR_READ_FILE : d.error;
        EXPECT_EQ(window->CountError(error), 1u);
        EXPECT_EQ(window->Count(WM_ENGINE_ERROR), 1u);
        for (const SeenMessage& seen : window->seen) {
            if (seen.message == WM_ENGINE_ERROR) {
                EXPECT_EQ(seen.wideText, VersionFile(path, 1 - damaged));
            }
        }
        EXPECT_EQ(ReadFileBytes(path), mine);
        EXPECT_EQ(LastWriteOf(path), before);
        EXPECT_EQ(FilesIn(path.substr(0, path.rfind(L'\\') + 1)), std::vector<std::wstring>{L"precious.txt"});
        // The other version is intact and still restores.
        EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 1 - damaged, offsets[file], 0, nullptr), 0);
        EXPECT_SAME_BYTES(ReadFileBytes(path), contents[file][1 - damaged]);
    }
    EXPECT_SAME_BYTES(ReadFileBytes(DatabaseFilePath()), database);
}

TEST_P(RestoreDamage, AFailedRestoreOfAMissingFileLeavesNothing)
{
    const std::wstring path = work + L"new\\folder\\lost.txt";
    const size_t file = AddFile(path, {SampleContent(300 * 1024, 45)}, 0);
    const std::wstring stored = VersionFile(path, 0);
    SetFileAttributesW(stored.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string good = ReadFileBytes(stored);
    WriteFileBytes(stored, good.substr(0, good.size() / 2));
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 1);
    EXPECT_EQ(window->CountQuestion(Q_ORIGINAL_MISSING), 1u);
    EXPECT_EQ(window->CountError(GetParam() ? ERR_COMPRESSED_DAMAGED : ERR_READ_FILE), 1u);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(FilesIn(work + L"new\\folder\\"), std::vector<std::wstring>{});
}

TEST_P(RestoreDamage, AnEmptyOriginalRestoresToAnEmptyFile)
{
    const std::wstring path = work + L"empty.txt";
    const size_t file = AddFile(path, {std::string()}, 0);
    const std::string stored = ReadFileBytes(VersionFile(path, 0));
    if (GetParam()) {
        // The trailer alone, with the checksum of nothing.
        ASSERT_EQ(stored.size(), 16u);
        EXPECT_EQ(U32(stored, 8), 1u);
    } else {
        EXPECT_TRUE(stored.empty());
    }
    WriteOriginal(path, "something", VersionTime(file, 0) - kSecond);
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 0);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadFileBytes(path), "");
}

TEST_P(RestoreDamage, AnUnreadableStoredCopyIsReported)
{
    const std::wstring path = work + L"busy.txt";
    const size_t file = AddFile(path, {SampleContent(5000, 42)}, 0);
    WriteOriginal(path, "mine", VersionTime(file, 0) - kSecond);
    OpenStorage();
    // Another program holds the stored copy without sharing it.
    HANDLE holder = CreateFileW(VersionFile(path, 0).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 1);
    CloseHandle(holder);
    EXPECT_EQ(window->CountError(ERR_READ_FILE), 1u);
    ASSERT_EQ(window->seen.size(), 1u);
    EXPECT_EQ(window->seen[0].wideText, VersionFile(path, 0));
    EXPECT_EQ(ReadFileBytes(path), "mine");
}

TEST_P(RestoreDamage, ATargetThatCannotBeWrittenIsReported)
{
    const std::wstring path = work + L"folder-in-the-way";
    const size_t file = AddFile(path, {SampleContent(5000, 43)}, 0);
    CreateDirectoryW(path.c_str(), nullptr);  // a folder holds the name
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 1);
    EXPECT_EQ(window->CountError(ERR_WRITE_FILE), 1u);
    EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(FilesIn(work), std::vector<std::wstring>{});
}

TEST_P(RestoreDamage, AFullDiskLeavesTheOriginal)
{
    if (!SmallDriveIsLimited())
        GTEST_SKIP() << "F: is not a small volume of its own here";
    const std::wstring small = FreshFolder(kSmallDrive);
    const std::wstring path = small + L"big.bin";
    // Incompressible, so it is as large stored as restored.
    std::string content(6 * 1024 * 1024, '\0');
    uint32_t state = 7;
    for (char& c : content) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    const size_t file = AddFile(path, {content}, 0);
    const std::string mine = SampleContent(64 * 1024, 44);
    WriteOriginal(path, mine, VersionTime(file, 0) - kSecond);
    // Leave less room on F: than the restore needs.
    ULARGE_INTEGER freeBytes{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"F:\\", &freeBytes, nullptr, nullptr));
    const uint64_t fill = freeBytes.QuadPart > 2 * 1024 * 1024 ? freeBytes.QuadPart - 2 * 1024 * 1024 : 0;
    WriteFileBytes(small + L"filler.bin", std::string(static_cast<size_t>(fill), 'f'));
    OpenStorage();
    std::vector<BYTE> request = RequestImage(file);
    EXPECT_EQ(engine->RestoreVersion(AsRecord(request), 0, offsets[file], 0, nullptr), 1);
    EXPECT_EQ(window->CountError(ERR_WRITE_FILE), 1u);
    EXPECT_SAME_BYTES(ReadFileBytes(path), mine);
    const std::vector<std::wstring> left = FilesIn(small);
    EXPECT_EQ(left.size(), 2u);  // the original and the filler, no partial copy
    DeleteFileW((small + L"filler.bin").c_str());
}

INSTANTIATE_LEVELS(RestoreDamage);

}  // namespace
