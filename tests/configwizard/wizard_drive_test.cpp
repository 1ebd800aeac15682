// The drive survey: ranking and free-space texts from drive calls the test gives, the survey of
// the session's real drive letters, and the BIOS unit call on the Windows 98 branch.
#include "BiosDriveUnit.h"
#include "DriveSurvey.h"
#include "PelandraIds.h"
#include "TestSupport.h"
#include "FrameRigSetupWizard.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>
#include <vector>

using namespace testsupport;
using namespace framerig;

namespace {

struct FakeDrive {
    char letter;
    UINT type;
    uint8_t unit;
    uint64_t freeBytes;          // given as 512-byte sectors, one per cluster, when a multiple of 512
    bool readable = true;
    DWORD bytesPerSector = 512;  // for free amounts below a sector
    uint64_t freeToCaller = 0;   // the extended call's answer; 0: freeBytes
};

constexpr uint64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB, TB = 1024 * GB;

class FakeDriveCalls : public DriveCalls {
public:
    explicit FakeDriveCalls(std::vector<FakeDrive> drives) : m_drives(std::move(drives)) {}

    std::string LogicalDriveStrings() override
    {
        std::string roots;
        for (const FakeDrive& d : m_drives)
            roots += std::string(1, static_cast<char>(tolower(d.letter))) + ":\\" + std::string(1, '\0');
        return roots;
    }
    UINT DriveType(const char* root) override { return Find(root).type; }
    bool DiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector,
                       DWORD* freeClusters) override
    {
        const FakeDrive& d = Find(root);
        if (!d.readable)
            return false;
        *bytesPerSector = d.bytesPerSector;
        // The cluster counts of the older call stop at 32 bits.
        uint64_t clusters = d.freeBytes / d.bytesPerSector;
        *sectorsPerCluster = 1;
        while (clusters > 0xFFFFFFFFull) {
            clusters /= 2;
            *sectorsPerCluster *= 2;
        }
        *freeClusters = static_cast<DWORD>(clusters);
        return true;
    }
    bool HasDiskFreeSpaceEx() override { return hasExtended; }
    bool DiskFreeSpaceEx(const char* root, uint64_t* freeBytesToCaller) override
    {
        const FakeDrive& d = Find(root);
        if (!extendedSucceeds)
            return false;
        *freeBytesToCaller = d.freeToCaller != 0 ? d.freeToCaller : d.freeBytes;
        return true;
    }
    uint8_t BiosUnit(const char* root) override
    {
        unitAsked.push_back(root[0]);
        return Find(root).unit;
    }

    bool hasExtended = true;
    bool extendedSucceeds = true;
    std::string unitAsked;

private:
    const FakeDrive& Find(const char* root) const
    {
        for (const FakeDrive& d : m_drives)
            if (toupper(d.letter) == toupper(root[0]))
                return d;
        static const FakeDrive none{'?', DRIVE_NO_ROOT_DIR, 255, 0, false};
        return none;
    }
    std::vector<FakeDrive> m_drives;
};

// The drive letters in table order.
std::string OrderOfLetters(const DriveTable& table)
{
    std::string letters;
    for (uint32_t i = 0; i < table.DriveCount; ++i)
        letters += table.Root[table.Order[i]][0];
    return letters;
}

TEST(DriveRanking, ExchangeSortOfTheScores2123)
{
    FakeDriveCalls calls({{'C', DRIVE_FIXED, 255, 2 * KB}, {'D', DRIVE_FIXED, 255, 1 * KB},
                          {'E', DRIVE_FIXED, 255, 2 * KB}, {'F', DRIVE_FIXED, 255, 3 * KB}});
    ScanDrives(&calls);
    const DriveTable& t = TheDriveTable();
    ASSERT_EQ(t.DriveCount, 4u);
    EXPECT_EQ(t.FreeKB[0], 2u);
    EXPECT_EQ(t.FreeKB[3], 3u);
    EXPECT_EQ(OrderOfLetters(t), "FECD") << "drives 4, 3, 1, 2";
    EXPECT_EQ(t.Score[0], 3u);
    EXPECT_EQ(t.Score[3], 1u);
}

TEST(DriveRanking, Windows98SecondHardDiskBeforeTheFirst)
{
    FakeDriveCalls calls({{'C', DRIVE_FIXED, 0x80, 500 * MB}, {'D', DRIVE_FIXED, 0x81, 300 * MB}});
    ScanDrives(&calls);
    const DriveTable& t = TheDriveTable();
    EXPECT_EQ(OrderOfLetters(t), "DC");
    EXPECT_EQ(t.BiosUnit[0], 0x80);
    EXPECT_EQ(t.BiosUnit[1], 0x81);
    EXPECT_EQ(t.Score[0], 600u * 1024) << "D: 300 MB counted twice";
    EXPECT_STREQ(t.FreeText[0], "500 MB");
    EXPECT_STREQ(t.FreeText[1], "300 MB");
}

TEST(DriveRanking, NetworkDriveAgainstFirstAndSecondDisk)
{
    // 1 GB on the network counts as 3 GB: it passes a first disk below 3 GB and a second disk
    // below 1.5 GB, and loses to more.
    FakeDriveCalls close({{'C', DRIVE_FIXED, 0x80, 3 * GB - 1 * MB}, {'D', DRIVE_FIXED, 0x81, 1536 * MB - 1 * MB},
                          {'N', DRIVE_REMOTE, 255, 1 * GB}});
    ScanDrives(&close);
    EXPECT_EQ(OrderOfLetters(TheDriveTable()), "NCD");
    EXPECT_EQ(close.unitAsked, "CD") << "units are asked of fixed drives only";
    FakeDriveCalls more({{'C', DRIVE_FIXED, 0x80, 3 * GB + 1 * MB}, {'D', DRIVE_FIXED, 0x81, 1536 * MB + 1 * MB},
                         {'N', DRIVE_REMOTE, 255, 1 * GB}});
    ScanDrives(&more);
    EXPECT_EQ(OrderOfLetters(TheDriveTable()), "DCN");
}

TEST(DriveRanking, RemovableCdromAndRamDrivesScoreZero)
{
    FakeDriveCalls calls({{'A', DRIVE_REMOVABLE, 0x00, 1 * MB}, {'C', DRIVE_FIXED, 255, 10 * MB},
                          {'K', DRIVE_CDROM, 255, 600 * MB}, {'M', DRIVE_RAMDISK, 255, 64 * MB},
                          {'N', DRIVE_REMOTE, 255, 0, false}});
    ScanDrives(&calls);
    const DriveTable& t = TheDriveTable();
    ASSERT_EQ(t.DriveCount, 5u);
    for (uint32_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_EQ(t.Score[std::find(t.Order, t.Order + 5, i) - t.Order], 0u) << t.Root[i];
        EXPECT_EQ(t.FreeKB[i], 0u) << t.Root[i];
        EXPECT_STREQ(t.FreeText[i], "") << t.Root[i];
    }
    EXPECT_EQ(t.BiosUnit[0], 0x00) << "a removable drive's unit is asked";
    EXPECT_EQ(t.BiosUnit[2], 255);
    EXPECT_EQ(calls.unitAsked, "AC");
    EXPECT_EQ(OrderOfLetters(t), "CAKMN") << "the exchange sort's order of the zero scores";
    EXPECT_STREQ(t.Root[0], "A:\\") << "letters are upper-cased";
}

TEST(DriveRanking, TerabytesDoNotWrap)
{
    FakeDriveCalls calls({{'C', DRIVE_FIXED, 0x80, 100 * GB}, {'D', DRIVE_FIXED, 0x81, 3 * TB},
                          {'N', DRIVE_REMOTE, 255, 5 * TB}});
    ScanDrives(&calls);
    const DriveTable& t = TheDriveTable();
    EXPECT_EQ(OrderOfLetters(t), "NDC");
    EXPECT_EQ(t.FreeKB[2], 0xFFFFFFFFu) << "saturated";
    EXPECT_EQ(t.FreeKB[1], 3u * 1024 * 1024 * 1024);
    EXPECT_EQ(t.FreeBytes[2], 5 * TB);
    EXPECT_STREQ(t.FreeText[2], "5242880 MB");
    EXPECT_STREQ(t.FreeText[1], "3145728 MB");
}

TEST(DriveRanking, FreeTextBoundaries)
{
    const struct {
        FakeDrive drive;
        bool hasExtended;
        bool extendedSucceeds;
        const char* text;
        uint32_t freeKB;
    } cases[] = {
        {{'C', DRIVE_FIXED, 255, 1023, true, 1023}, true, true, "1023 Bytes", 0},
        {{'C', DRIVE_FIXED, 255, 1024, true, 1024}, true, true, "0 KB", 0},
        {{'C', DRIVE_FIXED, 255, 1023 * KB}, true, true, "1023 KB", 1023},
        {{'C', DRIVE_FIXED, 255, 1 * MB, true, 512, 2 * GB}, true, true, "2048 MB", 2 * 1024 * 1024},
        {{'C', DRIVE_FIXED, 255, 1 * MB, true, 512, 2 * GB}, false, true, "1 MB", 1024},
        {{'C', DRIVE_FIXED, 255, 1 * MB, true, 512, 2 * GB}, true, false, "1 MB", 1024},
        {{'N', DRIVE_REMOTE, 255, 700 * KB}, true, true, "700 KB", 700},
        {{'C', DRIVE_FIXED, 255, 0, false}, true, true, "", 0},
    };
    for (const auto& c : cases) {
        FakeDriveCalls calls({c.drive});
        calls.hasExtended = c.hasExtended;
        calls.extendedSucceeds = c.extendedSucceeds;
        ScanDrives(&calls);
        EXPECT_STREQ(TheDriveTable().FreeText[0], c.text) << c.drive.freeBytes;
        EXPECT_EQ(TheDriveTable().FreeKB[0], c.freeKB) << c.drive.freeBytes;
    }
}

TEST(DriveRanking, ScanStepsAProgressBarOncePerDrive)
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    SendMessageA(bar, PBM_SETRANGE32, 0, 1000);
    SendMessageA(bar, PBM_SETPOS, 500, 0);
    FakeDriveCalls calls({{'C', DRIVE_FIXED, 255, 10 * MB}, {'D', DRIVE_CDROM, 255, 0}, {'N', DRIVE_REMOTE, 255, 1 * MB}});
    ScanDrives(&calls, bar);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 3) << "range 0 to the drive count";
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 3) << "one step at the start of each drive";
    DestroyWindow(bar);
}

// ---- the session's real drive letters ----

bool TmpfsOfAtMost(const char* root, uint64_t bytes)
{
    ULARGE_INTEGER total{};
    return GetDiskFreeSpaceExA(root, nullptr, &total, nullptr) && total.QuadPart <= bytes;
}

TEST(DriveSurvey, TheSessionsDriveLetters)
{
    TheWizard().RunningOnNT = DetectRunningOnNT();
    ScanDrives();
    const DriveTable& t = TheDriveTable();
    std::map<char, uint32_t> row;
    for (uint32_t i = 0; i < t.DriveCount; ++i)
        row[t.Root[i][0]] = i;
    for (char letter : std::string("BCFGHJKMNRSTW"))
        ASSERT_TRUE(row.count(letter)) << letter << ": missing from the survey";
    EXPECT_FALSE(row.count('Z')) << "the session removes Z:";

    const std::map<char, UINT> types = {{'C', DRIVE_FIXED},  {'G', DRIVE_REMOVABLE}, {'K', DRIVE_CDROM},
                                        {'M', DRIVE_RAMDISK}, {'N', DRIVE_REMOTE},    {'R', DRIVE_CDROM},
                                        {'W', DRIVE_FIXED},  {'H', DRIVE_FIXED},     {'J', DRIVE_FIXED}};
    for (auto [letter, type] : types)
        EXPECT_EQ(t.DriveType[row[letter]], type) << letter;
    for (uint32_t i = 0; i < t.DriveCount; ++i) {
        const bool measured = t.DriveType[i] == DRIVE_FIXED || t.DriveType[i] == DRIVE_REMOTE;
        EXPECT_EQ(t.FreeText[i][0] != 0, measured) << t.Root[i];
        EXPECT_EQ(t.BiosUnit[i], 255) << t.Root[i] << ": no unit on the NT family";
        if (!measured) {
            EXPECT_EQ(t.Score[std::find(t.Order, t.Order + t.DriveCount, i) - t.Order], 0u) << t.Root[i];
        }
    }
    for (uint32_t i = 1; i < t.DriveCount; ++i)
        EXPECT_GE(t.Score[i - 1], t.Score[i]) << "best score first";
    EXPECT_EQ(t.Root[t.Order[0]][0], 'N') << "the network drive of the same disk counts three times";

    if (!TmpfsOfAtMost("H:\\", 4 * MB) || !TmpfsOfAtMost("J:\\", 8 * MB))
        GTEST_SKIP() << "the session could not mount the small drives H: and J:";
    EXPECT_STREQ(t.FreeText[row['H']], "4 MB");
    EXPECT_STREQ(t.FreeText[row['J']], "8 MB");
    EXPECT_EQ(t.FreeKB[row['H']], 4096u);
    const std::string order = OrderOfLetters(t);
    EXPECT_LT(order.find('J'), order.find('H'));
    EXPECT_LT(order.find('H'), order.find('G'));
}

// ---- the BIOS unit on Windows 95/98 ----

bool RunningOnWindows9x()
{
    return !DetectRunningOnNT();
}

class RecordingDevice : public Vwin32Device {
public:
    bool Open() override
    {
        ++opened;
        return opens;
    }
    bool DosIoctl(DWORD controlCode, Vwin32Registers& regs, DriveMapInfo& block) override
    {
        code = controlCode;
        seen = regs;
        blockSeen = block;
        blockAddressMatches = regs.reg_EDX == static_cast<DWORD>(reinterpret_cast<UINT_PTR>(&block));
        if (answers)
            block.dmiInt13Unit = unit;
        return answers;
    }
    void Close() override { ++closed; }

    bool opens = true;
    bool answers = true;
    uint8_t unit = 0x81;
    int opened = 0, closed = 0;
    DWORD code = 0;
    Vwin32Registers seen{};
    DriveMapInfo blockSeen{};
    bool blockAddressMatches = false;
};

TEST(BiosDriveUnit, RequestBlockOfGetDriveMapInfo)
{
    AnsweringBoxes boxes;
    RecordingDevice device;
    EXPECT_EQ(GetBiosDriveUnitWith("D:\\", false, DRIVE_FIXED, device), 0x81);
    EXPECT_EQ(device.code, 1u);
    EXPECT_EQ(device.seen.reg_EAX, 0x440Du);
    EXPECT_EQ(device.seen.reg_ECX, 0x086Fu);
    EXPECT_EQ(device.seen.reg_EBX, 4u) << "drive number, A = 1";
    EXPECT_TRUE(device.blockAddressMatches);
    EXPECT_EQ(device.blockSeen.dmiAllocationLength, 16);
    EXPECT_EQ(device.blockSeen.dmiInt13Unit, 255) << "preset, so a failed call gives 255";
    EXPECT_EQ(device.closed, 1);

    device.answers = false;
    EXPECT_EQ(GetBiosDriveUnitWith("c:\\", false, DRIVE_FIXED, device), 255);
    EXPECT_EQ(device.seen.reg_EBX, 3u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(BiosDriveUnit, OnlyFixedDrivesOnWindows9x)
{
    AnsweringBoxes boxes;
    RecordingDevice device;
    EXPECT_EQ(GetBiosDriveUnitWith("D:\\", true, DRIVE_FIXED, device), 255);
    EXPECT_EQ(GetBiosDriveUnitWith("A:\\", false, DRIVE_REMOVABLE, device), 255);
    EXPECT_EQ(GetBiosDriveUnitWith("\\\\server\\share\\", false, DRIVE_FIXED, device), 255);
    EXPECT_EQ(device.opened, 0);
    device.opens = false;
    EXPECT_EQ(GetBiosDriveUnitWith("D:\\", false, DRIVE_FIXED, device), 255);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].textId, unsigned(IDS_ERR_VWIN32));
    EXPECT_EQ(boxes.shown[0].captionId, unsigned(IDS_CAPTION_ERROR));
    EXPECT_EQ(boxes.shown[0].style, unsigned(MB_OK | MB_ICONERROR));
}

// Runs in the Windows 98 copy of this program (see below): the real device cannot be opened.
TEST(BiosDriveUnitOnWindows98, NoDeviceGivesMessage128And255)
{
    if (!RunningOnWindows9x())
        GTEST_SKIP() << "runs in the Windows 98 copy";
    AnsweringBoxes boxes;
    TheWizard().RunningOnNT = DetectRunningOnNT();
    EXPECT_EQ(GetBiosDriveUnit("W:\\"), 255);
    EXPECT_EQ(boxes.TextIds(), std::vector<UINT>{IDS_ERR_VWIN32});
    boxes.shown.clear();
    EXPECT_EQ(GetBiosDriveUnit("R:\\"), 255) << "a CD-ROM drive is not asked";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(BiosDriveUnitOnWindows98, CopyOfThisProgramSeesWindows98)
{
    if (RunningOnWindows9x())
        GTEST_SKIP() << "already the Windows 98 copy";
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring exeName = L"wizard_win98_copy.exe";
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring copy = InstallProgram(self, folder, exeName);
    SetProgramWindowsVersion(exeName, L"win98");
    ProcessResult r = RunProgram(copy, L"--gtest_filter=BiosDriveUnitOnWindows98.NoDevice*", 120000,
                                 TestProgramFolder());
    ASSERT_TRUE(r.started);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0u) << "the Windows 98 copy failed (see its output above)";
}

}  // namespace
