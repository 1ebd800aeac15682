// Layouts of the buffers that travel between the change-tracking driver and its client.
//
// A report buffer, as ReadReports delivers it, is a run of entries back to back, without padding:
//
//     u16 n | n UTF-16 characters of the changed path | u16 0
//
// so an entry takes 2n + 4 bytes and every entry starts at an even offset. The path is a drive path
// ("X:\...") or a network path ("\\server\share\..."); the driver-report thread decides what it keeps.
//
// Header only and free of engine types: the user-mode change tracker (platform/tracker) writes the
// same buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

// Size of the buffer a device opened for reading reports owns.
constexpr DWORD DRIVER_REPORT_BUFFER_SIZE = 65536;

// Bytes an entry of n characters takes.
constexpr size_t DriverReportEntrySize(size_t chars) { return 2 * chars + 4; }

// The longest path one entry can carry in a buffer of DRIVER_REPORT_BUFFER_SIZE bytes
// (the count is 16 bits and the entry must fit the buffer).
constexpr size_t DRIVER_REPORT_MAX_CHARS = (DRIVER_REPORT_BUFFER_SIZE - 4) / 2;

// Appends one entry for `chars` characters of `path` at `*used` in a buffer of `capacity` bytes.
// False (buffer unchanged) when it does not fit or the path is too long for a 16-bit count.
inline bool AppendDriverReportEntry(BYTE* buffer, size_t capacity, size_t* used, const wchar_t* path,
                                    size_t chars)
{
    if (chars > 0xFFFF || *used > capacity || DriverReportEntrySize(chars) > capacity - *used)
        return false;
    BYTE* p = buffer + *used;
    const WORD count = static_cast<WORD>(chars);
    const WORD zero = 0;
    std::memcpy(p, &count, 2);
    std::memcpy(p + 2, path, 2 * chars);
    std::memcpy(p + 2 + 2 * chars, &zero, 2);
    *used += DriverReportEntrySize(chars);
    return true;
}

// Reads the entry at the front of `data`, of which `remaining` bytes are not yet walked.
// Returns the entry's size (2n + 4) and gives its characters (followed by the entry's zero) and n;
// returns 0 for a malformed entry: fewer than 4 bytes left, an entry longer than what remains, or
// a character other than zero after the n characters. A malformed entry ends the walk.
inline size_t ReadDriverReportEntry(const BYTE* data, size_t remaining, const wchar_t** path,
                                    size_t* chars)
{
    if (remaining < 4)
        return 0;
    WORD count = 0;
    std::memcpy(&count, data, 2);
    const size_t size = DriverReportEntrySize(count);
    if (size > remaining)
        return 0;
    WORD terminator = 1;
    std::memcpy(&terminator, data + 2 + 2 * static_cast<size_t>(count), 2);
    if (terminator != 0)
        return 0;
    *path = reinterpret_cast<const wchar_t*>(data + 2);
    *chars = count;
    return size;
}

// The driver's service key under HKEY_LOCAL_MACHINE. The pending list saved in the Logging state
// lives there: "LastGroup" (REG_DWORD, the number of groups), subkeys "Group0", "Group1", ... each
// with "LastFile" (REG_DWORD, how many of its values count) and "File0" to "File63" (REG_BINARY,
// a UTF-16 path with its terminating zero). The driver hands that list back at the next start.
constexpr char DRIVER_SERVICE_KEY_A[] = "System\\CurrentControlSet\\Services\\Tessarom";
constexpr wchar_t DRIVER_SERVICE_KEY_W[] = L"System\\CurrentControlSet\\Services\\Tessarom";

// The 524-byte answer of GetSetupProgram: a flag that a setup program started since the last
// question, and that program's path (260 UTF-16 characters, not necessarily terminated by the
// driver; the client sets the last one to 0).
struct DriverSetupProgramInfo {
    DWORD started;
    WCHAR path[MAX_PATH];
};
static_assert(sizeof(DriverSetupProgramInfo) == 524, "the driver's setup-program answer is 524 bytes");
