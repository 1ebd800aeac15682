// A record image as the engine keeps it in its list nodes, made by the tests of the frame rig
// (namespace framerig); header only, so test programs outside the rig's libraries share it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BackupRecord.h"

namespace framerig {

constexpr uint64_t kSecond = 10000000ull;
// Some day in 2023, on a whole second.
constexpr uint64_t kBase = 0x01D9000000000000ull / kSecond * kSecond;

// A record image (8-byte aligned, as list nodes hold them).
struct Record {
    std::vector<uint64_t> storage;
    BackupRecord* get() { return reinterpret_cast<BackupRecord*>(storage.data()); }
    const BackupRecord* get() const { return reinterpret_cast<const BackupRecord*>(storage.data()); }
};

inline Record MakeRecord(const std::wstring& path, uint16_t flags = RF_BACKED_UP, uint32_t versions = 1,
                         uint32_t sizeKB = 1, uint64_t lastBackup = kBase)
{
    Record r;
    r.storage.assign((RecordSize(static_cast<uint32_t>(path.size())) + 7) / 8, 0);
    BackupRecord* b = r.get();
    b->flags = flags;
    b->versionCount = versions;
    b->sizeKB = sizeKB;
    b->lastBackup.dwLowDateTime = static_cast<DWORD>(lastBackup);
    b->lastBackup.dwHighDateTime = static_cast<DWORD>(lastBackup >> 32);
    b->format = RECORD_FORMAT;
    b->length = static_cast<uint16_t>(path.size());
    wmemcpy(b->path, path.c_str(), path.size() + 1);
    return r;
}

}  // namespace framerig
