// The configuration state, its list blocks, and the one write through which every later change
// of the file passes.
#include "WizardSettings.h"

#include "ProfileFile.h"

#include <cstring>
#include <new>

WizardState& TheWizard()
{
    static WizardState state;
    return state;
}

bool ExtensionListBlock::Allocate(uint32_t count)
{
    Release();
    if (count == 0 || count > kMaxListEntries)
        return false;
    m_entries.reset(new (std::nothrow) char[size_t(count) * kListEntryChars]());
    if (m_entries == nullptr)
        return false;
    Count = count;
    return true;
}

void ExtensionListBlock::Release()
{
    m_entries.reset();
    Count = 0;
}

bool ExtensionListBlock::SetEntry(uint32_t i, const std::string& text)
{
    if (text.size() > kMaxConfigText)
        return false;
    char* entry = &m_entries[i * kListEntryChars];
    memset(entry, 0, kListEntryChars);
    memcpy(entry, text.data(), text.size());
    return true;
}

void FreeExtensionLists()
{
    WizardState& w = TheWizard();
    w.LoadedIncludeList.Release();
    w.LoadedExcludeList.Release();
    w.EditedIncludeList.Release();
    w.EditedExcludeList.Release();
}

int WriteSetting(const char* section, const char* key, const char* value, const std::string& path)
{
    TheWizard().ConfigWritten = true;
    return WriteProfileText(section, key, value, path) ? 1 : 0;
}

std::string LocationPattern(const std::string& location)
{
    if (!location.empty() && location.back() == '\\')
        return location + "*";
    return location + "\\*";
}

bool IsUsableLocationText(const std::string& location)
{
    if (location.size() > kMaxConfigText)
        return false;
    const char* text = location.c_str();
    char letter = static_cast<char>(text[0] & ~0x20);
    if (letter >= 'A' && letter <= 'Z' && text[1] == ':' && text[2] == '\\')
        return true;
    if (text[0] != '\\' || text[1] != '\\')
        return false;
    // \\server\share: both names present
    const char* server = text + 2;
    const char* serverEnd = strchr(server, '\\');
    if (serverEnd == nullptr || serverEnd == server)
        return false;
    return serverEnd[1] != 0 && serverEnd[1] != '\\';
}
