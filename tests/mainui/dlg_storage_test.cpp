// The backup storage summary: its six values from a running engine that has stored files, the
// number formats over a table of counters and limits, and the Setup Wizard button that ends the
// dialog and asks the main window for the setup wizard.
#include <gtest/gtest.h>

#include <string>

#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "BackupSettings.h"
#include "ResourceIds.h"
#include "StoragePropertiesDlg.h"
#include "TestSupport.h"
#include "FrameRigDialogs.h"
#include "EngineRig.h"

using namespace framerig;

namespace {

const char kCaption[] = "Backup storage properties";

struct ShownSummary {
    std::string location, storageSize, maximumSize, freeSpace, filesStored, databaseSize;
};

ShownSummary ShowSummary(const CBackupEngine* engine, const CBackupSettings& settings)
{
    ShownSummary shown;
    RunScripted(kCaption, [&] { CStoragePropertiesDlg dlg(nullptr, engine, settings); return dlg.DoModal(); },
                [&](HWND dialog) {
                    shown.location = ItemText(dialog, IDC_STORAGE_LOCATION);
                    shown.storageSize = ItemText(dialog, IDC_STORAGE_SIZE);
                    shown.maximumSize = ItemText(dialog, IDC_STORAGE_MAX);
                    shown.freeSpace = ItemText(dialog, IDC_STORAGE_FREE);
                    shown.filesStored = ItemText(dialog, IDC_STORAGE_FILES);
                    shown.databaseSize = ItemText(dialog, IDC_STORAGE_DB_SIZE);
                    Click(dialog, IDOK);
                });
    return shown;
}

class StorageSummaryOfAnEngine : public enginerig::StartedEngineTest {};

TEST_F(StorageSummaryOfAnEngine, ShowsWhatTheEngineStored)
{
    enginerig::EngineIni ini;
    ini.general = "Compression=0\nBackupFrequency=60\nMaxTotalSize=250\nFreeSpaceLimit=20\n";
    WriteConfig(ini);
    StartAndRead();
    const std::wstring a = workFolder + L"a.txt", b = workFolder + L"b.txt";
    testsupport::WriteFileBytes(a, std::string(700 * 1024, 'a'));
    testsupport::WriteFileBytes(b, std::string(900 * 1024, 'b'));
    InjectReports({a, b});
    ASSERT_TRUE(WaitForActivity(a));
    ASSERT_TRUE(WaitForActivity(b));
    ASSERT_TRUE(enginerig::WaitUntil([&] { return (ActivityFlags(a) & RF_FREE) == 0 && (ActivityFlags(b) & RF_FREE) == 0; }));
    window->ClearMessages();
    ASSERT_EQ(engine->RequestBackupAll(), 0);
    ASSERT_TRUE(window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL));
    ASSERT_EQ(engine->Counters().filesStored, 2);

    const unsigned long usedKB = static_cast<unsigned long>(engine->Counters().storageUsedKB);
    const unsigned long databaseKB = static_cast<unsigned long>(engine->Counters().databaseSizeKB);
    EXPECT_GE(usedKB, 1600ul) << "the two stored copies, uncompressed";
    EXPECT_GE(databaseKB, 1ul);
    ShownSummary shown = ShowSummary(engine.get(), settings);
    std::string location = testsupport::Narrow(storageFolder);
    EXPECT_EQ(shown.location, location);
    EXPECT_EQ(shown.storageSize, std::to_string((usedKB + 512) / 1024) + "M (" + std::to_string(usedKB) + "K)");
    EXPECT_EQ(shown.maximumSize, "250M");
    EXPECT_EQ(shown.freeSpace, "20M");
    EXPECT_EQ(shown.filesStored, "2");
    EXPECT_EQ(shown.databaseSize,
              std::to_string((databaseKB + 512) / 1024) + "M (" + std::to_string(databaseKB) + "K)");
}

class StorageSummary : public ::testing::Test {
protected:
    CBackupSettings settings;
};

TEST_F(StorageSummary, NumberFormats)
{
    struct Case {
        LONG usedKB, filesStored, databaseKB;
        const char* limits;   // [General] lines
        const char* storageSize;
        const char* maximumSize;
        const char* freeSpace;
        const char* filesText;
        const char* databaseSize;
    } cases[] = {
        {1536, 3, 45, "MaxTotalSize=0\nFreeSpaceLimit=10\n", "2M (1536K)", "Not limited", "10M", "3", "0M (45K)"},
        {0, 0, 1, "MaxTotalSize=1\nFreeSpaceLimit=0\n", "0M (0K)", "1M", "0M", "0", "0M (1K)"},
        {511, 1, 512, "MaxTotalSize=4096\nFreeSpaceLimit=500\n", "0M (511K)", "4096M", "500M", "1", "1M (512K)"},
        {1535, 123456, 46080, "", "1M (1535K)", "Not limited", "10M", "123456", "45M (46080K)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storageSize);
        ReadConfiguration(settings, "S:\\Store", c.limits);
        CBackupEngine engine;  // not started: its counters as the user interface reads them
        engine.StorageUsedKB = c.usedKB;
        engine.FilesStored = c.filesStored;
        engine.DatabaseSizeKB = c.databaseKB;
        ShownSummary shown = ShowSummary(&engine, settings);
        EXPECT_EQ(shown.location, "S:\\Store\\");
        EXPECT_EQ(shown.storageSize, c.storageSize);
        EXPECT_EQ(shown.maximumSize, c.maximumSize);
        EXPECT_EQ(shown.freeSpace, c.freeSpace);
        EXPECT_EQ(shown.filesStored, c.filesText);
        EXPECT_EQ(shown.databaseSize, c.databaseSize);
    }
}

TEST_F(StorageSummary, SetupWizardButtonEndsAndAsksTheMainWindow)
{
    ReadConfiguration(settings, "S:\\");
    MainWindowStandIn mainWindow;
    std::string location;
    INT_PTR result = RunScripted(kCaption,
        [&] { CStoragePropertiesDlg dlg(nullptr, nullptr, settings); return dlg.DoModal(); },
        [&](HWND dialog) {
            location = ItemText(dialog, IDC_STORAGE_LOCATION);
            Click(dialog, IDC_STORAGE_SETUP_WIZARD);
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(location, "S:\\");
    EXPECT_EQ(mainWindow.Commands(), std::vector<UINT>{ID_SETUP_WIZARD});
    // OK asks nothing of the main window.
    ShowSummary(nullptr, settings);
    EXPECT_EQ(mainWindow.Commands(), std::vector<UINT>{ID_SETUP_WIZARD});
}

}  // namespace
