#include "TrackerRecord.h"

#include <cstring>

#include "TrackerRoots.h"

namespace tracker {

namespace {

constexpr char kMagic[4] = {'T', 'S', 'R', 'T'};
constexpr DWORD kVersion = 1;

// Reads the record's fields in order; any read past the end marks it failed.
class RecordReader {
public:
    RecordReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_size; }
    void Get(void* out, size_t size)
    {
        if (!m_ok || size > m_size - m_at) {
            m_ok = false;
            std::memset(out, 0, size);
            return;
        }
        std::memcpy(out, m_data + m_at, size);
        m_at += size;
    }
    template <class T>
    T Value()
    {
        T value{};
        Get(&value, sizeof value);
        return value;
    }
    std::wstring Text()
    {
        const WORD chars = Value<WORD>();
        std::wstring text(chars, L'\0');
        if (chars)
            Get(text.data(), 2u * chars);
        return text;
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

}  // namespace

DWORD Fnv1a(const BYTE* data, size_t size, DWORD start)
{
    DWORD hash = start;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

RecordWriter::RecordWriter()
{
    Put(kMagic, sizeof kMagic);
    PutU32(kVersion);
    m_rootCountAt = m_bytes.size();
    PutU32(0);
}

void RecordWriter::Put(const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void RecordWriter::PutText(const std::wstring& text)
{
    const WORD chars = static_cast<WORD>(text.size() > 0xFFFF ? 0xFFFF : text.size());
    Put(&chars, sizeof chars);
    Put(text.data(), 2u * chars);
}

void RecordWriter::Patch(size_t at, DWORD value)
{
    std::memcpy(m_bytes.data() + at, &value, sizeof value);
}

void RecordWriter::BeginRoot(const std::wstring& root, DWORD volumeSerial)
{
    if (m_inFolder)
        Patch(m_entryCountAt, m_folderEntries);
    if (m_inRoot)
        Patch(m_folderCountAt, m_folders);
    m_inFolder = false;
    m_inRoot = true;
    ++m_roots;
    m_folders = 0;
    PutText(root);
    PutU32(volumeSerial);
    m_folderCountAt = m_bytes.size();
    PutU32(0);
}

void RecordWriter::BeginFolder(const std::wstring& path)
{
    if (m_inFolder)
        Patch(m_entryCountAt, m_folderEntries);
    m_inFolder = true;
    ++m_folders;
    m_folderEntries = 0;
    PutText(path);
    m_entryCountAt = m_bytes.size();
    PutU32(0);
}

void RecordWriter::Entry(const std::wstring& name, ULONGLONG size, ULONGLONG lastWrite, DWORD attributes)
{
    if (name.size() > 0xFFFF)
        return;  // no file system has such names; never written half
    PutText(name);
    Put(&size, sizeof size);
    Put(&lastWrite, sizeof lastWrite);
    PutU32(attributes);
    ++m_folderEntries;
    ++m_entries;
}

const std::vector<BYTE>& RecordWriter::Finish()
{
    if (m_inFolder)
        Patch(m_entryCountAt, m_folderEntries);
    if (m_inRoot)
        Patch(m_folderCountAt, m_folders);
    m_inFolder = m_inRoot = false;
    Patch(m_rootCountAt, m_roots);
    PutU32(Fnv1a(m_bytes.data(), m_bytes.size()));
    return m_bytes;
}

bool ReadWholeFile(const std::wstring& path, std::vector<BYTE>* bytes)
{
    bytes->clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (1ll << 31);
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            DWORD got = 0;
            const DWORD want = static_cast<DWORD>(bytes->size() - done > (1u << 20) ? (1u << 20) : bytes->size() - done);
            ok = ReadFile(file, bytes->data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    if (!ok)
        bytes->clear();
    return ok;
}

bool WriteRecordFile(const std::wstring& path, const std::vector<BYTE>& bytes)
{
    const std::wstring fresh = path + L".new";
    const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > (1u << 20) ? (1u << 20) : bytes.size() - done);
        DWORD written = 0;
        ok = WriteFile(file, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    CloseHandle(file);
    if (ok)
        ok = MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok)
        DeleteFileW(fresh.c_str());
    return ok;
}

bool ParseRecord(const std::vector<BYTE>& bytes, std::vector<RecordedRoot>* roots)
{
    roots->clear();
    constexpr size_t kHeader = sizeof kMagic + 2 * sizeof(DWORD);
    if (bytes.size() < kHeader + sizeof(DWORD) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const size_t body = bytes.size() - sizeof(DWORD);
    DWORD stored = 0;
    std::memcpy(&stored, bytes.data() + body, sizeof stored);
    if (Fnv1a(bytes.data(), body) != stored)
        return false;

    RecordReader in(bytes.data() + sizeof kMagic, body - sizeof kMagic);
    if (in.Value<DWORD>() != kVersion)
        return false;
    const DWORD rootCount = in.Value<DWORD>();
    std::vector<RecordedRoot> read;
    for (DWORD r = 0; r < rootCount && in.Ok(); ++r) {
        RecordedRoot root;
        root.root = in.Text();
        root.volumeSerial = in.Value<DWORD>();
        const DWORD folders = in.Value<DWORD>();
        for (DWORD f = 0; f < folders && in.Ok(); ++f) {
            RecordedFolder folder;
            folder.path = in.Text();
            const DWORD entries = in.Value<DWORD>();
            for (DWORD e = 0; e < entries && in.Ok(); ++e) {
                RecordedFile file;
                file.name = in.Text();
                file.size = in.Value<ULONGLONG>();
                file.lastWrite = in.Value<ULONGLONG>();
                file.attributes = in.Value<DWORD>();
                if (!file.name.empty())
                    folder.entries.emplace(FoldCase(file.name), std::move(file));
            }
            root.folders.emplace(FoldCase(folder.path), std::move(folder));
        }
        read.push_back(std::move(root));
    }
    if (!in.Ok() || !in.AtEnd())
        return false;
    roots->swap(read);
    return true;
}

bool ReadRecordFile(const std::wstring& path, std::vector<RecordedRoot>* roots)
{
    roots->clear();
    std::vector<BYTE> bytes;
    return ReadWholeFile(path, &bytes) && ParseRecord(bytes, roots);
}

}  // namespace tracker
