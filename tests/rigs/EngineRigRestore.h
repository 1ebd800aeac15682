// A storage built by the test's own writer (version files compressed with zlib and given the
// 16-byte trailer, or stored verbatim; records in "Database.dat" at the test's own offsets),
// opened by an unstarted engine that the test drives directly on its own thread.
#pragma once

#include "EngineRigDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace enginerig {

// FILETIME values of the test: some day in 2023, then whole seconds.
constexpr uint64_t kBaseTime = 0x01D9000000000000ull;
constexpr uint64_t kSecond = 10000000ull;

// Content of a given size that compresses somewhat, different for every seed.
std::string SampleContent(size_t size, uint32_t seed);

// The stored form of content: at a non-zero level a zlib stream followed by the trailer (zero,
// zero, Adler-32 of the stream, "TSBF"), an empty content the trailer alone; at level 0 the
// content itself.
std::string StoredForm(const std::string& content, int level);

uint32_t Adler(const std::string& bytes);
uint64_t FileTimeValueOf(const FILETIME& time);
FILETIME FileTimeOfValue(uint64_t value);
// Last-write time of a file (0 when it does not exist).
uint64_t LastWriteOf(const std::wstring& path);
void SetLastWrite(const std::wstring& path, uint64_t time);

class RestoreTest : public enginerig::UnstartedEngineTest {
protected:
    void SetUp() override;

    // The ring size and compression level the storage is written for and the engine reads with.
    void UseSettings(int maxVersions, int compression);
    // storage + "X<slot>\" + the mapped path, as the storage layout defines it.
    std::wstring VersionFile(const std::wstring& path, uint32_t slot) const;
    // Adds a file whose versions (index 0 the latest) lie in the ring ending at currentSlot,
    // writes its stored copies (read-only, times of their originals) and its record. Each
    // version gets a later time than everything before it. Returns the file's index.
    size_t AddFile(const std::wstring& path, const std::vector<std::string>& versions, uint32_t currentSlot,
                   uint16_t flags = RF_BACKED_UP);
    // Writes "Database.dat" from the records, hands it to the engine and loads the index.
    void OpenStorage();
    // The engine lets go of the storage: the file closed, the index, lists and counters empty;
    // with fresh, also the test's files and records, for the next case of a table.
    void ForgetStorage(bool fresh);
    // Writes an original with its content and last-write time.
    void WriteOriginal(const std::wstring& path, const std::string& content, uint64_t time);

    // The records as the file holds them now, read at the test's own offsets.
    enginerig::RawRecord RecordNow(size_t file);
    // The record image a request would carry (as written at the start).
    std::vector<BYTE> RequestImage(size_t file) const;
    // A folder entry of the report lists for this folder path.
    static std::vector<BYTE> FolderImage(const std::wstring& folder);
    // Time of version k of a file, as stored.
    uint64_t VersionTime(size_t file, uint32_t k) const { return times[file][k]; }
    // Counts the engine's list nodes of a list whose path is this one.
    size_t ListCount(int list, const std::wstring& path) const;

    int maxVersions = 5;
    int compression = 6;
    uint64_t clock = kBaseTime;
    std::vector<enginerig::RawRecord> records;
    std::vector<uint32_t> offsets;
    std::vector<std::vector<std::string>> contents;  // per file, index k
    std::vector<std::vector<uint64_t>> times;        // per file, index k
};

// A storage at the level the test is instantiated with (0 verbatim, 6 compressed), with a ring
// of Ring() slots and a fresh folder of originals on the work drive.
class LevelTest : public RestoreTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override;
    virtual int Ring() const { return 5; }
    std::wstring work;
};

// "Verbatim" and "Compressed", for the two instantiations of a level test.
std::string LevelName(const ::testing::TestParamInfo<int>& info);

}  // namespace enginerig

#define INSTANTIATE_LEVELS(suite) \
    INSTANTIATE_TEST_SUITE_P(Levels, suite, ::testing::Values(0, 6), enginerig::LevelName)

// File contents compared without printing megabytes when they differ.
#define EXPECT_SAME_BYTES(actual, expected) \
    EXPECT_TRUE((actual) == (expected)) << "the bytes differ (" << (actual).size() << " and " << (expected).size() << " bytes)"
