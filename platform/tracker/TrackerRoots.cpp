#include "TrackerRoots.h"

#include <windows.h>

#include <algorithm>

namespace tracker {

std::wstring FoldCase(const std::wstring& text)
{
    std::wstring folded = text;
    if (!folded.empty())
        CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    return folded;
}

namespace {

bool IsDrivePath(const std::wstring& path)
{
    return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

// Length of "\\server\share" at the front of a network path, 0 when it is not one.
size_t ShareRootLength(const std::wstring& path)
{
    if (path.size() < 5 || path[0] != L'\\' || path[1] != L'\\')
        return 0;
    const size_t serverEnd = path.find(L'\\', 2);
    if (serverEnd == std::wstring::npos || serverEnd == 2)
        return 0;
    const size_t shareEnd = path.find(L'\\', serverEnd + 1);
    if (shareEnd == serverEnd + 1)
        return 0;
    return shareEnd == std::wstring::npos ? path.size() : shareEnd;
}

bool FolderExists(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder itself when it exists, else its nearest existing ancestor; empty when not even the
// drive root or share exists.
std::wstring NearestExistingFolder(std::wstring folder)
{
    const size_t floor = IsDrivePath(folder) ? 3 : ShareRootLength(folder);
    while (!folder.empty()) {
        if (FolderExists(folder))
            return folder;
        if (folder.size() <= floor)
            return L"";
        const size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos || slash < floor)
            folder.resize(floor);
        else
            folder = NormaliseFolder(folder.substr(0, slash));
    }
    return L"";
}

// Keeps the outermost of nested roots, once each.
std::vector<std::wstring> FoldNested(std::vector<std::wstring> roots)
{
    std::sort(roots.begin(), roots.end(), [](const std::wstring& a, const std::wstring& b) {
        return a.size() < b.size();
    });
    std::vector<std::wstring> kept;
    for (const std::wstring& root : roots) {
        if (root.empty())
            continue;
        const bool covered = std::any_of(kept.begin(), kept.end(), [&](const std::wstring& outer) {
            return IsSameOrBelow(root, outer);
        });
        if (!covered)
            kept.push_back(root);
    }
    return kept;
}

}  // namespace

std::wstring NormaliseFolder(std::wstring folder)
{
    if (folder.size() == 2 && folder[1] == L':')
        return folder + L"\\";
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    return folder;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

bool IsSameOrBelow(const std::wstring& path, const std::wstring& folder)
{
    const std::wstring p = FoldCase(path);
    const std::wstring f = FoldCase(folder);
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0)
        return false;
    return p.size() == f.size() || f.back() == L'\\' || p[f.size()] == L'\\';
}

std::vector<std::wstring> FixedAndNetworkDrives()
{
    std::vector<std::wstring> drives;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":\\";
        const UINT type = GetDriveTypeW(root.c_str());
        if (type == DRIVE_FIXED || type == DRIVE_REMOTE)
            drives.push_back(root);
    }
    return drives;
}

std::vector<std::wstring> RootsForPatterns(const std::vector<std::wstring>& patterns)
{
    std::vector<std::wstring> roots;
    bool everyDrive = false;
    for (const std::wstring& pattern : patterns) {
        const size_t wildcard = pattern.find_first_of(L"*?");
        const std::wstring literal = pattern.substr(0, wildcard);
        const size_t slash = literal.rfind(L'\\');
        const bool drive = IsDrivePath(literal);
        const bool network = ShareRootLength(literal) != 0;
        if (slash == std::wstring::npos || (!drive && !network)) {
            everyDrive = true;  // "*.doc", "*\Temp\*", relative names: any drive may hold them
            continue;
        }
        if (drive) {
            // Removable and CD-ROM drives are never backed up; nothing to watch there.
            const UINT type = GetDriveTypeW(literal.substr(0, 3).c_str());
            if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM)
                continue;
        }
        std::wstring folder = NormaliseFolder(literal.substr(0, slash + 1));
        if (network && folder.size() < ShareRootLength(literal))
            folder = literal.substr(0, ShareRootLength(literal));  // "\\server\share" itself
        folder = NearestExistingFolder(folder);
        if (!folder.empty())
            roots.push_back(folder);
    }
    if (everyDrive) {
        const std::vector<std::wstring> drives = FixedAndNetworkDrives();
        roots.insert(roots.end(), drives.begin(), drives.end());
    }
    return FoldNested(roots);
}

std::vector<std::wstring> ParseRootList(const std::wstring& text)
{
    std::vector<std::wstring> roots;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring item = text.substr(start, end - start);
        const size_t first = item.find_first_not_of(L" \t");
        const size_t last = item.find_last_not_of(L" \t");
        if (first != std::wstring::npos)
            roots.push_back(NormaliseFolder(item.substr(first, last - first + 1)));
        start = end + 1;
    }
    return FoldNested(roots);
}

std::vector<std::wstring> ReadIncludePatterns(const std::wstring& iniPath)
{
    const wchar_t* section = L"BackupExtensions";
    const UINT missing = 0xFFFFFFFFu;
    const UINT count = GetPrivateProfileIntW(section, L"NumberOfExtensions", static_cast<INT>(missing),
                                             iniPath.c_str());
    std::vector<std::wstring> patterns;
    if (count == missing)
        return patterns;
    for (UINT i = 1; i <= count; ++i) {
        wchar_t key[32];
        wsprintfW(key, L"Extension%u", i);
        wchar_t value[MAX_PATH] = {};
        GetPrivateProfileStringW(section, key, L"", value, MAX_PATH, iniPath.c_str());
        if (value[0] == 0 || lstrcmpW(value, L"Erunda") == 0)
            return {};  // the configuration reader treats such a list as unreadable
        patterns.emplace_back(value);
    }
    return patterns;
}

std::vector<std::wstring> ProcessWatchRoots()
{
    wchar_t text[32768];
    const DWORD length = GetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", text, 32768);
    if (length > 0 && length < 32768)
        return ParseRootList(text);

    const std::wstring folder = ProgramFolder();
    if (folder.empty())
        return {};
    return RootsForPatterns(ReadIncludePatterns(folder + L"Tessarom.ini"));
}

std::wstring ProgramFolder()
{
    wchar_t module[MAX_PATH * 4];
    const DWORD moduleLength = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
    if (moduleLength == 0 || moduleLength >= MAX_PATH * 4)
        return {};
    std::wstring folder(module, moduleLength);
    const size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    folder.resize(slash + 1);
    return folder;
}

}  // namespace tracker
