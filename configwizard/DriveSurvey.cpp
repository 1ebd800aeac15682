#include "DriveSurvey.h"

#include "BiosDriveUnit.h"
#include "PelandraIds.h"
#include "WizardMessages.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

class PlatformCalls : public DriveCalls {
public:
    std::string LogicalDriveStrings() override
    {
        char buffer[1024] = {};
        DWORD length = GetLogicalDriveStringsA(sizeof(buffer), buffer);
        if (length == 0 || length >= sizeof(buffer))
            return {};
        return std::string(buffer, length);
    }
    UINT DriveType(const char* root) override { return GetDriveTypeA(root); }
    bool DiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters) override
    {
        DWORD totalClusters = 0;
        return GetDiskFreeSpaceA(root, sectorsPerCluster, bytesPerSector, freeClusters, &totalClusters) != FALSE;
    }
    bool HasDiskFreeSpaceEx() override { return ExtendedCall() != nullptr; }
    bool DiskFreeSpaceEx(const char* root, uint64_t* freeBytesToCaller) override
    {
        auto call = ExtendedCall();
        ULARGE_INTEGER toCaller{}, total{}, free{};
        if (call == nullptr || !call(root, &toCaller, &total, &free))
            return false;
        *freeBytesToCaller = toCaller.QuadPart;
        return true;
    }
    uint8_t BiosUnit(const char* root) override { return GetBiosDriveUnit(root); }

private:
    using FreeSpaceExCall = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up by name: the call is missing on the first Windows 95.
    static FreeSpaceExCall ExtendedCall()
    {
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        if (kernel == nullptr)
            return nullptr;
        return reinterpret_cast<FreeSpaceExCall>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
    }
};

uint32_t Saturated32(uint64_t value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

void SetFreeText(DriveTable& table, uint32_t i, uint64_t number, UINT unitId)
{
    snprintf(table.FreeText[i], sizeof(table.FreeText[i]), "%llu%s", static_cast<unsigned long long>(number),
             LoadWizardString(unitId).c_str());
}

// Free space and its text of a fixed or network drive; zeros and no text when it cannot be read.
void ReadFreeSpace(DriveCalls& calls, DriveTable& table, uint32_t i)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0;
    if (!calls.DiskFreeSpace(table.Root[i], &sectorsPerCluster, &bytesPerSector, &freeClusters))
        return;
    table.FreeBytes[i] = uint64_t(sectorsPerCluster) * bytesPerSector * freeClusters;
    uint64_t freeKB = uint64_t(sectorsPerCluster) * freeClusters / 2;  // sectors of 512 bytes
    if (table.FreeBytes[i] < 1024) {
        table.FreeKB[i] = Saturated32(freeKB);
        SetFreeText(table, i, table.FreeBytes[i], IDS_UNIT_BYTES);
        return;
    }
    if (freeKB < 1024) {
        table.FreeKB[i] = Saturated32(freeKB);
        SetFreeText(table, i, freeKB, IDS_UNIT_KB);
        return;
    }
    uint64_t freeBytesToCaller = 0;
    if (calls.HasDiskFreeSpaceEx() && calls.DiskFreeSpaceEx(table.Root[i], &freeBytesToCaller))
        freeKB = freeBytesToCaller >> 10;
    // The text shows the whole amount; FreeKB keeps what 32 bits can hold.
    table.FreeKB[i] = Saturated32(freeKB);
    SetFreeText(table, i, freeKB / 1024, IDS_UNIT_MB);
}

}  // namespace

DriveCalls& PlatformDriveCalls()
{
    static PlatformCalls calls;
    return calls;
}

DriveTable& TheDriveTable()
{
    static DriveTable table;
    return table;
}

uint64_t ScoreOfDrive(const DriveTable& table, uint32_t i)
{
    switch (table.DriveType[i]) {
    case DRIVE_FIXED: {
        bool laterHardDisk = table.BiosUnit[i] >= 0x81 && table.BiosUnit[i] <= 0xFD;
        return laterHardDisk ? uint64_t(table.FreeKB[i]) * 2 : table.FreeKB[i];
    }
    case DRIVE_REMOTE:
        return uint64_t(table.FreeKB[i]) * 3;
    default:
        return 0;
    }
}

void SortDrivesByScore(DriveTable& table)
{
    for (uint32_t i = 0; i < table.DriveCount; ++i)
        for (uint32_t j = i + 1; j < table.DriveCount; ++j)
            if (table.Score[i] < table.Score[j]) {
                std::swap(table.Order[i], table.Order[j]);
                std::swap(table.Score[i], table.Score[j]);
            }
}

namespace {
HWND g_surveyProgressBar = nullptr;
}  // namespace

void SetDriveSurveyProgressBar(HWND progressBar)
{
    g_surveyProgressBar = progressBar;
}

void ScanDrives(DriveCalls* calls, HWND progressBar)
{
    if (progressBar == nullptr)
        progressBar = g_surveyProgressBar;
    DriveCalls& drives = calls != nullptr ? *calls : PlatformDriveCalls();
    DriveTable& table = TheDriveTable();
    table = DriveTable{};
    const std::string roots = drives.LogicalDriveStrings();
    for (size_t at = 0; at < roots.size() && table.DriveCount < kMaxDrives;) {
        size_t end = roots.find('\0', at);
        if (end == std::string::npos)
            end = roots.size();
        if (end > at) {
            char* root = table.Root[table.DriveCount++];
            strncpy(root, roots.c_str() + at, 3);
            if (root[0] >= 'a' && root[0] <= 'z')
                root[0] = static_cast<char>(root[0] - 'a' + 'A');
        }
        at = end + 1;
    }
    if (progressBar != nullptr) {
        SendMessageA(progressBar, PBM_SETRANGE32, 0, table.DriveCount);
        SendMessageA(progressBar, PBM_SETSTEP, 1, 0);
        SendMessageA(progressBar, PBM_SETPOS, 0, 0);
    }
    for (uint32_t i = 0; i < table.DriveCount; ++i) {
        if (progressBar != nullptr)
            SendMessageA(progressBar, PBM_STEPIT, 0, 0);
        table.DriveType[i] = static_cast<uint16_t>(drives.DriveType(table.Root[i]));
        bool hasUnit = table.DriveType[i] == DRIVE_FIXED || table.DriveType[i] == DRIVE_REMOVABLE;
        table.BiosUnit[i] = hasUnit ? drives.BiosUnit(table.Root[i]) : kBiosUnitUnknown;
        if (table.DriveType[i] == DRIVE_FIXED || table.DriveType[i] == DRIVE_REMOTE)
            ReadFreeSpace(drives, table, i);
        table.Score[i] = ScoreOfDrive(table, i);
        table.Order[i] = static_cast<uint16_t>(i);
    }
    SortDrivesByScore(table);
}
