#include "ReportJournal.h"

#include <cstring>

#include "TrackerRecord.h"
#include "TrackerRoots.h"

namespace tracker {

namespace {

constexpr char kMagic[4] = {'T', 'S', 'R', 'J'};
constexpr DWORD kVersion = 1;
constexpr DWORD kHeaderSize = sizeof kMagic + sizeof kVersion;

std::vector<BYTE> Header()
{
    std::vector<BYTE> bytes(kMagic, kMagic + sizeof kMagic);
    const BYTE* version = reinterpret_cast<const BYTE*>(&kVersion);
    bytes.insert(bytes.end(), version, version + sizeof kVersion);
    return bytes;
}

DWORD EntryCheck(WORD chars, const wchar_t* text)
{
    const DWORD start = Fnv1a(reinterpret_cast<const BYTE*>(&chars), sizeof chars);
    return Fnv1a(reinterpret_cast<const BYTE*>(text), 2u * chars, start);
}

// The paths of a journal file's whole entries, up to the first damaged one.
std::vector<std::wstring> ParseJournal(const std::vector<BYTE>& bytes)
{
    std::vector<std::wstring> paths;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return paths;
    DWORD version = 0;
    std::memcpy(&version, bytes.data() + sizeof kMagic, sizeof version);
    if (version != kVersion)
        return paths;
    size_t at = kHeaderSize;
    while (bytes.size() - at >= sizeof(WORD)) {
        WORD chars = 0;
        std::memcpy(&chars, bytes.data() + at, sizeof chars);
        const size_t size = sizeof(WORD) + 2u * chars + sizeof(DWORD);
        if (chars == 0 || size > bytes.size() - at)
            break;
        std::wstring path(chars, L'\0');
        std::memcpy(path.data(), bytes.data() + at + sizeof(WORD), 2u * chars);
        DWORD check = 0;
        std::memcpy(&check, bytes.data() + at + sizeof(WORD) + 2u * chars, sizeof check);
        if (check != EntryCheck(chars, path.c_str()) || path.find(L'\0') != std::wstring::npos)
            break;
        paths.push_back(std::move(path));
        at += size;
    }
    return paths;
}

}  // namespace

ReportJournal::~ReportJournal()
{
    CloseFile();
}

void ReportJournal::CloseFile()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

std::vector<std::wstring> ReportJournal::Open(const std::wstring& path)
{
    CloseFile();
    m_entries.clear();
    m_path = path;
    if (path.empty())
        return {};
    std::vector<BYTE> bytes;
    ReadWholeFile(path, &bytes);
    return ParseJournal(bytes);
}

void ReportJournal::PutEntry(std::vector<BYTE>* out, const std::wstring& path)
{
    const WORD chars = static_cast<WORD>(path.size());
    const DWORD check = EntryCheck(chars, path.c_str());
    const BYTE* count = reinterpret_cast<const BYTE*>(&chars);
    const BYTE* text = reinterpret_cast<const BYTE*>(path.c_str());
    const BYTE* tail = reinterpret_cast<const BYTE*>(&check);
    out->insert(out->end(), count, count + sizeof chars);
    out->insert(out->end(), text, text + 2u * chars);
    out->insert(out->end(), tail, tail + sizeof check);
}

void ReportJournal::Queued(const std::wstring& path)
{
    if (path.empty() || path.size() > 0xFFFF)
        return;
    Entry& entry = m_entries[FoldCase(path)];
    if (entry.path.empty())
        entry.path = path;
    entry.sequence = 0;
}

void ReportJournal::HandedOut(const std::wstring& path, unsigned long long sequence)
{
    if (path.empty() || path.size() > 0xFFFF)
        return;
    Entry& entry = m_entries[FoldCase(path)];
    if (entry.path.empty())
        entry.path = path;
    entry.sequence = sequence;
}

bool ReportJournal::Holds(const std::wstring& path) const
{
    return m_entries.count(FoldCase(path)) != 0;
}

bool ReportJournal::AppendBytes(const std::vector<BYTE>& bytes)
{
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = CreateFileW(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE)
            return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(m_file, &size) || size.QuadPart < kHeaderSize) {
            // A new or cut file starts with its header.
            const std::vector<BYTE> header = Header();
            DWORD written = 0;
            SetFilePointer(m_file, 0, nullptr, FILE_BEGIN);
            if (!WriteFile(m_file, header.data(), kHeaderSize, &written, nullptr) || written != kHeaderSize ||
                !SetEndOfFile(m_file)) {
                CloseFile();
                return false;
            }
        }
    }
    if (bytes.empty())
        return true;
    LARGE_INTEGER end{};
    DWORD written = 0;
    if (!SetFilePointerEx(m_file, end, nullptr, FILE_END) ||
        !WriteFile(m_file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        CloseFile();
        return false;
    }
    return true;
}

bool ReportJournal::Flush()
{
    if (m_path.empty())
        return false;
    std::vector<BYTE> bytes;
    for (auto& [key, entry] : m_entries)
        if (!entry.written)
            PutEntry(&bytes, entry.path);
    if (bytes.empty())
        return true;
    if (!AppendBytes(bytes))
        return false;
    for (auto& [key, entry] : m_entries)
        entry.written = true;
    return true;
}

bool ReportJournal::Rewrite()
{
    if (m_path.empty())
        return false;
    CloseFile();
    std::vector<BYTE> bytes = Header();
    for (const auto& [key, entry] : m_entries)
        PutEntry(&bytes, entry.path);
    // Beside and moved over: a program killed meanwhile leaves the old journal or the new one.
    if (!WriteRecordFile(m_path, bytes))
        return false;
    for (auto& [key, entry] : m_entries)
        entry.written = true;
    return AppendBytes({});
}

void ReportJournal::Trim(unsigned long long first, unsigned long long last)
{
    bool removed = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const unsigned long long sequence = it->second.sequence;
        if (sequence != 0 && sequence >= first && sequence <= last) {
            it = m_entries.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed || m_path.empty())
        return;
    if (m_entries.empty() && AppendBytes({})) {
        // Nothing left: the file keeps its header alone.
        LARGE_INTEGER header{};
        header.QuadPart = kHeaderSize;
        if (SetFilePointerEx(m_file, header, nullptr, FILE_BEGIN) && SetEndOfFile(m_file))
            return;
    }
    Rewrite();
}

}  // namespace tracker
