#include "BiosDriveUnit.h"

#include "PelandraIds.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

namespace {

class PlatformVwin32 : public Vwin32Device {
public:
    bool Open() override
    {
        m_device = CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        return m_device != INVALID_HANDLE_VALUE;
    }
    bool DosIoctl(DWORD controlCode, Vwin32Registers& regs, DriveMapInfo&) override
    {
        DWORD returned = 0;
        return DeviceIoControl(m_device, controlCode, &regs, sizeof(regs), &regs, sizeof(regs), &returned,
                               nullptr) != FALSE;
    }
    void Close() override
    {
        if (m_device != INVALID_HANDLE_VALUE)
            CloseHandle(m_device);
        m_device = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_device = INVALID_HANDLE_VALUE;
};

}  // namespace

Vwin32Device& PlatformVwin32Device()
{
    static PlatformVwin32 device;
    return device;
}

bool DetectRunningOnNT()
{
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BOOL known = GetVersionExA(&version);
#pragma GCC diagnostic pop
    return known && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

uint8_t GetBiosDriveUnit(const char* root)
{
    return GetBiosDriveUnitWith(root, TheWizard().RunningOnNT, GetDriveTypeA(root), PlatformVwin32Device());
}

uint8_t GetBiosDriveUnitWith(const char* root, bool runningOnNT, UINT driveType, Vwin32Device& device)
{
    char letter = static_cast<char>(root[0] & ~0x20);
    if (runningOnNT || driveType != DRIVE_FIXED || letter < 'A' || letter > 'Z' || root[1] != ':')
        return 255;
    if (!device.Open()) {
        ShowWizardMessage(IDS_ERR_VWIN32, IDS_CAPTION_ERROR, MB_OK | MB_ICONERROR);
        return 255;
    }
    // Int 21h function 440Dh, minor code 6Fh: Get Drive Map Info of drive number (A = 1).
    DriveMapInfo info{};
    info.dmiAllocationLength = sizeof(info);
    info.dmiInt13Unit = 255;
    Vwin32Registers regs{};
    regs.reg_EAX = 0x440D;
    regs.reg_ECX = 0x086F;
    regs.reg_EBX = static_cast<DWORD>(letter - 'A' + 1);
    regs.reg_EDX = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(&info));
    if (!device.DosIoctl(VWIN32_DIOC_DOS_IOCTL, regs, info))
        info.dmiInt13Unit = 255;
    device.Close();
    return info.dmiInt13Unit;
}
