#include "ItemDialogRules.h"

#include <vector>

#include "AppDialogsBase.h"
#include "BackupRecord.h"
#include "ResourceIds.h"
#include "winframe/Strings.h"

namespace {

constexpr size_t kDialogPathBytes = MAX_PATH - 1;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool StartsWithDrive(const std::string& path)
{
    return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

bool StartsWithTwoBackslashes(const std::string& path)
{
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

// "\\server" alone: longer than two characters, no "\" after the leading two.
bool IsBareServer(const std::string& path)
{
    return path.size() > 2 && StartsWithTwoBackslashes(path) && path.find('\\', 2) == std::string::npos;
}

// "\\server\..." with a server name: the third character is not "\" and a "\" follows it.
bool IsUncWithShare(const std::string& path)
{
    return path.size() > 2 && StartsWithTwoBackslashes(path) && path[2] != '\\' &&
           path.find('\\', 3) != std::string::npos;
}

bool FormAllowed(const std::string& location, const std::string& original)
{
    if (IsBareServer(original))
        return StartsWithTwoBackslashes(location) || StartsWithDrive(location);
    return IsUncWithShare(location) || StartsWithDrive(location);
}

// No "/" at all, and no component "." or ".." when the path is split at "\" and "/": such a
// path would move the versions somewhere else than the text says. Empty components (beyond the
// two backslashes that begin a network path) are refused too, as the engine never makes a
// record of such a path.
bool ComponentsAllowed(const std::string& location)
{
    if (location.find('/') != std::string::npos)
        return false;
    const size_t start = StartsWithTwoBackslashes(location) ? 2 : 0;
    size_t begin = start;
    while (begin <= location.size()) {
        size_t end = location.find_first_of("\\/", begin);
        if (end == std::string::npos)
            end = location.size();
        const std::string part = location.substr(begin, end - begin);
        if (part == "." || part == ".." || part.empty())
            return false;
        begin = end + 1;
    }
    return true;
}

// A file needs a name below the drive's root or below the share.
bool NamesAFile(const std::string& location)
{
    if (location.size() >= 2 && location[1] == ':')
        return location.size() > 2 && location[2] == '\\';
    const size_t afterServer = location.find('\\', 2);
    return afterServer != std::string::npos && location.find('\\', afterServer + 1) != std::string::npos;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::string TrimBlanks(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string LocationForButtons(const std::string& typed)
{
    std::string location = TrimBlanks(typed);
    if (!location.empty() && location.back() == '\\')
        location.pop_back();
    return location;
}

std::string LocationForMove(const std::string& typed)
{
    std::string location = TrimBlanks(typed);
    while (!location.empty() && location.back() == '\\')
        location.pop_back();
    return location;
}

bool MoveTextDiffers(const std::string& typed, const std::string& original)
{
    const std::string location = LocationForButtons(typed);
    return !location.empty() && !SameIgnoringCase(location, original);
}

NewLocationVerdict CheckNewLocation(const std::string& typed, const std::string& original, bool folder)
{
    const std::string location = LocationForMove(typed);
    if (location.empty() || SameIgnoringCase(location, original))
        return NewLocationVerdict::Ignore;
    if (!FormAllowed(location, original) || !ComponentsAllowed(location))
        return NewLocationVerdict::Refuse;
    if (!folder && !NamesAFile(location))
        return NewLocationVerdict::Refuse;
    return NewLocationVerdict::Accept;
}

std::string RecordStateText(uint16_t flags)
{
    std::string text;
    if (flags & RF_DIRECTORY)
        text = LoadText(IDS_STATE_DIRECTORY);
    else
        text = LoadText((flags & RF_BACKED_UP) ? IDS_STATE_BACKED_UP : IDS_STATE_NOT_BACKED_UP);
    static const struct {
        uint16_t flag;
        UINT text;
    } kRemarks[] = {
        {RF_CORRUPTED, IDS_STATE_CORRUPTED},         {RF_ORIGINAL_DELETED, IDS_STATE_ORIGINAL_DELETED},
        {RF_COMPRESSED, IDS_STATE_COMPRESSED},       {RF_NOT_MATCHING, IDS_STATE_NOT_MATCHING},
        {RF_DEFERRED, IDS_STATE_DEFERRED},
    };
    for (const auto& remark : kRemarks) {
        if (flags & remark.flag) {
            text += ", ";
            text += LoadText(remark.text);
        }
    }
    return text;
}

int KeptVersionSelection(int previous, uint32_t versionCount)
{
    if (previous >= 0 && static_cast<uint32_t>(previous) < versionCount)
        return previous;
    return 0;
}

std::string DialogPath(const WCHAR* path)
{
    return path ? DialogPath(path, wcslen(path)) : std::string();
}

std::string DialogPath(const WCHAR* path, size_t length)
{
    if (!path || length == 0)
        return std::string();
    char buffer[MAX_PATH] = {};
    const int written = WideCharToMultiByte(CP_ACP, 0, path, static_cast<int>(length), buffer,
                                            static_cast<int>(kDialogPathBytes), nullptr, nullptr);
    if (written > 0)
        return std::string(buffer, static_cast<size_t>(written));
    // Longer than the buffer: as much as fits.
    const std::string whole = WideToAnsi(std::wstring(path, length));
    return whole.substr(0, kDialogPathBytes);
}

std::string KilobytesAndBytesText(unsigned long kilobytes, unsigned long bytes)
{
    return FormatStringText(IDS_FMT_KB_AND_BYTES, kilobytes, bytes);
}

