#include "restore_reference.h"

#include <windows.h>
#include <zlib.h>

#include <vector>

namespace {

constexpr DWORD kChunk = 0x20000;

HANDLE CreateTarget(const std::wstring& target)
{
    HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (out != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND)
        return out;
    for (size_t at = target.find(L'\\', 3); at != std::wstring::npos; at = target.find(L'\\', at + 1))
        CreateDirectoryW(target.substr(0, at).c_str(), nullptr);
    return CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool Extract(const ReferenceFile& file, bool compressed, std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    HANDLE source = CreateFileW(file.stored.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return false;
    HANDLE target = CreateTarget(file.target);
    if (target == INVALID_HANDLE_VALUE) {
        CloseHandle(source);
        return false;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(source, &size);
    unsigned long long left = static_cast<unsigned long long>(size.QuadPart);
    if (compressed)
        left = left >= 16 ? left - 16 : 0;
    z_stream stream{};
    if (compressed)
        inflateInit(&stream);
    bool ok = true;
    while (ok && left > 0) {
        DWORD got = 0;
        const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
        if (!ReadFile(source, in.data(), want, &got, nullptr) || got == 0)
            break;
        left -= got;
        DWORD written = 0;
        if (!compressed) {
            WriteFile(target, in.data(), got, &written, nullptr);
            continue;
        }
        stream.next_in = in.data();
        stream.avail_in = got;
        do {
            stream.next_out = out.data();
            stream.avail_out = kChunk;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                ok = false;
                break;
            }
            WriteFile(target, out.data(), kChunk - stream.avail_out, &written, nullptr);
            if (rc == Z_STREAM_END)
                break;
        } while (stream.avail_in > 0 || stream.avail_out == 0);
    }
    if (compressed)
        inflateEnd(&stream);
    CloseHandle(target);
    CloseHandle(source);
    return ok;
}

}  // namespace

size_t ReferenceExtract(const std::vector<ReferenceFile>& files, bool compressed)
{
    std::vector<unsigned char> in(kChunk), out(kChunk);
    size_t failed = 0;
    for (const ReferenceFile& file : files)
        failed += Extract(file, compressed, in, out) ? 0 : 1;
    return failed;
}
