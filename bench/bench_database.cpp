// Figures for the database and the compression stream:
//   bench_database load [records]     generates a Database.dat of that many records (default
//                                     1,000,000, paths of about 60 characters) on S: and loads it
//                                     into the index: records per second and index bytes per record
//   bench_database compress FILE      CCompressStream at level 6 (deflate, then inflate) in the
//                                     copy loop's 0x20000-byte chunks against zlib's compress2 and
//                                     uncompress on the same bytes: MB/s and the ratio
// Run with tools/wine-session.sh BUILD wine 'B:\bench\bench_database.exe' ...
#include "BenchSupport.h"
#include "BackupEngine.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

using namespace benchsupport;

namespace {

// One record's bytes for a path, with its identifier.
void AppendRecord(std::string& out, const std::wstring& path, uint32_t n)
{
    std::wstring upper = path;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    const size_t at = out.size();
    out.resize(at + 64 + 2 * path.size());
    char* r = &out[at];
    uint32_t id = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(upper.c_str()),
                                              static_cast<uInt>(2 * upper.size() + 2)));
    memcpy(r, &id, 4);
    uint64_t time = 0x01D9000000000000ull + n;
    memcpy(r + 4, &time, 8);
    memcpy(r + 12, &time, 8);
    uint32_t versions = 1 + n % 5, kb = 1 + n % 300;
    memcpy(r + 28, &versions, 4);
    memcpy(r + 32, &kb, 4);
    uint16_t flags = RF_BACKED_UP;
    memcpy(r + 36, &flags, 2);
    r[38] = 0x21;
    r[39] = 2;
    uint16_t length = static_cast<uint16_t>(path.size());
    memcpy(r + 60, &length, 2);
    memcpy(r + 62, path.data(), 2 * path.size());
}

int BenchLoad(DWORD records)
{
    const wchar_t* folder = L"S:\\BenchLoad\\";
    CreateDirectoryW(L"S:\\BenchLoad", nullptr);
    const std::wstring file = std::wstring(folder) + L"Database.dat";
    {
        HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            printf("cannot create %ls\n", file.c_str());
            return 1;
        }
        std::string chunk(1024, '\0');
        memcpy(&chunk[0], DATABASE_HEADER_TEXT, 64);
        std::mt19937 random(7);
        const wchar_t* words[] = {L"Documents", L"Projects", L"Reports", L"Archive 2023", L"Photos", L"Letters",
                                  L"Invoices", L"Source", L"Drafts", L"Shared"};
        DWORD written = 0;
        for (DWORD n = 0; n < records; ++n) {
            wchar_t path[128];
            swprintf(path, 128, L"C:\\Users\\Someone\\%ls\\%ls\\file %07lu of the set.txt", words[random() % 10],
                     words[random() % 10], static_cast<unsigned long>(n));
            AppendRecord(chunk, path, n);
            if (chunk.size() > (1 << 20)) {
                WriteFile(out, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
                chunk.clear();
            }
        }
        WriteFile(out, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
        CloseHandle(out);
    }

    HWND window = QuietMessageWindow();
    CBackupEngine engine;
    engine.NotifyWindow = window;
    engine.SetStorageLocation("S:\\BenchLoad\\");
    engine.DatabaseFile = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    GetFileSizeEx(engine.DatabaseFile, &size);
    // A first load warms the file cache and the engine's buffers; the second one is measured.
    engine.LoadIndex(1);
    engine.DropIndex();
    engine.FilesStored = 0;
    const SIZE_T before = PrivateBytes();
    const double start = Now();
    engine.LoadIndex(1);
    const double seconds = Now() - start;
    const SIZE_T after = PrivateBytes();
    printf("LoadIndex: %lu records, %.1f MB file, %.3f s, %.0f records/s (target >= 1000000)\n",
           static_cast<unsigned long>(engine.FilesStored), size.QuadPart / 1048576.0, seconds,
           engine.FilesStored / seconds);
    printf("index memory: %.1f bytes per record beyond the file (target <= 80)\n",
           (static_cast<double>(after) - static_cast<double>(before)) / engine.FilesStored);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    CloseHandle(engine.DatabaseFile);
    engine.DatabaseFile = INVALID_HANDLE_VALUE;
    DeleteFileW(file.c_str());
    return 0;
}

int BenchCompress(const wchar_t* path)
{
    HANDLE in = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) {
        printf("cannot open %ls\n", path);
        return 1;
    }
    LARGE_INTEGER size;
    GetFileSizeEx(in, &size);
    std::vector<BYTE> data(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    for (size_t at = 0; at < data.size(); at += got)
        if (!ReadFile(in, data.data() + at, static_cast<DWORD>(std::min<size_t>(1 << 24, data.size() - at)), &got, nullptr) || !got)
            break;
    CloseHandle(in);
    const double mb = data.size() / 1048576.0;

    // Best of three interleaved rounds of each, so that load from other programs on the
    // machine counts against neither side.
    std::vector<BYTE> packed(compressBound(static_cast<uLong>(data.size())));
    uLongf packedLength = 0;
    std::vector<BYTE> plain(data.size());
    uLongf plainLength = 0;
    std::vector<BYTE> ours;
    ours.reserve(packed.size());
    CCompressStream stream;
    stream.SetLevel(6, ENGINE_COPY_BUFFER_SIZE);
    double zlibDeflate = 1e30, zlibInflate = 1e30, ourDeflate = 1e30, ourInflate = 1e30;
    bool same = true;
    for (int round = 0; round < 3; ++round) {
        // zlib's own one-shot calls.
        packedLength = static_cast<uLongf>(packed.size());
        double t = Now();
        compress2(packed.data(), &packedLength, data.data(), static_cast<uLong>(data.size()), 6);
        zlibDeflate = std::min(zlibDeflate, Now() - t);
        plainLength = static_cast<uLongf>(plain.size());
        t = Now();
        uncompress(plain.data(), &plainLength, packed.data(), packedLength);
        zlibInflate = std::min(zlibInflate, Now() - t);

        // The stream as the copy loop and the extraction drive it; only the stream's calls are
        // timed (the copy loop writes each output straight to its file).
        ours.clear();
        double spent = 0;
        t = Now();
        stream.BeginDeflate();
        spent += Now() - t;
        for (size_t at = 0;;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(ENGINE_COPY_BUFFER_SIZE, data.size() - at));
            const bool final = at + piece == data.size();
            uint32_t outLength = 0, used = 0;
            t = Now();
            const BYTE* out = stream.Deflate(data.data() + at, piece, &outLength, &used, final);
            spent += Now() - t;
            if (!out) {
                printf("deflate failed\n");
                return 1;
            }
            ours.insert(ours.end(), out, out + outLength);
            at += used;
            if (final && used == piece)
                break;
        }
        ourDeflate = std::min(ourDeflate, spent);

        size_t restored = 0;
        spent = 0;
        t = Now();
        stream.BeginInflate();
        spent += Now() - t;
        for (size_t at = 0; stream.state != CCompressStream::IDLE;) {
            const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(ENGINE_COPY_BUFFER_SIZE, ours.size() - at));
            uint32_t outLength = 0, used = 0;
            t = Now();
            const BYTE* out = stream.Inflate(ours.data() + at, piece, &outLength, &used, at + piece == ours.size());
            spent += Now() - t;
            if (!out) {
                printf("inflate failed\n");
                return 1;
            }
            same = same && restored + outLength <= data.size() && memcmp(data.data() + restored, out, outLength) == 0;
            restored += outLength;
            at += used;
        }
        ourInflate = std::min(ourInflate, spent);
        same = same && restored == data.size() && plainLength == data.size() &&
               stream.adler == adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
    }
    printf("data: %.1f MB, level 6 compresses to %.1f%%, round trip %s\n", mb, 100.0 * ours.size() / data.size(),
           same ? "exact" : "DIFFERS");
    printf("deflate: stream %.1f MB/s, zlib compress2 %.1f MB/s, ratio %.3f (target >= 0.95)\n", mb / ourDeflate,
           mb / zlibDeflate, zlibDeflate / ourDeflate);
    printf("inflate: stream %.1f MB/s, zlib uncompress %.1f MB/s, ratio %.3f (target >= 0.95)\n", mb / ourInflate,
           mb / zlibInflate, zlibInflate / ourInflate);
    return same ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 2 && wcscmp(argv[1], L"load") == 0)
        return BenchLoad(argc >= 3 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : 1000000);
    if (argc >= 3 && wcscmp(argv[1], L"compress") == 0)
        return BenchCompress(argv[2]);
    printf("usage: bench_database load [records] | compress FILE\n");
    return 2;
}
