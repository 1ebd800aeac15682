#include "RestoreWizardRules.h"

#include <cwchar>

#include "BackupRecord.h"
#include "ResourceIds.h"
#include "RestoreWizardIds.h"
#include "winframe/Strings.h"

LRESULT RestoreWizardBackTarget(UINT page, const RestoreWizardFields& fields)
{
    switch (page) {
    case IDD_RW_SELECTION:
        return IDD_RW_GENERAL;
    case IDD_RW_LOCATION:
        return fields.AllFiles ? IDD_RW_GENERAL : IDD_RW_SELECTION;
    case IDD_RW_VERSION:
        return IDD_RW_LOCATION;
    case IDD_RW_LAST_VERSION:
        return IDD_RW_VERSION;
    case IDD_RW_FINISH:
        if (!fields.VersionsDiffer)
            return IDD_RW_LOCATION;
        return fields.LatestVersion ? IDD_RW_VERSION : IDD_RW_LAST_VERSION;
    default:
        return 0;
    }
}

LRESULT RestoreWizardNextTarget(UINT page, RestoreWizardFields& fields, int choice)
{
    switch (page) {
    case IDD_RW_GENERAL:
        if (choice == 0) {
            fields.AllFiles = 1;
            fields.VersionsDiffer = 0;
            fields.LatestVersion = 1;
            return IDD_RW_LOCATION;
        }
        fields.AllFiles = 0;
        return IDD_RW_SELECTION;
    case IDD_RW_SELECTION:
        return fields.SelectedCount ? IDD_RW_LOCATION : -1;
    case IDD_RW_LOCATION:
        return fields.VersionsDiffer ? IDD_RW_VERSION : IDD_RW_FINISH;
    case IDD_RW_VERSION:
        if (choice == 1) {
            fields.LatestVersion = 0;
            return IDD_RW_LAST_VERSION;
        }
        fields.LatestVersion = 1;
        return IDD_RW_FINISH;
    case IDD_RW_LAST_VERSION:
        return choice ? IDD_RW_FINISH : -1;
    default:
        return 0;
    }
}

int CompareTreeRoots(const BackupRecord* a, const BackupRecord* b)
{
    if (!a || !b)
        return 0;
    const int aKind = a->path[0] == L'\\' ? 1 : -1;
    const int bKind = b->path[0] == L'\\' ? 1 : -1;
    if (aKind != bKind)
        return aKind;
    return _wcsicmp(a->path, b->path);
}

int StateImageFromFlags(uint16_t flags)
{
    if (flags & RF_SELECTED)
        return 2;
    return (flags & RF_PARTLY_SELECTED) ? 3 : 1;
}

RECT ListCheckBoxRect(const RECT& row, int column0Width, SIZE smallIcon, SIZE checkImage)
{
    const int spare = column0Width - smallIcon.cx - checkImage.cx;
    RECT box = {};
    if (spare >= 0) {
        box.left = row.left + spare / 2;
        box.right = box.left + checkImage.cx;
    } else {
        box.left = row.left;
        box.right = row.left + column0Width / 2;
    }
    box.top = row.top + (row.bottom - row.top - checkImage.cy) / 2;
    box.bottom = box.top + checkImage.cy;
    return box;
}

DWORD VersionWalkPercent(DWORD total, DWORD left)
{
    if (total == 0)
        return 0;
    const uint64_t passed = static_cast<uint64_t>(total - left);
    return static_cast<DWORD>((passed * 100 + total / 2) / total);
}

bool ApplyLocationChoice(int radio, const std::string& folder, RestoreWizardFields& fields)
{
    if (radio != 1) {
        fields.Destination.clear();
        fields.OriginalLocation = 1;
        return true;
    }
    if (folder.empty())
        return false;
    std::string destination = folder;
    if (destination.back() != '\\')
        destination += '\\';
    // The restore takes the folder as UTF-16 in a buffer of 260 characters with its terminator.
    if (AnsiToWide(destination).size() > 259)
        return false;
    fields.Destination = destination;
    fields.OriginalLocation = 0;
    return true;
}

