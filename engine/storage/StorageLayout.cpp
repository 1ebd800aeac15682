// The storage folder's paths, the stored-version path of a record, folder creation and
// removal along a path, the long form of reported paths, and the file checksum.
#include "Adler32.h"
#include "BackupEngine.h"
#include "FileWrappers.h"
#include "ownership/OwnedHandle.h"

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
int JoinAnsi(GrowingBufferOf<char>* buffer, const char* folder, size_t folderLength, const char* name)
{
    const size_t nameLength = strlen(name);
    if (buffer->Ensure(static_cast<DWORD>(folderLength + nameLength + 1)))
        return 1;
    memcpy(buffer->data, folder, folderLength);
    memcpy(buffer->data + folderLength, name, nameLength + 1);
    return 0;
}

// The long form of a folder (ANSI, ending in '\\') into a buffer: every folder by its long
// name, or the folder as given while it cannot be found (*resolved false). False when out of
// memory.
bool LongFolderForm(const char* folder, GrowingBufferOf<WCHAR>* out, bool* resolved)
{
    *resolved = false;
    const int wide = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
    if (wide <= 0)
        return false;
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
    if (out->Ensure(static_cast<DWORD>((form.size() + 1) * sizeof(WCHAR))))
        return false;
    wmemcpy(out->data, form.c_str(), form.size() + 1);
    return true;
}

}  // namespace

void CBackupEngine::ResolveStorageFolderLong()
{
    if (StorageFolderResolved || !StorageFolder)
        return;
    bool resolved = false;
    GrowingBufferOf<WCHAR> form;
    if (!LongFolderForm(StorageFolder, &form, &resolved) || !resolved || !LockRequest())
        return;
    StorageFolderLong.Swap(form);
    StorageFolderResolved = true;
    UnlockRequest();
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
    GrowingBufferOf<char>* const ansiPaths[] = {&StorageFolder, &StorageRoot, &DatabasePath,
                                                &NewDatabasePath, &SpinningPath};
    const char* const names[] = {"", "", "Database.dat", "Databas$.dat", "Spinning.tmp"};
    GrowingBufferOf<char> built[5];
    bool failed = false;
    for (int i = 0; i < 5 && !failed; ++i)
        failed = JoinAnsi(&built[i], folder, i == 1 ? root : length, names[i]) != 0;
    GrowingBufferOf<WCHAR> backupTmp;
    if (!failed) {
        const int wide = MultiByteToWideChar(CP_ACP, 0, folder, -1, nullptr, 0);
        const WCHAR name[] = L"Backup.tmp";
        failed = wide <= 0 || backupTmp.Ensure(static_cast<DWORD>((wide - 1 + wcslen(name) + 1) * sizeof(WCHAR)));
        if (!failed) {
            MultiByteToWideChar(CP_ACP, 0, folder, -1, backupTmp, wide);
            wcscpy(backupTmp + wide - 1, name);
        }
    }
    bool resolved = false;
    GrowingBufferOf<WCHAR> longForm;
    failed = failed || !LongFolderForm(folder, &longForm, &resolved);
    const bool locked = !failed && LockRequest();
    if (locked) {
        StorageFolderLong.Swap(longForm);
        StorageFolderResolved = resolved;
        for (int i = 0; i < 5; ++i)
            ansiPaths[i]->Swap(built[i]);
        BackupTmpPath.Swap(backupTmp);
        StorageSet = 1;
        UnlockRequest();
    }
    // The buffers left here (freed with them) are the old paths, or the new ones not taken.
    if (failed) {
        if (LockRequest()) {
            StorageSet = 0;
            UnlockRequest();
        }
        PostOutOfMemory();
    }
    return locked ? 0 : 1;
}

WCHAR* CBackupEngine::StoragePath(const WCHAR* recordPath, DWORD slot, StoragePathBuffer buffer)
{
    if (!StorageFolder)
        return nullptr;  // no storage yet: a bare "X0\..." would be relative to any folder
    char slotText[16];
    const int slotLength = snprintf(slotText, sizeof slotText, "X%lu\\", static_cast<unsigned long>(slot));
    const int folderChars = MultiByteToWideChar(CP_ACP, 0, StorageFolder, -1, nullptr, 0) - 1;
    const size_t pathLength = wcslen(recordPath);
    const size_t need = (pathLength + (folderChars > 0 ? folderChars : 0) + slotLength) * sizeof(WCHAR) + sizeof(WCHAR);
    if (folderChars <= 0 || need > 0x7FFFFFFF ||
        VersionPath[BufferSlot(buffer)].Ensure(static_cast<DWORD>(need))) {
        PostOutOfMemory();
        return nullptr;
    }
    WCHAR* out = VersionPath[BufferSlot(buffer)];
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
    if (engine.FolderScratch.Ensure(static_cast<DWORD>((*length + 1) * sizeof(WCHAR)))) {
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
bool Append(GrowingBufferOf<WCHAR>* buffer, size_t* used, const WCHAR* text, size_t count)
{
    const size_t need = (*used + count + 1) * sizeof(WCHAR);
    if (need > 0x7FFFFFFF || buffer->Ensure(static_cast<DWORD>(need)))
        return false;
    wmemcpy(buffer->data + *used, text, count);
    *used += count;
    buffer->data[*used] = 0;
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
bool Keep(GrowingBufferOf<WCHAR>* buffer, const WCHAR* text, size_t count)
{
    if ((count + 1) * sizeof(WCHAR) > 0x7FFFFFFF ||
        buffer->Ensure(static_cast<DWORD>((count + 1) * sizeof(WCHAR))))
        return false;
    wmemcpy(buffer->data, text, count);
    buffer->data[count] = 0;
    return true;
}

// A long path as it is built: the result, its length, how far the reported path is walked,
// and whether memory has lasted so far.
struct LongPathBuild {
    GrowingBufferOf<WCHAR>* out;
    size_t used = 0;
    size_t from = 0;
    bool ok = true;
    void Append(const WCHAR* text, size_t count)
    {
        if (ok)
            ok = ::Append(out, &used, text, count);
    }
};

// Starts the long path with the root of reported: its drive with an upper-case letter, or
// "\\server\share\" as reported. False when reported is neither a drive path nor a network path
// with a share.
bool AppendRoot(const WCHAR* reported, size_t length, LongPathBuild* build)
{
    if (length >= 2 && reported[0] == L'\\' && reported[1] == L'\\') {
        const WCHAR* server = wcschr(reported + 2, L'\\');
        if (!server)
            return false;  // no share: not a path a file can have
        const WCHAR* share = wcschr(server + 1, L'\\');
        build->from = share ? static_cast<size_t>(share - reported) + 1 : length;
        build->Append(reported, build->from);
        return true;
    }
    if (length >= 3 && reported[1] == L':' && reported[2] == L'\\') {
        const WCHAR prefix[3] = {static_cast<WCHAR>(towupper(reported[0])),
                                 static_cast<WCHAR>(towupper(reported[1])), L'\\'};
        build->from = 3;
        build->Append(prefix, 3);
        return true;
    }
    return false;
}

// How many leading folders of reported the memo holds from searches less than a second old
// (*folders), and room in the memo for the folders of this path. False when that room is not
// to be had: the path is then not remembered.
bool MatchMemo(CBackupEngine::LongFolderMemo& memo, const WCHAR* reported, size_t length,
               size_t from, DWORD* folders)
{
    const DWORD now = GetTickCount();
    *folders = 0;
    if (memo.folders && now - memo.tick < LONG_FOLDER_MEMO_MS) {
        DWORD reportedEnd = 0;
        while (*folders < memo.folders) {
            const DWORD end = memo.ends[2 * *folders];
            if (end > length || wmemcmp(reported + reportedEnd, memo.reported + reportedEnd, end - reportedEnd))
                break;
            reportedEnd = end;
            ++*folders;
        }
    }
    if (*folders <= 1)
        memo.tick = now;  // every folder is searched for now
    size_t separators = 1;
    for (size_t i = from; i < length; ++i)
        separators += reported[i] == L'\\';
    return (separators * 2 * sizeof(DWORD)) <= 0x7FFFFFFF &&
           !memo.ends.Ensure(static_cast<DWORD>(separators * 2 * sizeof(DWORD)));
}

// Appends the next component of the reported path in its long form (the name found for it, or
// lastLongName for the last one; as reported when neither is there), with "\" after a folder.
// True when the long name was found or given. *last: it was the final component.
bool AppendLongComponent(const WCHAR* reported, size_t length, const WCHAR* lastLongName,
                         LongPathBuild* build, bool* last)
{
    const WCHAR* component = reported + build->from;
    const WCHAR* slash = wcschr(component, L'\\');
    const size_t count = slash ? static_cast<size_t>(slash - component) : length - build->from;
    *last = !slash;
    const size_t mark = build->used;
    // The component as given first: the look-up runs on the long prefix plus it.
    build->Append(component, count);
    if (!build->ok)
        return false;
    const WCHAR* name = nullptr;
    WIN32_FIND_DATAW found;
    if (*last && lastLongName) {
        name = lastLongName;
    } else if (count && !HasWildcard(component, count)) {
        // A wildcard (a character the ANSI code page lacked) would find another file.
        OwnedFind find(FindFirstFileX(build->out->data, &found));
        if (find)
            name = found.cFileName;
    }
    if (name) {
        build->used = mark;
        build->Append(name, wcslen(name));
    }
    if (!*last)
        build->Append(L"\\", 1);
    build->from += count + 1;
    return name != nullptr;
}

}  // namespace

void CBackupEngine::RememberLongFolders(EngineThread buffer, bool on)
{
    LongFolders[ThreadSlot(buffer)].running = on;
    LongFolders[ThreadSlot(buffer)].folders = 0;
    if (buffer == EngineThread::Worker)
        FolderNames.Run(on);
}

WCHAR* CBackupEngine::LongPathName(const WCHAR* reported, const WCHAR* lastLongName, EngineThread buffer)
{
    LongFolderMemo& memo = LongFolders[ThreadSlot(buffer)];
    const size_t length = wcslen(reported);
    LongPathBuild build{&LongPath[ThreadSlot(buffer)]};
    if (!AppendRoot(reported, length, &build))
        return nullptr;  // neither a drive nor a network path

    // The folders this path shares, character for character, with the previous one of the run
    // were searched for moments ago: their long forms come from the memo.
    DWORD folders = 0;
    bool remember = memo.running && MatchMemo(memo, reported, length, build.from, &folders);
    if (remember && build.ok) {
        if (folders > 1) {
            build.used = 0;
            build.Append(memo.resolved, memo.ends[2 * folders - 1]);
            build.from = memo.ends[2 * folders - 2];
        } else {
            memo.ends[0] = static_cast<DWORD>(build.from);
            memo.ends[1] = static_cast<DWORD>(build.used);
            folders = 1;
        }
    }

    while (build.ok && build.from < length) {
        bool last = false;
        const bool found = AppendLongComponent(reported, length, lastLongName, &build, &last);
        // Only folders that were found go into the memo, and none behind one that was not.
        if (remember && !last && build.ok) {
            if (found) {
                memo.ends[2 * folders] = static_cast<DWORD>(build.from);
                memo.ends[2 * folders + 1] = static_cast<DWORD>(build.used);
                ++folders;
            } else {
                remember = false;
            }
        }
    }
    if (!build.ok) {
        PostOutOfMemory();
        memo.folders = 0;
        return nullptr;
    }
    if (memo.running) {
        // Out of memory for the memo only costs the searches.
        memo.folders = folders;
        if (!folders || !Keep(&memo.reported, reported, memo.ends[2 * folders - 2]) ||
            !Keep(&memo.resolved, build.out->data, memo.ends[2 * folders - 1]))
            memo.folders = 0;
    }
    return build.out->data;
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
