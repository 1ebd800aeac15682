// The storage's own items carried to a new location, and the form of the store noted in the
// header of its database so that a start with a changed configuration converts it first.
#include "BackupEngine.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "FileWrappers.h"
#include "ownership/OwnedHandle.h"

namespace {

// The files of its own that the engine and the setup wizard keep in a storage folder.
constexpr const WCHAR* STORAGE_OWN_FILES[] = {
    L"Database.dat", L"README.TXT",  L"Databas$.dat", L"Databas%.dat",  L"Backup.tmp",
    L"Backup$.tmp",  L"Spinning.tmp", L"Convert.tmp",  L"Convert$.tmp",
};

bool IsOwnFile(const WCHAR* name)
{
    for (const WCHAR* own : STORAGE_OWN_FILES)
        if (_wcsicmp(name, own) == 0)
            return true;
    return false;
}

// A slot folder: "X" and a decimal number.
bool IsSlotFolder(const WCHAR* name)
{
    if ((name[0] != L'X' && name[0] != L'x') || !name[1])
        return false;
    for (const WCHAR* at = name + 1; *at; ++at)
        if (!iswdigit(*at))
            return false;
    return true;
}

std::wstring WideOf(const char* ansi)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    std::wstring out(n > 0 ? static_cast<size_t>(n - 1) : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n);
    return out;
}

// A move that may cross volumes; a read-only file keeps its attributes wherever it ends up.
bool MoveAnywhere(const std::wstring& from, const std::wstring& to)
{
    if (RunningOnWindows9x())
        return MoveFileX(from.c_str(), to.c_str()) != 0;
    const DWORD attributes = GetFileAttributesX(from.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly)
        SetFileAttributesX(from.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    const bool moved = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED) != 0;
    if (readOnly)
        SetFileAttributesX(moved ? to.c_str() : from.c_str(), attributes);
    return moved;
}

// The storage walk: the own items of the top folder, everything below the slot folders.
class StorageWalk {
public:
    StorageWalk(CBackupEngine& engine, std::wstring from, std::wstring to)
        : engine_(engine), from_(std::move(from)), to_(std::move(to))
    {
    }

    // Counting pass (moving false) or moving pass. False when a folder cannot be searched or a
    // file cannot be moved.
    bool Walk(bool moving) { return WalkFolder(L"", true, moving); }
    DWORD Files() const { return files_; }
    const std::wstring& Failed() const { return failed_; }

    // Everything moved goes back, newest move first.
    void MoveBack()
    {
        for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) {
            engine_.StoreStep();
            MoveAnywhere(it->second, it->first);
        }
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            RemoveDirectoryX((to_ + *it).c_str());
        moved_.clear();
    }

    // The emptied slot folders of the old place, deepest first.
    void RemoveOldFolders()
    {
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
            RemoveDirectoryX((from_ + *it).c_str());
    }

private:
    bool WalkFolder(const std::wstring& relative, bool top, bool moving)
    {
        WIN32_FIND_DATAW found;
        OwnedFind find(FindFirstFileX((from_ + relative + L"*").c_str(), &found));
        if (!find)
            return !top;  // an empty top folder has nothing to move
        do {
            const WCHAR* name = found.cFileName;
            if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
                continue;
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // At the top only the storage's own items; the user's other files stay.
            if (top && !(folder ? IsSlotFolder(name) : IsOwnFile(name)))
                continue;
            const std::wstring path = relative + name;
            if (folder) {
                if (moving) {
                    CreateDirectoryX((to_ + path).c_str());
                    folders_.push_back(path);
                }
                if (!WalkFolder(path + L"\\", false, moving))
                    return false;
                continue;
            }
            if (!moving) {
                ++files_;
                continue;
            }
            if (!MoveOne(path))
                return false;
        } while (FindNextFileX(find.Get(), &found));
        return true;
    }

    bool MoveOne(const std::wstring& path)
    {
        const std::wstring from = from_ + path;
        const std::wstring to = to_ + path;
        engine_.Notify(engine_.NotifyWindow, WM_ENGINE_OP_PROGRESS, OP_CHANGE_PARAMETERS,
                       static_cast<LPARAM>(++done_));
        if (GetFileAttributesX(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
            engine_.StoreStep();
            SetFileAttributesX(to.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileX(to.c_str());
        }
        engine_.StoreStep();
        if (!MoveAnywhere(from, to)) {
            failed_ = to;
            return false;
        }
        moved_.emplace_back(from, to);
        return true;
    }

    CBackupEngine& engine_;
    std::wstring from_;
    std::wstring to_;
    DWORD files_ = 0;
    DWORD done_ = 0;
    std::vector<std::pair<std::wstring, std::wstring>> moved_;
    std::vector<std::wstring> folders_;  // relative, in the order made
    std::wstring failed_;
};

// The size of a file, or -1 when it is not there.
LONGLONG SizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return static_cast<LONGLONG>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

}  // namespace

int CBackupEngine::MoveStorage(const char* oldFolder, const char* newFolder)
{
    const std::wstring from = WideOf(oldFolder);
    const std::wstring to = WideOf(newFolder);
    if (from.empty() || to.empty()) {
        PostOutOfMemory();
        return 1;
    }
    // A database with records at the new place is another storage: it is never overwritten.
    const std::wstring targetDatabase = to + L"Database.dat";
    if (SizeOf(targetDatabase) > static_cast<LONGLONG>(DATABASE_HEADER_SIZE)) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(targetDatabase.c_str()));
        return 1;
    }
    StorageWalk walk(*this, from, to);
    if (!walk.Walk(false))
        return 1;
    Notify(NotifyWindow, WM_ENGINE_OP_STARTED, OP_CHANGE_PARAMETERS, static_cast<LPARAM>(walk.Files()));
    CreatePathFolders((to + L"Database.dat").c_str());
    int result = 0;
    if (!walk.Walk(true)) {
        const std::wstring failed = walk.Failed().empty() ? to : walk.Failed();
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_WRITE_FILE, reinterpret_cast<LPARAM>(failed.c_str()));
        walk.MoveBack();
        result = 1;
    } else {
        walk.RemoveOldFolders();
    }
    Notify(NotifyWindow, WM_ENGINE_OP_FINISHED, OP_CHANGE_PARAMETERS, static_cast<LPARAM>(walk.Files()));
    return result;
}

bool CBackupEngine::ReadStoredForm(int32_t* maxVersions, int32_t* compression, int32_t* encryption)
{
    if (!DatabaseOpen())
        return false;
    StorageFormNote note{};
    LARGE_INTEGER at;
    at.QuadPart = STORAGE_FORM_OFFSET;
    DWORD got = 0;
    if (!SetFilePointerEx(DatabaseFile, at, nullptr, FILE_BEGIN) ||
        !ReadFile(DatabaseFile, &note, sizeof note, &got, nullptr) || got != sizeof note ||
        memcmp(note.magic, STORAGE_FORM_MAGIC, sizeof note.magic) != 0 || note.maxVersions == 0 ||
        note.maxVersions > 0xFFFF || note.compression > 9)
        return false;
    *maxVersions = static_cast<int32_t>(note.maxVersions);
    *compression = static_cast<int32_t>(note.compression);
    *encryption = static_cast<int32_t>(note.encryption);
    return true;
}

int CBackupEngine::WriteStoredForm()
{
    LARGE_INTEGER size{};
    if (!DatabaseOpen() || !GetFileSizeEx(DatabaseFile, &size) || size.QuadPart < DATABASE_HEADER_SIZE ||
        Settings.MaxVersions <= 0)
        return 1;
    StorageFormNote note{};
    memcpy(note.magic, STORAGE_FORM_MAGIC, sizeof note.magic);
    note.maxVersions = static_cast<uint32_t>(Settings.MaxVersions);
    note.compression = static_cast<uint32_t>(Settings.Compression);
    note.encryption = static_cast<uint32_t>(Settings.Encryption);
    LARGE_INTEGER at;
    at.QuadPart = STORAGE_FORM_OFFSET;
    DWORD written = 0;
    return SetFilePointerEx(DatabaseFile, at, nullptr, FILE_BEGIN) &&
                   WriteFile(DatabaseFile, &note, sizeof note, &written, nullptr) && written == sizeof note
               ? 0
               : 1;
}

bool CBackupEngine::ApplyStoredFormAtStart()
{
    if (!DatabaseOpen() || !Config)
        return false;
    int32_t versions = 0, level = 0, encryption = 0;
    if (!ReadStoredForm(&versions, &level, &encryption)) {
        (void)WriteStoredForm();  // from now on the storage says which form it has
        return false;
    }
    if (versions == Settings.MaxVersions && level == Settings.Compression && encryption == Settings.Encryption)
        return false;
    // The store keeps its form until the change has converted it; only the conversion takes
    // the configured one over.
    EngineSettings configured = Settings;
    Settings.MaxVersions = versions;
    Settings.Compression = level;
    Settings.Encryption = encryption;
    Compressor.SetLevel(level, ENGINE_COPY_BUFFER_SIZE);
    const bool compressionChanged = (level == 0) != (configured.Compression == 0);
    const bool encryptionChanged = encryption != configured.Encryption;
    // Staged here, at the storage the engine has open: the configuration record belongs to the
    // user-interface thread, and a start moves no storage.
    if (!StorageFolder || !LockRequest())
        return false;
    bool queued = false;
    const DWORD length = static_cast<DWORD>(strlen(StorageFolder) + 1);
    if (Requests.WaitingCode() == OP_NONE && StagedLocation.Ensure(length) == 0) {
        memcpy(StagedLocation.data, StorageFolder.data, length);
        StagedSettings = configured;
        queued = SubmitRequest(ChangeParametersRequest{encryptionChanged, compressionChanged, false}) ==
                 SubmitResult::Queued;
    }
    UnlockRequest();
    FormChangeQueued = queued;
    return queued;
}
