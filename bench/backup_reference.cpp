#include "backup_reference.h"

#include <windows.h>
#include <zlib.h>

#include <vector>

namespace {

constexpr DWORD kChunk = 0x20000;

void CreateFolders(const std::wstring& file)
{
    for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
        CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

bool WriteAll(HANDLE file, const BYTE* data, size_t length)
{
    while (length > 0) {
        DWORD put = 0;
        const DWORD want = length > kChunk ? kChunk : static_cast<DWORD>(length);
        if (!WriteFile(file, data, want, &put, nullptr) || put != want)
            return false;
        data += put;
        length -= put;
    }
    return true;
}

bool CopyOne(const std::wstring& source, const std::wstring& temporary, int level, std::vector<BYTE>& in,
             std::vector<BYTE>& out, uint64_t* bytes)
{
    HANDLE from = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (from == INVALID_HANDLE_VALUE)
        return false;
    HANDLE to = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (to == INVALID_HANDLE_VALUE) {
        CloseHandle(from);
        return false;
    }
    z_stream stream{};
    bool ok = level == 0 || deflateInit(&stream, level) == Z_OK;
    for (bool done = false; ok && !done;) {
        DWORD got = 0;
        if (!ReadFile(from, in.data(), kChunk, &got, nullptr)) {
            ok = false;
            break;
        }
        *bytes += got;
        done = got == 0;
        if (level == 0) {
            ok = WriteAll(to, in.data(), got);
            continue;
        }
        stream.next_in = in.data();
        stream.avail_in = got;
        do {
            stream.next_out = out.data();
            stream.avail_out = kChunk;
            const int rc = deflate(&stream, done ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            ok = WriteAll(to, out.data(), kChunk - stream.avail_out);
        } while (ok && stream.avail_out == 0);
    }
    if (level != 0)
        deflateEnd(&stream);
    CloseHandle(to);
    CloseHandle(from);
    return ok;
}

}  // namespace

bool ReferenceBackup(const std::vector<std::wstring>& files, const std::wstring& target, int level,
                     uint64_t* bytes)
{
    *bytes = 0;
    std::vector<BYTE> in(kChunk), out(kChunk);
    CreateFolders(target + L"x");
    const std::wstring temporary = target + L"Backup.tmp";
    bool ok = true;
    for (const std::wstring& file : files) {
        const std::wstring stored = target + L"X0\\" + file.substr(0, 1) + file.substr(2);
        if (!CopyOne(file, temporary, level, in, out, bytes)) {
            ok = false;
            continue;
        }
        CreateFolders(stored);
        if (!MoveFileExW(temporary.c_str(), stored.c_str(), MOVEFILE_REPLACE_EXISTING))
            ok = false;
    }
    return ok;
}
