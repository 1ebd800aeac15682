// The survey of the drives that ranks them for a default backup location: type, BIOS disk unit
// and free space of every drive, and the order by a score that favours network drives and
// second hard disks. The platform calls go through DriveCalls so tests can give the drives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int kMaxDrives = 26;
constexpr uint8_t kBiosUnitUnknown = 255;

struct DriveTable {
    uint32_t DriveCount = 0;
    char Root[kMaxDrives][4] = {};          // "D:\" with the letter upper-cased
    uint16_t DriveType[kMaxDrives] = {};    // DRIVE_REMOVABLE, DRIVE_FIXED, DRIVE_REMOTE, ...
    uint8_t BiosUnit[kMaxDrives] = {};      // 0x80 first hard disk, 0x81 second, ...; 255 unknown
    uint64_t FreeBytes[kMaxDrives] = {};    // fixed and network drives
    uint32_t FreeKB[kMaxDrives] = {};       // saturated at 0xFFFFFFFF
    char FreeText[kMaxDrives][30] = {};     // "2040 MB"; empty where no free space was read
    uint64_t Score[kMaxDrives] = {};        // 64 bits, so terabytes free do not wrap
    uint16_t Order[kMaxDrives] = {};        // drive indices, best score first
};

// The platform calls of the survey.
class DriveCalls {
public:
    virtual ~DriveCalls() = default;
    // The drive roots one after another, each ended by a zero (GetLogicalDriveStringsA).
    virtual std::string LogicalDriveStrings() = 0;
    virtual UINT DriveType(const char* root) = 0;
    virtual bool DiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                               DWORD* freeClusters) = 0;
    // Whether the extended free-space call exists, and its free bytes available to the caller.
    virtual bool HasDiskFreeSpaceEx() = 0;
    virtual bool DiskFreeSpaceEx(const char* root, uint64_t* freeBytesToCaller) = 0;
    virtual uint8_t BiosUnit(const char* root) = 0;
};

// The real calls (the BIOS unit through GetBiosDriveUnit).
DriveCalls& PlatformDriveCalls();

// The program's table, filled by ScanDrives.
DriveTable& TheDriveTable();

// Fills TheDriveTable() through calls (by default the platform's), stepping progressBar (a
// progress bar control) once per drive when one is given.
void ScanDrives(DriveCalls* calls = nullptr, HWND progressBar = nullptr);
// The progress bar that ScanDrives steps when it is given none (the start-up's progress dialog
// sets it while it is shown); null for none.
void SetDriveSurveyProgressBar(HWND progressBar);
// The ranking value of drive i from its type, unit and FreeKB.
uint64_t ScoreOfDrive(const DriveTable& table, uint32_t i);
// Orders table.Order (and the scores with it) by descending score, by the exchange sort that
// keeps the earliest drive of the top score first.
void SortDrivesByScore(DriveTable& table);
