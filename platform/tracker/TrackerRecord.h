// TrackerRecord: what the change tracker last knew of the files below its roots, kept in a file
// between two runs, so that changes made while the program was not running are found at its next
// start.
//
// Layout (little-endian, no padding):
//     "TSRT" | u32 version (1) | u32 root count
//     per root:   u16 n | n UTF-16 chars of the root | u32 volume serial | u32 folder count
//     per folder: u16 n | n UTF-16 chars of the folder's full path | u32 entry count
//     per entry:  u16 n | n UTF-16 chars of the name | u64 size | u64 last-write time | u32 attributes
//     u32 FNV-1a checksum of every byte before it
// A file that does not end exactly after its checksum, or whose checksum or counts do not agree,
// is damaged and read as no record at all.
#pragma once

#include <windows.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace tracker {

struct RecordedFile {
    std::wstring name;
    ULONGLONG size = 0;
    ULONGLONG lastWrite = 0;
    DWORD attributes = 0;
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
};

struct RecordedFolder {
    std::wstring path;
    std::unordered_map<std::wstring, RecordedFile> entries;  // by case-folded name
};

struct RecordedRoot {
    std::wstring root;  // normalised folder
    DWORD volumeSerial = 0;
    std::unordered_map<std::wstring, RecordedFolder> folders;  // by case-folded full path
};

// Builds a record's bytes root by root, folder by folder.
class RecordWriter {
public:
    RecordWriter();
    void BeginRoot(const std::wstring& root, DWORD volumeSerial);
    void BeginFolder(const std::wstring& path);
    void Entry(const std::wstring& name, ULONGLONG size, ULONGLONG lastWrite, DWORD attributes);
    // Closes the record and gives its bytes.
    const std::vector<BYTE>& Finish();
    size_t Entries() const { return m_entries; }

private:
    void Put(const void* data, size_t size);
    void PutText(const std::wstring& text);
    void PutU32(DWORD value) { Put(&value, sizeof value); }
    void Patch(size_t at, DWORD value);

    std::vector<BYTE> m_bytes;
    size_t m_rootCountAt = 0;
    size_t m_folderCountAt = 0;  // of the current root
    size_t m_entryCountAt = 0;   // of the current folder
    DWORD m_roots = 0;
    DWORD m_folders = 0;
    DWORD m_folderEntries = 0;
    size_t m_entries = 0;
    bool m_inRoot = false;
    bool m_inFolder = false;
};

// Replaces the file at `path` by `bytes` (written beside it first, then moved over it, so a
// program killed meanwhile leaves the old record or the new one). False when it could not.
bool WriteRecordFile(const std::wstring& path, const std::vector<BYTE>& bytes);

// Reads a record; false (and no roots) when it is missing or damaged.
bool ReadRecordFile(const std::wstring& path, std::vector<RecordedRoot>* roots);
// The same from bytes already read.
bool ParseRecord(const std::vector<BYTE>& bytes, std::vector<RecordedRoot>* roots);

// FNV-1a over a byte range (also the journal's entry check).
DWORD Fnv1a(const BYTE* data, size_t size, DWORD start = 2166136261u);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::wstring& path, std::vector<BYTE>* bytes);

}  // namespace tracker
