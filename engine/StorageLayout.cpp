// The storage folder's paths, the stored-version path of a record, folder creation and
// removal along a path, the long form of reported paths, and the file checksum.
#include "Adler32.h"
#include "BackupEngine.h"
#include "FileWrappers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>

namespace {

// Index just behind the root of a path ("X:\" or "\\server\share\"), or 0 when a network
// path has no backslash behind its share name.
size_t RootLength(const WCHAR* path, size_t length)
{
    if (length >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const WCHAR* server = wcschr(path + 2, L'\\');
        if (!server)
            return 0;
        const WCHAR* share = wcschr(server + 1, L'\\');
        return share ? static_cast<size_t>(share - path) + 1 : 0;
    }
    const WCHAR* first = wcschr(path, L'\\');
    return first ? static_cast<size_t>(first - path) + 1 : 0;
}

size_t RootLengthAnsi(const char* path)
{
    if (path[0] == '\\' && path[1] == '\\') {
        const char* server = strchr(path + 2, '\\');
        if (!server || server == path + 2)
            return 0;
        const char* share = strchr(server + 1, '\\');
        return share && share != server + 1 ? static_cast<size_t>(share - path) + 1 : 0;
    }
    return path[0] && path[1] == ':' && path[2] == '\\' ? 3 : 0;
}

// folder + name into a growing ANSI buffer.
int JoinAnsi(char** buffer, DWORD* capacity, const char* folder, size_t folderLength, const char* name)
{
    const size_t nameLength = strlen(name);
    if (EnsureCapacity(buffer, capacity, static_cast<DWORD>(folderLength + nameLength + 1)))
        return 1;
    memcpy(*buffer, folder, folderLength);
    memcpy(*buffer + folderLength, name, nameLength + 1);
    return 0;
}

// The long form of a folder (ANSI, ending in '\\') in a new buffer: every folder by its long
// name, or the folder as given while it cannot be found (*resolved false). Its capacity is
// *capacity; none when out of memory.
WCHAR* LongFolderForm(const char* folder, DWORD* capacity, bool* resolved)
{
    *resolved = false;
    const int wide = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
    if (wide <= 0)
        return nullptr;
    std::wstring given(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, folder, -1, given.data(), wide);
    std::wstring form = given.c_str();
    const DWORD needed = GetLongPathNameW(given.c_str(), nullptr, 0);
    if (needed > 0) {
        std::wstring resolvedForm(needed, L'\0');
        const DWORD got = GetLongPathNameW(given.c_str(), resolvedForm.data(), needed);
        if (got > 0 && got < needed) {
            resolvedForm.resize(got);
            if (resolvedForm.back() != L'\\')
                resolvedForm += L'\\';
            form = resolvedForm;
            *resolved = true;
        }
    }
    *capacity = static_cast<DWORD>((form.size() + 1) * sizeof(WCHAR));
    auto* out = static_cast<WCHAR*>(malloc(*capacity));
    if (out)
        wmemcpy(out, form.c_str(), form.size() + 1);
    return out;
}

}  // namespace

void CBackupEngine::ResolveStorageFolderLong()
{
    if (StorageFolderResolved || !StorageFolder)
        return;
    bool resolved = false;
    DWORD capacity = 0;
    WCHAR* form = LongFolderForm(StorageFolder, &capacity, &resolved);
    if (!form || !resolved || !LockRequest()) {
        free(form);
        return;
    }
    std::swap(StorageFolderLong, form);
    StorageFolderLongCapacity = capacity;
    StorageFolderResolved = true;
    UnlockRequest();
    free(form);
}

int CBackupEngine::SetStorageLocation(const char* folder)
{
    // Only a drive folder (X:\...) or a network folder (\\server\share\...) ending in '\' can
    // hold a storage; anything else would land the database in some current folder.
    const size_t length = folder ? strlen(folder) : 0;
    const size_t root = folder ? RootLengthAnsi(folder) : 0;
    if (!root || folder[length - 1] != '\\') {
        if (LockRequest()) {
            StorageSet = 0;
            UnlockRequest();
        }
        return 1;
    }

    // The new paths are built in fresh buffers and swapped in whole under the request mutex: the
    // user-interface thread and the driver-report thread read them meanwhile, and a buffer grown
    // in place under their reading would be freed memory.
    char** const ansiPaths[] = {&StorageFolder, &StorageRoot, &DatabasePath, &NewDatabasePath, &SpinningPath};
    DWORD* const ansiCapacities[] = {&StorageFolderCapacity, &StorageRootCapacity, &DatabasePathCapacity,
                                     &NewDatabasePathCapacity, &SpinningPathCapacity};
    const char* const names[] = {"", "", "Database.dat", "Databas$.dat", "Spinning.tmp"};
    char* built[5] = {};
    DWORD builtCapacity[5] = {};
    bool failed = false;
    for (int i = 0; i < 5 && !failed; ++i)
        failed = JoinAnsi(&built[i], &builtCapacity[i], folder, i == 1 ? root : length, names[i]) != 0;
    WCHAR* backupTmp = nullptr;
    DWORD backupTmpCapacity = 0;
    if (!failed) {
        const int wide = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
        const WCHAR name[] = L"Backup.tmp";
        failed = wide <= 0 || EnsureCapacity(&backupTmp, &backupTmpCapacity,
                                             static_cast<DWORD>((wide - 1 + wcslen(name) + 1) * sizeof(WCHAR)));
        if (!failed) {
            MultiByteToWideChar(CP_ACP, 0, folder, -1, backupTmp, wide);
            wcscpy(backupTmp + wide - 1, name);
        }
    }
    bool resolved = false;
    DWORD longCapacity = 0;
    WCHAR* longForm = failed ? nullptr : LongFolderForm(folder, &longCapacity, &resolved);
    failed = failed || !longForm;
    const bool locked = !failed && LockRequest();
    if (locked) {
        std::swap(StorageFolderLong, longForm);
        std::swap(StorageFolderLongCapacity, longCapacity);
        StorageFolderResolved = resolved;
        for (int i = 0; i < 5; ++i) {
            std::swap(*ansiPaths[i], built[i]);
            std::swap(*ansiCapacities[i], builtCapacity[i]);
        }
        std::swap(BackupTmpPath, backupTmp);
        std::swap(BackupTmpPathCapacity, backupTmpCapacity);
        StorageSet = 1;
        UnlockRequest();
    }
    // The buffers left here are the old paths, or the new ones that were not taken.
    for (char* buffer : built)
        free(buffer);
    free(backupTmp);
    free(longForm);
    if (failed) {
        if (LockRequest()) {
            StorageSet = 0;
            UnlockRequest();
        }
        PostOutOfMemory();
    }
    return locked ? 0 : 1;
}

WCHAR* CBackupEngine::StoragePath(const WCHAR* recordPath, DWORD slot, int buffer)
{
    if (!StorageFolder)
        return nullptr;  // no storage yet: a bare "X0\..." would be relative to any folder
    char slotText[16];
    const int slotLength = snprintf(slotText, sizeof slotText, "X%lu\\", static_cast<unsigned long>(slot));
    const int folderChars = MultiByteToWideChar(CP_ACP, 0, StorageFolder, -1, nullptr, 0) - 1;
    const size_t pathLength = wcslen(recordPath);
    const size_t need = (pathLength + (folderChars > 0 ? folderChars : 0) + slotLength) * sizeof(WCHAR) + sizeof(WCHAR);
    if (folderChars <= 0 || need > 0x7FFFFFFF ||
        EnsureCapacity(&VersionPath[buffer], &VersionPathCapacity[buffer], static_cast<DWORD>(need))) {
        PostOutOfMemory();
        return nullptr;
    }
    WCHAR* out = VersionPath[buffer];
    MultiByteToWideChar(CP_ACP, 0, StorageFolder, -1, out, folderChars + 1);
    WCHAR* at = out + folderChars;
    for (int i = 0; i < slotLength; ++i)
        *at++ = static_cast<WCHAR>(slotText[i]);
    const WCHAR* rest = recordPath;
    if (pathLength > 1 && recordPath[1] == L':') {
        *at++ = recordPath[0];  // C:\Docs\a.txt lies under C\Docs\a.txt
        rest = recordPath + 2;
    } else if (pathLength > 2 && recordPath[0] == L'\\' && recordPath[1] == L'\\') {
        *at++ = L'_';  // \\srv\pub\x.doc lies under _srv\pub\x.doc
        rest = recordPath + 2;
    }
    wcscpy(at, rest);
    return out;
}

namespace {

// Copies a path into the engine's folder scratch to be cut at its backslashes; the root's
// length, or 0 (nothing to do) for a path without a root or when out of memory (posted).
size_t CopyForCutting(CBackupEngine& engine, const WCHAR* path, size_t* length)
{
    *length = wcslen(path);
    const size_t root = RootLength(path, *length);
    if (!root)
        return 0;
    if (EnsureCapacity(&engine.FolderScratch, &engine.FolderScratchCapacity,
                       static_cast<DWORD>((*length + 1) * sizeof(WCHAR)))) {
        engine.PostOutOfMemory();
        return 0;
    }
    wmemcpy(engine.FolderScratch, path, *length + 1);
    return root;
}

}  // namespace

void CBackupEngine::CreatePathFolders(const WCHAR* path)
{
    size_t length = 0;
    const size_t root = CopyForCutting(*this, path, &length);
    if (!root)
        return;
    for (size_t i = root; i < length; ++i) {
        if (FolderScratch[i] != L'\\')
            continue;
        FolderScratch[i] = 0;
        CreateDirectoryX(FolderScratch);  // an existing folder fails harmlessly
        FolderScratch[i] = L'\\';
    }
}

void CBackupEngine::RemoveEmptyFolders(const WCHAR* path)
{
    size_t length = 0;
    const size_t root = CopyForCutting(*this, path, &length);
    if (!root)
        return;
    for (size_t end = length; end-- > root;) {
        if (FolderScratch[end] != L'\\')
            continue;
        FolderScratch[end] = 0;
        if (!RemoveDirectoryX(FolderScratch))
            return;  // still holds something
    }
}

namespace {

// Appends characters to a growing UTF-16 result; false when out of memory.
bool Append(WCHAR** buffer, DWORD* capacity, size_t* used, const WCHAR* text, size_t count)
{
    const size_t need = (*used + count + 1) * sizeof(WCHAR);
    if (need > 0x7FFFFFFF || EnsureCapacity(buffer, capacity, static_cast<DWORD>(need)))
        return false;
    wmemcpy(*buffer + *used, text, count);
    *used += count;
    (*buffer)[*used] = 0;
    return true;
}

bool HasWildcard(const WCHAR* text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (text[i] == L'*' || text[i] == L'?')
            return true;
    return false;
}

// A folder's long name is taken from the memo for at most this long after its search.
constexpr DWORD LONG_FOLDER_MEMO_MS = 1000;

// Keeps a text in a memo buffer; false when out of memory.
bool Keep(WCHAR** buffer, DWORD* capacity, const WCHAR* text, size_t count)
{
    if ((count + 1) * sizeof(WCHAR) > 0x7FFFFFFF ||
        EnsureCapacity(buffer, capacity, static_cast<DWORD>((count + 1) * sizeof(WCHAR))))
        return false;
    wmemcpy(*buffer, text, count);
    (*buffer)[count] = 0;
    return true;
}

}  // namespace

CBackupEngine::LongFolderMemo::~LongFolderMemo()
{
    free(reported);
    free(resolved);
    free(ends);
}

void CBackupEngine::RememberLongFolders(int buffer, bool on)
{
    LongFolders[buffer].running = on;
    LongFolders[buffer].folders = 0;
    if (buffer == 1)
        FolderNames.Run(on);
}

WCHAR* CBackupEngine::LongPathName(const WCHAR* reported, const WCHAR* lastLongName, int buffer)
{
    WCHAR** out = &LongPath[buffer];
    DWORD* capacity = &LongPathCapacity[buffer];
    LongFolderMemo& memo = LongFolders[buffer];
    const size_t length = wcslen(reported);
    size_t used = 0;
    size_t from;
    bool ok;
    if (length >= 2 && reported[0] == L'\\' && reported[1] == L'\\') {
        const WCHAR* server = wcschr(reported + 2, L'\\');
        if (!server)
            return nullptr;  // no share: not a path a file can have
        const WCHAR* share = wcschr(server + 1, L'\\');
        from = share ? static_cast<size_t>(share - reported) + 1 : length;
        ok = Append(out, capacity, &used, reported, from);
    } else if (length >= 3 && reported[1] == L':' && reported[2] == L'\\') {
        const WCHAR prefix[3] = {static_cast<WCHAR>(towupper(reported[0])), static_cast<WCHAR>(towupper(reported[1])),
                                 L'\\'};
        from = 3;
        ok = Append(out, capacity, &used, prefix, 3);
    } else {
        return nullptr;  // neither a drive nor a network path
    }

    // The folders this path shares, character for character, with the previous one of the run
    // were searched for moments ago: their long forms come from the memo.
    bool remember = memo.running;
    DWORD folders = 0;
    if (remember) {
        const DWORD now = GetTickCount();
        if (memo.folders && now - memo.tick < LONG_FOLDER_MEMO_MS) {
            DWORD reportedEnd = 0;
            while (folders < memo.folders) {
                const DWORD end = memo.ends[2 * folders];
                if (end > length || wmemcmp(reported + reportedEnd, memo.reported + reportedEnd, end - reportedEnd))
                    break;
                reportedEnd = end;
                ++folders;
            }
        }
        if (folders <= 1)
            memo.tick = now;  // every folder is searched for now
        size_t separators = 1;
        for (size_t i = from; i < length; ++i)
            separators += reported[i] == L'\\';
        remember = (separators * 2 * sizeof(DWORD)) <= 0x7FFFFFFF &&
                   !EnsureCapacity(&memo.ends, &memo.endsCapacity, static_cast<DWORD>(separators * 2 * sizeof(DWORD)));
    }
    if (remember && ok) {
        if (folders > 1) {
            used = 0;
            ok = Append(out, capacity, &used, memo.resolved, memo.ends[2 * folders - 1]);
            from = memo.ends[2 * folders - 2];
        } else {
            memo.ends[0] = static_cast<DWORD>(from);
            memo.ends[1] = static_cast<DWORD>(used);
            folders = 1;
        }
    }

    while (ok && from < length) {
        const WCHAR* component = reported + from;
        const WCHAR* slash = wcschr(component, L'\\');
        const size_t count = slash ? static_cast<size_t>(slash - component) : length - from;
        const bool last = !slash;
        const size_t mark = used;
        // The component as given first: the look-up runs on the long prefix plus it.
        ok = Append(out, capacity, &used, component, count);
        if (!ok)
            break;
        const WCHAR* name = nullptr;
        WIN32_FIND_DATAW found;
        if (last && lastLongName) {
            name = lastLongName;
        } else if (count && !HasWildcard(component, count)) {
            // A wildcard (a character the ANSI code page lacked) would find another file.
            HANDLE find = FindFirstFileX(*out, &found);
            if (find != INVALID_HANDLE_VALUE) {
                FindClose(find);
                name = found.cFileName;
            }
        }
        if (name) {
            used = mark;
            ok = Append(out, capacity, &used, name, wcslen(name));
        }
        if (ok && !last)
            ok = Append(out, capacity, &used, L"\\", 1);
        from += count + 1;
        // Only folders that were found go into the memo, and none behind one that was not.
        if (remember && !last) {
            if (name) {
                memo.ends[2 * folders] = static_cast<DWORD>(from);
                memo.ends[2 * folders + 1] = static_cast<DWORD>(used);
                ++folders;
            } else {
                remember = false;
            }
        }
    }
    if (!ok) {
        PostOutOfMemory();
        memo.folders = 0;
        return nullptr;
    }
    if (memo.running) {
        // Out of memory for the memo only costs the searches.
        memo.folders = folders;
        if (!folders || !Keep(&memo.reported, &memo.reportedCapacity, reported, memo.ends[2 * folders - 2]) ||
            !Keep(&memo.resolved, &memo.resolvedCapacity, *out, memo.ends[2 * folders - 1]))
            memo.folders = 0;
    }
    return *out;
}

int CBackupEngine::ChecksumFile(HANDLE file, ULONGLONG length, DWORD* adler, const WCHAR* path)
{
    uint32_t sum = ADLER32_START;
    LARGE_INTEGER start{};
    bool failed = !SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !CopyBufferOut;
    while (!failed && length > 0) {
        const DWORD piece = length < ENGINE_COPY_BUFFER_SIZE ? static_cast<DWORD>(length) : ENGINE_COPY_BUFFER_SIZE;
        DWORD got = 0;
        if (!ReadFile(file, CopyBufferOut, piece, &got, nullptr)) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        sum = Adler32(sum, CopyBufferOut, got);
        length -= got;
    }
    if (failed) {
        NotifySync(NotifyWindow, WM_ENGINE_ERROR, ERR_READ_FILE, reinterpret_cast<LPARAM>(path));
        return 1;
    }
    *adler = sum;
    return 0;
}
