// The routines that the commands, the report windows and the item dialogs share.
#include "ItemRoutines.h"

#include <shellapi.h>

#include <cstring>

#include "BackupRecord.h"
#include "UIState.h"
#include "winframe/Strings.h"

namespace {

// The boxes and the shell get paths as at most 259 bytes of ANSI text.
constexpr size_t kAnsiPathBytes = MAX_PATH - 1;

uint32_t g_operationStarts = 0;

std::string AnsiPath(const WCHAR* path, size_t length)
{
    std::string text = WideToAnsi(std::wstring(path, length));
    if (text.size() > kAnsiPathBytes)
        text.resize(kAnsiPathBytes);
    return text;
}

int AskWithText(const std::string& text)
{
    if (OperationRunning)
        return IDNO;
    return AskYesBeforeRequest(BoxKind::Question, text) ? IDYES : IDNO;
}

}  // namespace

int FindSelectedRowAbove(HWND list, int row, UINT stateMask)
{
    if (!list || !::IsWindow(list))
        return -1;
    const int rows = ListView_GetItemCount(list);
    int candidate = row < 0 || row > rows ? rows - 1 : row - 1;
    for (; candidate >= 0; --candidate) {
        if (ListView_GetItemState(list, candidate, stateMask) & stateMask)
            return candidate;
    }
    return -1;
}

uint32_t OperationStartCount()
{
    return g_operationStarts;
}

void NoteOperationStarted()
{
    ++g_operationStarts;
}

bool AskYesBeforeRequest(BoxKind kind, const std::string& text)
{
    const uint32_t startsBefore = OperationStartCount();
    const int answer = ShowMessageBox(kind, text);
    return answer == IDYES && OperationStartCount() == startsBefore;
}

std::string ItemPathForBox(const BackupRecord* record)
{
    return record ? AnsiPath(record->path, record->length) : std::string();
}

int AskAboutItem(const BackupRecord* record, UINT textId)
{
    if (!record)
        return IDNO;
    std::string text = LoadText(textId);
    FormatTemplate1(text, text, ItemPathForBox(record));
    return AskWithText(text);
}

int AskAboutItem2(const BackupRecord* record, const std::string& second, UINT textId)
{
    if (!record)
        return IDNO;
    std::string text = LoadText(textId);
    FormatTemplate2(text, text, ItemPathForBox(record), second);
    return AskWithText(text);
}

bool FormatTemplate1(std::string& out, const std::string& format, const std::string& text)
{
    const size_t at = format.find("%1");
    if (at == std::string::npos)
        return false;
    std::string result = format.substr(0, at);
    result += text;
    result.append(format, at + 2, std::string::npos);
    out = std::move(result);
    return true;
}

bool FormatTemplate2(std::string& out, const std::string& format, const std::string& text1,
                     const std::string& text2)
{
    const size_t at1 = format.find("%1");
    if (at1 == std::string::npos)
        return false;
    const size_t at2 = format.find("%2", at1 + 2);
    if (at2 == std::string::npos)
        return false;
    std::string result = format.substr(0, at1);
    result += text1;
    result.append(format, at1 + 2, at2 - (at1 + 2));
    result += text2;
    result.append(format, at2 + 2, std::string::npos);
    out = std::move(result);
    return true;
}

bool FormatString1(std::string& out, UINT textId, const std::string& text)
{
    return FormatTemplate1(out, LoadText(textId), text);
}

bool FormatString2(std::string& out, UINT textId, const std::string& text1, const std::string& text2)
{
    return FormatTemplate2(out, LoadText(textId), text1, text2);
}

const WCHAR* GetItemFileName(const BackupRecord* record, uint32_t* length)
{
    if (!record) {
        if (length)
            *length = 0;
        return nullptr;
    }
    const WCHAR* last = nullptr;
    for (uint32_t i = 0; i < record->length; ++i) {
        if (record->path[i] == L'\\')
            last = record->path + i;
    }
    if (!last) {
        if (length)
            *length = record->length;
        return record->path;
    }
    const WCHAR* name = last + 1;
    if (length)
        *length = static_cast<uint32_t>(record->path + record->length - name);
    return name;
}

ShellIcon GetShellIcon(const std::string& path, bool wantIconIndex, bool wantOpenIconIndex)
{
    ShellIcon result;
    const std::string asked = path.size() > kAnsiPathBytes ? path.substr(0, kAnsiPathBytes) : path;
    result.lookups.push_back(asked);
    SHFILEINFOA info = {};
    if (wantOpenIconIndex) {
        info = {};
        if (SHGetFileInfoA(asked.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_OPENICON | SHGFI_SMALLICON))
            result.openIconIndex = info.iIcon;
    }
    if (wantIconIndex) {
        info = {};
        const DWORD_PTR list =
            SHGetFileInfoA(asked.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
        if (list) {
            result.imageList = reinterpret_cast<HIMAGELIST>(list);
            result.iconIndex = info.iIcon;
        }
        return result;
    }
    info = {};
    if (SHGetFileInfoA(asked.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_LARGEICON))
        result.icon = info.hIcon;
    return result;
}

ShellIcon GetItemIcon(const WCHAR* storagePath, const BackupRecord* record, bool wantIconIndex,
                      bool wantOpenIconIndex)
{
    ShellIcon result;
    if (!record)
        return result;
    std::vector<std::string> lookups;
    auto ask = [&](const std::string& path) {
        if (result.icon)
            DestroyIcon(result.icon);  // only the last lookup's icon is handed out
        result = GetShellIcon(path, wantIconIndex, wantOpenIconIndex);
        lookups.insert(lookups.end(), result.lookups.begin(), result.lookups.end());
        result.lookups = lookups;
        return result.Found();
    };
    const std::string original = AnsiPath(record->path, record->length);
    // A drive letter with its colon, or a server: no "\" after a leading "\\".
    const size_t skip = original.compare(0, 2, "\\\\") == 0 ? 2 : 0;
    if (original.find('\\', skip) == std::string::npos) {
        const std::string path = original.size() == 2 ? original + "\\" : original;
        if (ask(path))
            return result;
    }
    if (!(record->flags & RF_BACKED_UP) && ask(original))
        return result;
    const bool askedBefore = !lookups.empty();
    const bool stored = storagePath && storagePath[0] && ask(WideToAnsi(storagePath));
    if (!stored && !askedBefore)
        ask(original);
    return result;
}

void OpenOriginalFile(const BackupRecord* record)
{
    if (!record)
        return;
    const std::wstring path(record->path, record->length);
    ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
