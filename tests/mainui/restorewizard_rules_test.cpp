// The Restore Wizard's decisions, inside the program's code: where Back and Next lead from each
// page, the order of the tree's top level, the check image of a state, the list row's check box,
// the version texts of stored files, the walk's percentage and the check of the destination.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "BackupRecord.h"
#include "RWLastVer.h"
#include "RestoreWizardIds.h"
#include "RestoreWizardRules.h"
#include "TestFolders.h"
#include "TestSupport.h"

namespace {

// A record image with a path, as the engine's lists hold it.
struct RecordImage {
    explicit RecordImage(const std::wstring& path, uint16_t flags = 0)
        : bytes(RECORD_FIXED_SIZE + 2 * path.size())
    {
        auto* record = reinterpret_cast<BackupRecord*>(bytes.data());
        record->flags = flags;
        record->length = static_cast<uint16_t>(path.size());
        std::memcpy(record->path, path.c_str(), 2 * (path.size() + 1));
    }
    const BackupRecord* get() const { return reinterpret_cast<const BackupRecord*>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

struct FlowCase {
    UINT page;
    int allFiles, versionsDiffer, latestVersion;
    DWORD selected;
    int choice;
    LRESULT back, next;
    int allFilesAfter, latestAfter;
};

TEST(RestoreWizardFlow, BackAndNextOfEveryPage)
{
    const FlowCase cases[] = {
        // all files: 141, 142, 144
        {IDD_RW_GENERAL, 0, 1, 0, 0, 0, 0, IDD_RW_LOCATION, 1, 1},
        {IDD_RW_LOCATION, 1, 0, 1, 0, 0, IDD_RW_GENERAL, IDD_RW_FINISH, 1, 1},
        {IDD_RW_FINISH, 1, 0, 1, 0, 0, IDD_RW_LOCATION, 0, 1, 1},
        // chosen items: 141, 155, 142, then 144 or 156
        {IDD_RW_GENERAL, 1, 0, 1, 0, 1, 0, IDD_RW_SELECTION, 0, 1},
        {IDD_RW_SELECTION, 0, 0, 1, 0, 0, IDD_RW_GENERAL, -1, 0, 1},
        {IDD_RW_SELECTION, 0, 0, 1, 2, 0, IDD_RW_GENERAL, IDD_RW_LOCATION, 0, 1},
        {IDD_RW_LOCATION, 0, 0, 1, 2, 0, IDD_RW_SELECTION, IDD_RW_FINISH, 0, 1},
        {IDD_RW_LOCATION, 0, 1, 1, 2, 0, IDD_RW_SELECTION, IDD_RW_VERSION, 0, 1},
        {IDD_RW_FINISH, 0, 0, 1, 2, 0, IDD_RW_LOCATION, 0, 0, 1},
        // versions: 156 to 144 (latest) or to 157, 144
        {IDD_RW_VERSION, 0, 1, 0, 2, 0, IDD_RW_LOCATION, IDD_RW_FINISH, 0, 1},
        {IDD_RW_VERSION, 0, 1, 1, 2, 1, IDD_RW_LOCATION, IDD_RW_LAST_VERSION, 0, 0},
        {IDD_RW_LAST_VERSION, 0, 1, 0, 2, 0, IDD_RW_VERSION, -1, 0, 0},
        {IDD_RW_LAST_VERSION, 0, 1, 0, 2, 1, IDD_RW_VERSION, IDD_RW_FINISH, 0, 0},
        {IDD_RW_FINISH, 0, 1, 1, 2, 0, IDD_RW_VERSION, 0, 0, 1},
        {IDD_RW_FINISH, 0, 1, 0, 2, 0, IDD_RW_LAST_VERSION, 0, 0, 0},
    };
    for (const FlowCase& c : cases) {
        RestoreWizardFields fields;
        fields.AllFiles = c.allFiles;
        fields.VersionsDiffer = c.versionsDiffer;
        fields.LatestVersion = c.latestVersion;
        fields.SelectedCount = c.selected;
        const std::string label = "page " + std::to_string(c.page) + " all " + std::to_string(c.allFiles) +
                                  " differ " + std::to_string(c.versionsDiffer) + " latest " +
                                  std::to_string(c.latestVersion) + " choice " + std::to_string(c.choice);
        EXPECT_EQ(RestoreWizardBackTarget(c.page, fields), c.back) << label;
        if (c.page != IDD_RW_FINISH) {
            EXPECT_EQ(RestoreWizardNextTarget(c.page, fields, c.choice), c.next) << label;
        }
        EXPECT_EQ(fields.AllFiles, c.allFilesAfter) << label;
        EXPECT_EQ(fields.LatestVersion, c.latestAfter) << label;
        // "All files" never shows the version pages.
        if (c.page == IDD_RW_GENERAL && c.choice == 0) {
            EXPECT_EQ(fields.VersionsDiffer, 0) << label;
        }
    }
}

TEST(RestoreWizardTree, RootsPutDrivesBeforeServersEachByPath)
{
    const RecordImage c(L"C:"), d(L"d:"), server(L"\\\\srv"), other(L"\\\\Alpha");
    EXPECT_LT(CompareTreeRoots(c.get(), d.get()), 0);
    EXPECT_GT(CompareTreeRoots(d.get(), c.get()), 0);
    EXPECT_EQ(CompareTreeRoots(c.get(), RecordImage(L"c:").get()), 0);
    EXPECT_EQ(CompareTreeRoots(d.get(), server.get()), -1);
    EXPECT_EQ(CompareTreeRoots(server.get(), c.get()), 1);
    EXPECT_LT(CompareTreeRoots(other.get(), server.get()), 0);
    EXPECT_EQ(CompareTreeRoots(nullptr, c.get()), 0);
    EXPECT_EQ(CompareTreeRoots(c.get(), nullptr), 0);
}

TEST(RestoreWizardTree, CheckImageOfEachState)
{
    EXPECT_EQ(StateImageFromFlags(0), 1);
    EXPECT_EQ(StateImageFromFlags(RF_BACKED_UP | RF_DIRECTORY), 1);
    EXPECT_EQ(StateImageFromFlags(RF_SELECTED), 2);
    EXPECT_EQ(StateImageFromFlags(RF_PARTLY_SELECTED), 3);
    EXPECT_EQ(StateImageFromFlags(RF_SELECTED | RF_PARTLY_SELECTED), 2);
}

TEST(RestoreWizardList, CheckBoxLiesWhereTheRowDrawsIt)
{
    const SIZE icon = {16, 16}, check = {16, 16};
    // Column 0 of 36 pixels: 4 to spare, the box from left + 2, centred in a row of 19.
    const RECT row = {10, 100, 400, 119};
    RECT box = ListCheckBoxRect(row, 36, icon, check);
    EXPECT_EQ(box.left, 12);
    EXPECT_EQ(box.right, 28);
    EXPECT_EQ(box.top, 101);
    EXPECT_EQ(box.bottom, 117);
    POINT inside = {12, 101}, justLeft = {11, 108}, justRight = {28, 108}, justBelow = {20, 117};
    EXPECT_TRUE(PtInRect(&box, inside));
    EXPECT_FALSE(PtInRect(&box, justLeft));
    EXPECT_FALSE(PtInRect(&box, justRight));
    EXPECT_FALSE(PtInRect(&box, justBelow));
    // An odd spare pixel and an odd row: halves truncated.
    box = ListCheckBoxRect(RECT{0, 0, 100, 20}, 37, icon, check);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.top, 2);
    // Too narrow for both images: the left half of the column.
    box = ListCheckBoxRect(row, 20, icon, check);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 20);
    POINT halfway = {19, 108}, pastHalf = {20, 108};
    EXPECT_TRUE(PtInRect(&box, halfway));
    EXPECT_FALSE(PtInRect(&box, pastHalf));
}

TEST(RestoreWizardVersions, TextsOfStoredVersionsAndOfAMissingOne)
{
    const testsupport::ProgramTestFolders folders = testsupport::MakeProgramTestFolders();
    struct {
        size_t size;
        const char* text;
    } sizes[] = {{511, "0K (511 bytes)"},
                 {512, "1K (512 bytes)"},
                 {1048063, "1023K (1048063 bytes)"},
                 {1048064, "1024K (1048064 bytes)"}};
    for (const auto& s : sizes) {
        const std::wstring path = folders.base + L"v" + std::to_wstring(s.size);
        testsupport::WriteFileBytes(path, std::string(s.size, 'x'));
        // A known time: 5 March 2021, 14:07:09 local.
        SYSTEMTIME local = {2021, 3, 5, 5, 14, 7, 9, 0};
        FILETIME localTime = {}, time = {};
        SystemTimeToFileTime(&local, &localTime);
        LocalFileTimeToFileTime(&localTime, &time);
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        SetFileTime(file, nullptr, nullptr, &time);
        CloseHandle(file);
        const CRWLastVer::VersionTexts texts = CRWLastVer::GetVersionTexts(path.c_str());
        EXPECT_EQ(texts.size, s.text);
        EXPECT_EQ(texts.time, "05-Mar-2021, Fri 14:07:09");
    }
    const CRWLastVer::VersionTexts missing = CRWLastVer::GetVersionTexts((folders.base + L"gone").c_str());
    EXPECT_EQ(missing.time, "Unavailable");
    EXPECT_EQ(missing.size, "Unavailable");
}

TEST(RestoreWizardVersions, PercentOfTheWalk)
{
    EXPECT_EQ(VersionWalkPercent(3, 3), 0u);
    EXPECT_EQ(VersionWalkPercent(3, 2), 33u);
    EXPECT_EQ(VersionWalkPercent(3, 1), 67u);
    EXPECT_EQ(VersionWalkPercent(3, 0), 100u);
    EXPECT_EQ(VersionWalkPercent(0, 0), 0u);
    // Above 65,535 files and where x 100 leaves 32 bits.
    EXPECT_EQ(VersionWalkPercent(70000, 35000), 50u);
    EXPECT_EQ(VersionWalkPercent(100000000, 1), 100u);
    EXPECT_EQ(VersionWalkPercent(100000000, 50000000), 50u);
    EXPECT_EQ(VersionWalkPercent(4000000000u, 1000000000u), 75u);
}

TEST(RestoreWizardLocation, DestinationChecks)
{
    struct Case {
        int radio;
        std::string folder;
        bool accepted;
        std::string destination;
        int original;
    };
    const std::string longest(256, 'x');  // "T:\" + 256 = 259 with the backslash appended: 260
    const Case cases[] = {
        {0, "T:\\ignored", true, "", 1},
        {1, "C:\\Restore", true, "C:\\Restore\\", 0},
        {1, "C:\\Restore\\", true, "C:\\Restore\\", 0},
        {1, "\\\\Machine", true, "\\\\Machine\\", 0},
        {1, "", false, "kept", 1},
        {1, "T:\\" + longest.substr(1), true, "T:\\" + longest.substr(1) + "\\", 0},  // 259 with "\"
        {1, "T:\\" + longest, false, "kept", 1},                                   // 260 with "\"
        {1, "T:\\" + longest.substr(1) + "\\", true, "T:\\" + longest.substr(1) + "\\", 0},
        {1, "T:\\" + std::string(297, 'x'), false, "kept", 1},
    };
    for (const Case& c : cases) {
        RestoreWizardFields fields;
        fields.Destination = "kept";
        EXPECT_EQ(ApplyLocationChoice(c.radio, c.folder, fields), c.accepted) << c.folder.size();
        EXPECT_EQ(fields.Destination, c.destination) << c.folder.size();
        EXPECT_EQ(fields.OriginalLocation, c.original) << c.folder.size();
    }
}

}  // namespace
