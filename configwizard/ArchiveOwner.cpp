#include "ArchiveOwner.h"

#include "BackupLocation.h"
#include "CategoryTables.h"
#include "DatabaseHeader.h"
#include "FileHandle.h"
#include "PelandraIds.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

#include <windows.h>
#include <rpc.h>

#include <algorithm>
#include <cstring>

namespace {

// An open registry key, closed when it goes.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey()
    {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The database file opened for the claim, shared with the main program of another user.
class DatabaseFile {
public:
    DatabaseFile(const std::string& path, DWORD access)
        : m_file(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    bool Valid() const { return m_file.Valid(); }
    uint64_t Size() const
    {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_file.Get(), &size) ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    // The first 1024 bytes, zeros beyond the end of a shorter file.
    [[nodiscard]] bool ReadHeader(DatabaseHeader& header) const
    {
        memset(&header, 0, sizeof(header));
        DWORD read = 0;
        return SetFilePointer(m_file.Get(), 0, nullptr, FILE_BEGIN) == 0 &&
               ReadFile(m_file.Get(), &header, sizeof(header), &read, nullptr);
    }
    [[nodiscard]] bool WriteHeader(const DatabaseHeader& header) const
    {
        DWORD written = 0;
        return SetFilePointer(m_file.Get(), 0, nullptr, FILE_BEGIN) == 0 &&
               WriteFile(m_file.Get(), &header, sizeof(header), &written, nullptr) && written == sizeof(header);
    }

private:
    FileHandle m_file;
};

// A text field of the header, read no further than its bound.
std::string BoundedText(const char* field, size_t bound)
{
    return std::string(field, strnlen(field, bound));
}

bool HasHeaderText(const DatabaseHeader& header)
{
    return memcmp(header.text, DATABASE_HEADER_TEXT, sizeof(header.text)) == 0;
}

// The value's text measured in a zeroed buffer: the registry may report the size with or
// without a terminator.
std::string QueryUserId(HKEY key, const std::string& owner)
{
    char buffer[64] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, UserIdValueName(owner).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    std::string id(buffer, strnlen(buffer, sizeof(buffer)));
    return id.size() == kUserIdLength ? id : std::string();
}

// This user's identifier for a claim; a key or value that cannot be read is reported (130).
std::string ReadUserIdForClaim(const std::string& owner)
{
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS) {
        ShowWizardMessage(IDS_WARN_USER_ID, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
        return {};
    }
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), UserIdValueName(owner).c_str(), nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        ShowWizardMessage(IDS_WARN_USER_ID, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
        return {};
    }
    return QueryUserId(key.Get(), owner);
}

// Asks about the archive of another owner: 2 to choose another location, 1 to take it over.
int AskAboutOtherArchive(const DatabaseHeader& header)
{
    const std::string recordedOwner = BoundedText(header.ownerName, sizeof(header.ownerName));
    const bool locked = header.ownerFlag != 0;
    UINT textId = recordedOwner.empty() ? (locked ? IDS_ERR_UNKNOWN_ARCHIVE : IDS_ASK_UNKNOWN_ARCHIVE)
                                        : (locked ? IDS_ERR_OTHER_ARCHIVE : IDS_ASK_OTHER_ARCHIVE);
    if (locked) {
        ShowWizardMessage(textId, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR, recordedOwner);
        return CLAIM_CHOOSE_ANOTHER;
    }
    int answer = ShowWizardMessage(textId, IDS_CAPTION_WARNING, MB_YESNO | MB_ICONWARNING, recordedOwner);
    return answer == IDYES ? CLAIM_CHOOSE_ANOTHER : CLAIM_USABLE;
}

void StampHeader(DatabaseHeader& header, const std::string& owner, const std::string& userId)
{
    memcpy(header.text, DATABASE_HEADER_TEXT, sizeof(header.text));
    header.zero1[0] = 0;  // the text's terminator
    memset(header.ownerName, 0, sizeof(header.ownerName));
    memcpy(header.ownerName, owner.data(), std::min(owner.size(), sizeof(header.ownerName)));
    memset(header.userId, 0, sizeof(header.userId));
    memcpy(header.userId, userId.data(), std::min(userId.size(), kUserIdLength));
    header.ownerFlag = 0;
}

}  // namespace

std::string UserIdValueName(const std::string& owner)
{
    return "User " + owner;
}

std::string ReadUserId(const std::string& owner)
{
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return {};
    return QueryUserId(key.Get(), owner);
}

int EnsureUserId(const std::string& owner)
{
    RegistryKey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        key.Out(), nullptr) != ERROR_SUCCESS) {
        ShowWizardMessage(IDS_WARN_USER_ID, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (!QueryUserId(key.Get(), owner).empty())
        return 1;
    UUID uuid{};
    RPC_CSTR text = nullptr;
    bool stored = false;
    if (UuidCreate(&uuid) == RPC_S_OK && UuidToStringA(&uuid, &text) == RPC_S_OK) {
        // The 36 characters without a terminating zero.
        stored = strlen(reinterpret_cast<char*>(text)) == kUserIdLength &&
                 RegSetValueExA(key.Get(), UserIdValueName(owner).c_str(), 0, REG_SZ, text, kUserIdLength) ==
                     ERROR_SUCCESS;
        RpcStringFreeA(&text);
    }
    if (!stored)
        ShowWizardMessage(IDS_WARN_USER_ID, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
    return 1;
}

int ReadRegisteredOwner(std::string& name)
{
    name.clear();
    const char* keyName = TheWizard().RunningOnNT ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                                                  : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    RegistryKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return 0;
    // Room for a name longer than the limit, so that one is seen and refused rather than cut.
    char buffer[kMaxConfigText + 8] = {};
    DWORD size = sizeof(buffer) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key.Get(), "RegisteredOwner", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    size_t length = strnlen(buffer, sizeof(buffer));
    if (length > kMaxConfigText)
        return 0;
    name.assign(buffer, length);
    return 1;
}

int CheckArchiveOwner(const std::string& folder, const std::string& owner)
{
    bool empty = false;
    {
        DatabaseFile database(JoinPath(folder, DATABASE_FILE_NAME_WIZARD), GENERIC_READ);
        if (!database.Valid()) {
            ShowWizardMessage(IDS_WARN_CHECK_ARCHIVE, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
            return 1;
        }
        empty = database.Size() == 0;
    }
    if (empty)
        ClaimArchive(folder, owner);
    return 1;
}

int ClaimArchive(const std::string& folder, const std::string& owner)
{
    DatabaseFile database(JoinPath(folder, DATABASE_FILE_NAME_WIZARD), GENERIC_READ | GENERIC_WRITE);
    if (!database.Valid()) {
        ShowWizardMessage(IDS_WARN_CHECK_ARCHIVE, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
        return CLAIM_USABLE;
    }
    const std::string userId = ReadUserIdForClaim(owner);
    DatabaseHeader header{};
    if (database.Size() > 0) {
        if (!database.ReadHeader(header)) {
            ShowWizardMessage(IDS_WARN_CHECK_ARCHIVE, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
            return CLAIM_USABLE;
        }
        // A database of the old format has no header to claim: its records start at byte 0.
        if (!HasHeaderText(header))
            return CLAIM_USABLE;
        if (CategoryTables::EqualFoldingAZ(BoundedText(header.userId, kUserIdLength), userId))
            return CLAIM_USABLE;
        if (AskAboutOtherArchive(header) == CLAIM_CHOOSE_ANOTHER)
            return CLAIM_CHOOSE_ANOTHER;
    }
    StampHeader(header, owner.size() > kMaxConfigText ? std::string() : owner, userId);
    if (!database.WriteHeader(header))
        ShowWizardMessage(IDS_WARN_CHECK_ARCHIVE, IDS_CAPTION_WARNING, MB_OK | MB_ICONWARNING);
    return CLAIM_USABLE;
}
