// Loading and saving the two editable pattern lists, the appends of the command line, and the
// exclusion of the backup location.
#include "PelandraIds.h"
#include "ProfileFile.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

#include <windows.h>

namespace {

constexpr char kIncludeSection[] = "BackupExtensions";
constexpr char kExcludeSection[] = "ExcludeExtensions";
constexpr char kCountKey[] = "NumberOfExtensions";
constexpr char kMissing[] = "Default";

std::string ExtensionKey(uint32_t n)
{
    return "Extension" + std::to_string(n);
}

// Reads section's list into block; false when the block cannot be had. An entry too long for
// the block's room holds "Default", as a missing one does.
bool LoadList(const char* section, ExtensionListBlock& block, const std::string& path)
{
    block.Release();
    const uint32_t count = ReadProfileInt(section, kCountKey, 0, path);
    if (count == 0)
        return true;
    if (!block.Allocate(count))
        return false;
    for (uint32_t n = 1; n <= count; ++n)
        if (!block.SetEntry(n - 1, ReadProfileText(section, ExtensionKey(n).c_str(), kMissing, path)))
            (void)block.SetEntry(n - 1, kMissing);
    return true;
}

void SaveList(const char* section, uint32_t loadedCount, ExtensionListBlock& edited, const std::string& path,
              const WizardSettings* withMaxFileSize)
{
    for (uint32_t n = 1; n <= loadedCount; ++n)
        WriteSetting(section, ExtensionKey(n).c_str(), nullptr, path);
    if (withMaxFileSize != nullptr)
        WriteSetting("General", "MaxFileSize", std::to_string(withMaxFileSize->MaxFileSize).c_str(), path);
    const uint32_t count = edited.Present() ? edited.Count : 0;
    WriteSetting(section, kCountKey, std::to_string(count).c_str(), path);
    for (uint32_t n = 1; n <= count; ++n)
        WriteSetting(section, ExtensionKey(n).c_str(), edited.Entry(n - 1), path);
    edited.Release();
}

// A text that a profile value can hold as one entry: not empty, not too long, no control
// characters (a line break would start new keys or sections).
bool AcceptableEntry(const std::string& entry)
{
    if (entry.empty() || entry.size() > kMaxConfigText)
        return false;
    for (char c : entry)
        if (static_cast<unsigned char>(c) < 32)
            return false;
    return true;
}

int AppendEntry(const char* section, const ExtensionListBlock& loaded, const std::string& entry,
                const std::string& path)
{
    if (!AcceptableEntry(entry))
        return 0;
    const uint32_t count = (loaded.Present() ? loaded.Count : 0) + 1;
    WriteSetting(section, kCountKey, std::to_string(count).c_str(), path);
    return WriteSetting(section, ExtensionKey(count).c_str(), entry.c_str(), path);
}

// The location without its final backslashes, to which "\*" is joined.
std::string WithoutFinalSeparators(std::string location)
{
    while (!location.empty() && location.back() == '\\')
        location.pop_back();
    return location;
}

}  // namespace

int LoadIncludeList(const std::string& path)
{
    return LoadList(kIncludeSection, TheWizard().LoadedIncludeList, path) ? 1 : 0;
}

int LoadExcludeList(const std::string& path)
{
    WizardState& w = TheWizard();
    w.LoadedExcludeList.Release();
    w.Settings.MaxFileSize = static_cast<int32_t>(ReadProfileInt("General", "MaxFileSize", 0, path));
    if (LoadList(kExcludeSection, w.LoadedExcludeList, path))
        return 1;
    ShowWizardMessage(IDS_NO_MEMORY, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
    return 0;
}

int SaveIncludeList(const std::string& path)
{
    WizardState& w = TheWizard();
    if (!w.EditedIncludeList.Present())
        return 1;
    SaveList(kIncludeSection, w.LoadedIncludeList.Present() ? w.LoadedIncludeList.Count : 0, w.EditedIncludeList,
             path, nullptr);
    return 1;
}

int SaveExcludeList(const std::string& path)
{
    WizardState& w = TheWizard();
    // Entries that are not there are not written as an empty list.
    if (w.EditedExcludeList.Count != 0 && !w.EditedExcludeList.Present())
        return 0;
    SaveList(kExcludeSection, w.LoadedExcludeList.Present() ? w.LoadedExcludeList.Count : 0, w.EditedExcludeList,
             path, &w.Settings);
    return 1;
}

int AppendIncludeEntry(const std::string& path, const std::string& entry)
{
    return AppendEntry(kIncludeSection, TheWizard().LoadedIncludeList, entry, path);
}

int AppendExcludeEntry(const std::string& path, const std::string& entry)
{
    return AppendEntry(kExcludeSection, TheWizard().LoadedExcludeList, entry, path);
}

int ReplaceLocationExclusion(const std::string& oldLocation, const std::string& newLocation,
                             const std::string& path)
{
    const std::string newPattern = LocationPattern(newLocation);
    if (newPattern.size() > kMaxConfigText)
        return 0;
    // The old pattern as this program writes it, and with the doubled backslash that a location
    // ending in "\" gave before.
    const std::string oldBase = WithoutFinalSeparators(oldLocation);
    const std::string oldSpellings[2] = {oldBase + "\\*", oldBase + "\\\\*"};

    WizardState& w = TheWizard();
    LoadExcludeList(path);
    const uint32_t count = w.LoadedExcludeList.Present() ? w.LoadedExcludeList.Count : 0;
    bool replaced = false;
    for (uint32_t n = 1; n <= count && !replaced; ++n) {
        std::string entry = ReadProfileText(kExcludeSection, ExtensionKey(n).c_str(), kMissing, path);
        for (const std::string& old : oldSpellings)
            if (!replaced && lstrcmpiA(entry.c_str(), old.c_str()) == 0) {
                WriteSetting(kExcludeSection, ExtensionKey(n).c_str(), newPattern.c_str(), path);
                replaced = true;
            }
    }
    if (!replaced) {
        WriteSetting(kExcludeSection, kCountKey, std::to_string(count + 1).c_str(), path);
        WriteSetting(kExcludeSection, ExtensionKey(count + 1).c_str(), newPattern.c_str(), path);
    }
    WriteSetting("AlwaysExcludeFiles", "Extension5", newPattern.c_str(), path);
    return 1;
}
