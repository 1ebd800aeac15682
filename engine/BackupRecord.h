// On-disk and in-memory layout of the backup database "Database.dat":
// the 1024-byte header, the variable-length file records, the record flags,
// the in-memory index entries and the trailer of a compressed stored copy.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "DatabaseHeader.h"

// ---- record flags (u16 at offset 36 of a record) ----
enum : uint16_t {
    RF_BACKED_UP        = 0x0001,  // the latest reported change is stored
    RF_DEFERRED         = 0x0002,  // the last backup attempt was refused or failed
    RF_COMPRESSED       = 0x0004,  // stored versions are zlib streams with a trailer
    RF_ENCRYPTED        = 0x0008,  // the Encryption setting was on (bytes not transformed)
    RF_NOT_MATCHING     = 0x0010,  // the latest version differs from the original
    RF_ORIGINAL_DELETED = 0x0020,  // the original file no longer exists
    RF_CORRUPTED        = 0x0040,  // validation found the record or its versions damaged
    RF_DIRECTORY        = 0x0080,  // folder entry of a list; never in the file
    RF_FREE             = 0x0100,  // file: freed record; activity list: report not merged yet
    RF_LOGGED           = 0x0200,  // activity entry kept while logging; never in the file
    RF_PARTLY_SELECTED  = 0x0800,  // Restore Wizard folder, some descendants selected
    RF_SELECTED         = 0x1000,  // Restore Wizard item selected
    RF_NAME_TRUNCATED   = 0x2000,  // report painter: name cell shown shortened
    RF_DATE_TRUNCATED   = 0x4000,  // report painter: date cell shown shortened
    RF_STATE_TRUNCATED  = 0x8000,  // report painter: state cell shown shortened
};

// The records of the Exceptions list carry any of these.
constexpr uint16_t RF_EXCEPTION_MASK = RF_NOT_MATCHING | RF_ORIGINAL_DELETED | RF_CORRUPTED;
// Flags that live only in list images and must never reach the file.
constexpr uint16_t RF_NEVER_IN_FILE = RF_DIRECTORY | RF_LOGGED | RF_PARTLY_SELECTED | RF_SELECTED |
                                      RF_NAME_TRUNCATED | RF_DATE_TRUNCATED | RF_STATE_TRUNCATED;
static_assert(RF_NEVER_IN_FILE == 0xFA80);

constexpr uint32_t RECORD_FIXED_SIZE = 64;      // a record is 64 + 2 x length bytes
constexpr uint32_t RECORD_MIN_PATH_LENGTH = 3;  // "C:\" is the shortest path
constexpr uint8_t RECORD_FORMAT = 2;            // current record format
constexpr uint8_t RECORD_FORMAT_OLD = 1;        // old header-less database
constexpr DWORD RECORD_APPEND = 0xFFFFFFFF;     // WriteRecord: append; also its failure result
constexpr uint32_t INDEX_CHAINS = 1024;         // chain = identifier & 0x3FF
constexpr uint32_t INDEX_CHAIN_MASK = INDEX_CHAINS - 1;

#pragma pack(push, 1)

// One file's record, in the file and as the payload of every list node.
// The path runs on behind the fixed part: path[length] is its terminating zero.
struct BackupRecord {
    uint32_t identifier;        // path identifier (CRC-32 of the upper-cased path)
    FILETIME lastBackup;        // original's last-write time at the latest backup
    FILETIME versionStart;      // last-write time at which the current version began
    uint32_t contentChecksum;   // Adler-32 of the latest version's uncompressed content
    uint32_t currentSlot;       // slot of the latest version
    uint32_t versionCount;      // number of stored versions
    uint32_t sizeKB;            // stored size of all versions, each (bytes + 512) / 1024
    uint16_t flags;             // RF_ flags
    uint8_t attributes;         // attributes of the stored copies
    uint8_t format;             // RECORD_FORMAT
    uint32_t cipherWord1;       // always 0 here
    uint32_t cipherWord2;
    uint8_t reserved[12];       // zero in the file; tree entries keep the chosen version in the first u32
    uint16_t length;            // path length in characters, without the terminator
    WCHAR path[1];              // UTF-16 path, zero-terminated (path[length] == 0)
};

// The 16 bytes behind a compressed stored copy.
struct StoredFileTrailer {
    uint32_t zero1;
    uint32_t zero2;
    uint32_t checksum;          // Adler-32 of every stored byte before the trailer
    char magic[4];              // "TSBF"
};

#pragma pack(pop)


static_assert(sizeof(BackupRecord) == RECORD_FIXED_SIZE);
static_assert(offsetof(BackupRecord, identifier) == 0);
static_assert(offsetof(BackupRecord, lastBackup) == 4);
static_assert(offsetof(BackupRecord, versionStart) == 12);
static_assert(offsetof(BackupRecord, contentChecksum) == 20);
static_assert(offsetof(BackupRecord, currentSlot) == 24);
static_assert(offsetof(BackupRecord, versionCount) == 28);
static_assert(offsetof(BackupRecord, sizeKB) == 32);
static_assert(offsetof(BackupRecord, flags) == 36);
static_assert(offsetof(BackupRecord, attributes) == 38);
static_assert(offsetof(BackupRecord, format) == 39);
static_assert(offsetof(BackupRecord, cipherWord1) == 40);
static_assert(offsetof(BackupRecord, cipherWord2) == 44);
static_assert(offsetof(BackupRecord, reserved) == 48);
static_assert(offsetof(BackupRecord, length) == 60);
static_assert(offsetof(BackupRecord, path) == 62);

static_assert(sizeof(StoredFileTrailer) == 16);
constexpr char STORED_TRAILER_MAGIC[4] = {'T', 'S', 'B', 'F'};

// Bytes of a record with a path of this many characters (fixed part, path, zero).
inline constexpr uint32_t RecordSize(uint32_t pathLength) { return RECORD_FIXED_SIZE + 2 * pathLength; }
inline uint32_t RecordSize(const BackupRecord* record) { return RecordSize(record->length); }

// Offsets inside an old header-less (format 1) database's first record.
constexpr uint32_t OLD_RECORD_FORMAT_OFFSET = 39;
constexpr uint32_t OLD_RECORD_LENGTH_OFFSET = 48;
constexpr uint32_t OLD_RECORD_PATH_OFFSET = 50;

struct ListNode;

// In-memory index entry, one per live record, chained by identifier & 0x3FF.
struct IndexEntry {
    IndexEntry* next;           // next entry of the same chain
    uint32_t identifier;        // equal to the record's
    uint32_t recordOffset;      // offset of the record behind the header
    FILETIME lastBackup;        // copy of the record's last backup time
    uint32_t versionCount;      // copy of the record's version count
    ListNode* nodes[4];         // the record's node in lists 0 to 3, or none
};

// ---- path rules shared by every record ----

// Upper-cases a path in place as the identifier sees it: the run-time library's wide
// upper-casing under the current locale, one character at a time.
void UpperCasePath(WCHAR* path, uint32_t length);
// The same with the upper-case forms of the characters below 128 taken from a table that the
// caller filled with towupper under the locale in force (for long runs of paths).
void UpperCasePath(WCHAR* path, uint32_t length, const WCHAR (&asciiUpper)[128]);
void FillAsciiUpper(WCHAR (&asciiUpper)[128]);
// CRC-32 (zlib's) of an already upper-cased path and its terminating zero.
uint32_t PathIdentifierOfUpperCased(const WCHAR* upperCased, uint32_t length);
// True when the first `length` characters of two paths are equal after that upper-casing.
bool SamePathPrefix(const WCHAR* a, const WCHAR* b, uint32_t length);
// True when two paths are equal after that upper-casing.
bool SamePath(const WCHAR* a, uint32_t aLength, const WCHAR* b, uint32_t bLength);
// The length of a path's parent folder: up to its last backslash, never into the two that open
// a network path; 0 when there is none (a drive or server entry, or a name alone).
uint32_t ParentPathLength(const WCHAR* path, uint32_t length);
// True when a record may hold this path: a drive path (letter, ':', '\') or a network
// path (\\server\share\...), every further component non-empty, not "." or "..", and
// free of characters a file name cannot hold.
bool IsValidRecordPath(const WCHAR* path, uint32_t length);
// The quick test the header check makes on a path's first three characters.
inline bool HasRecordPathStart(const WCHAR* path, uint32_t length)
{
    return length >= 3 && ((path[0] == L'\\' && path[1] == L'\\') || (path[1] == L':' && path[2] == L'\\'));
}
