// An engine that is not started, driven directly on the test thread, with a message window on
// that thread that records what the engine posts and sends and answers its questions; and an
// independent writer and reader of "Database.dat" bytes (own offsets, not the engine's
// structures).
#pragma once

#include "BackupEngine.h"
#include "MessageWindowThread.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace enginerig {

struct SeenMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string ansiText;   // ANSI path of the database errors
    std::wstring wideText;  // UTF-16 path of the file errors and questions; path of item records
};

// A window on the test thread (a MessageWindow). Sent messages arrive at once; posted ones with
// Pump().
class EngineWindow {
public:
    EngineWindow();
    ~EngineWindow();
    HWND hwnd = nullptr;
    std::vector<SeenMessage> seen;
    // Replies to questions, in order; then defaultReply.
    std::deque<LRESULT> replies;
    LRESULT defaultReply = ENGINE_STOPPED;
    // Runs before a question is answered (may change files, destroy the window...).
    std::function<void(const SeenMessage&)> onQuestion;

    void Pump();
    size_t Count(UINT message) const;
    size_t CountError(int code) const;
    size_t CountQuestion(int type) const;
    void Clear() { seen.clear(); }

private:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    std::unique_ptr<MessageWindow> m_window;
};

// One record as the test builds it and as the test reads it back.
struct RawRecord {
    uint32_t identifier = 0;
    uint64_t lastBackup = 0;
    uint64_t versionStart = 0;
    uint32_t checksum = 0;
    uint32_t slot = 0;
    uint32_t versions = 0;
    uint32_t sizeKB = 0;
    uint16_t flags = 0;
    uint8_t attributes = 0;
    uint8_t format = 2;
    uint32_t cipher1 = 0;
    uint32_t cipher2 = 0;
    std::string reserved = std::string(12, '\0');
    std::wstring path;
};

// The identifier as the file format defines it: CRC-32 (zlib) of the upper-cased UTF-16LE path
// and its zero; upper-casing per character with the run-time library's towupper.
uint32_t Identifier(const std::wstring& path);
// Two different file paths in folder whose identifiers collide, found by a birthday search over
// random names (about 2^16 names for an even chance); always the same pair for a folder.
std::pair<std::wstring, std::wstring> CollidingPaths(const std::wstring& folder);
// A record with the identifier of its path, format 2, and some figures.
RawRecord Record(const std::wstring& path, uint32_t seed = 1);
// The bytes of a record: fixed part at its documented offsets, the path and its zero.
std::string RecordBytes(const RawRecord& r);
// The 1024-byte header with the database text.
std::string HeaderBytes();
// Parses one record at byte position `at` of a file image; false when it does not fit.
bool ParseRecord(const std::string& file, size_t at, RawRecord* out, size_t* size);
// The bytes of a "Database.dat" that a running engine may be appending to or swapping in: read
// again until the file is there and its records reach its end, for at most timeoutMs; then the
// last image read (a file that never opened fails the test, as ReadFileBytes does).
std::string SettledDatabaseBytes(const std::wstring& path, DWORD timeoutMs = 10000);
uint32_t U32(const std::string& bytes, size_t at);
uint16_t U16(const std::string& bytes, size_t at);

// A BackupRecord image for the engine's write calls, built from a RawRecord.
std::vector<BYTE> EngineImage(const RawRecord& r);
inline BackupRecord* AsRecord(std::vector<BYTE>& image) { return reinterpret_cast<BackupRecord*>(image.data()); }

// An unstarted engine on a fresh storage folder of a drive, with its window.
class UnstartedEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens Database.dat as the worker pass does (the engine's own call) and keeps it.
    bool OpenAsWorker();
    // Writes a database file (header + records) and opens it directly for the engine.
    void UseDatabase(const std::string& bytes);
    std::wstring DatabaseFilePath() const { return storage + L"Database.dat"; }
    virtual wchar_t Drive() const { return testsupport::kStorageDrive; }

    CBackupEngine* engine = nullptr;
    EngineWindow* window = nullptr;
    std::wstring storage;  // the storage folder, with "\" at the end
};

}  // namespace enginerig
