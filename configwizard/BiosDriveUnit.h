// The BIOS disk unit of a fixed drive, known only on Windows 95/98 through the DOS IOCTL
// "Get Drive Map Info" of the VWIN32 device; elsewhere it is not determined (255).
#pragma once

#include <windows.h>

#include <cstdint>

// The register block that the VWIN32 DOS-IOCTL call takes and gives back.
struct Vwin32Registers {
    DWORD reg_EBX;
    DWORD reg_EDX;
    DWORD reg_ECX;
    DWORD reg_EAX;
    DWORD reg_EDI;
    DWORD reg_ESI;
    DWORD reg_Flags;
};

#pragma pack(push, 1)
// What the call writes for a drive; dmiAllocationLength is set by the caller.
struct DriveMapInfo {
    BYTE dmiAllocationLength;
    BYTE dmiInfoLength;
    BYTE dmiFlags;
    BYTE dmiInt13Unit;
    DWORD dmiAssociatedDriveMap;
    BYTE dmiPartitionStartRBA[8];
};
#pragma pack(pop)
static_assert(sizeof(DriveMapInfo) == 16);

constexpr DWORD VWIN32_DIOC_DOS_IOCTL = 1;

// The VWIN32 device: opened, asked once, closed.
class Vwin32Device {
public:
    virtual ~Vwin32Device() = default;
    virtual bool Open() = 0;
    // Issues control code with regs as input and output; regs.reg_EDX addresses block (the
    // device exists only for 32-bit programs on Windows 95/98, where the address fits).
    virtual bool DosIoctl(DWORD controlCode, Vwin32Registers& regs, DriveMapInfo& block) = 0;
    virtual void Close() = 0;
};

// The real device "\\.\vwin32".
Vwin32Device& PlatformVwin32Device();

// True on the NT family (platform id VER_PLATFORM_WIN32_NT).
bool DetectRunningOnNT();

// The unit of root's drive: only for a fixed drive whose root starts with a letter and a colon
// and only when not runningOnNT; 255 in every other case and when the call fails. A device that
// cannot be opened is reported (message 128).
uint8_t GetBiosDriveUnit(const char* root);
uint8_t GetBiosDriveUnitWith(const char* root, bool runningOnNT, UINT driveType, Vwin32Device& device);
