// A started engine on real test drives: a program folder with "Tessarom.ini", a storage folder
// with an empty database, a folder of originals, and a message window on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackupEngine.h"
#include "EngineRigWindow.h"

namespace enginerig {

// Polls until the condition holds; false on time-out.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000);

// "Database.dat" holding only its 1024-byte header.
void WriteEmptyDatabase(const std::wstring& storageFolder);

struct EngineIni {
    std::vector<std::string> include{"W:\\*"};
    std::vector<std::string> exclude;
    std::vector<std::string> alwaysExclude;
    std::string general;  // further [General] lines, each ending with "\n"
};

class StartedEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "Tessarom.ini" (BackupLocation = storage folder) and reads the record.
    void WriteConfig(const EngineIni& ini);
    // Starts the engine on the record; 0 started.
    int StartEngine();
    // OP_READ_DATABASE (mode 1) and its finish.
    bool ReadDatabase();
    // Starts, reads the database and releases the driver-report thread.
    void StartAndRead();
    // Asks for a state and waits for its real-change announcement.
    bool SwitchTo(int state);
    // The paths of LIST_ACTIVITY, head first.
    std::vector<std::wstring> ActivityPaths();
    // Flags of the activity entry with this path (0xFFFFFFFF when absent).
    uint32_t ActivityFlags(const std::wstring& path);
    // Waits until the activity list holds this path.
    bool WaitForActivity(const std::wstring& path, DWORD timeoutMs = 30000);
    // A report to the driver-report thread through the change tracker.
    void InjectReports(const std::vector<std::wstring>& paths);
    // A list node for a made-up record, appended to a list of a worker that is idle.
    ListNode* AddNode(int list, const std::wstring& path, uint16_t flags);

    std::wstring programFolder;  // ends with "\"
    std::wstring storageFolder;  // ends with "\"
    std::wstring workFolder;     // ends with "\"
    CBackupSettings settings;
    std::unique_ptr<EngineTestWindow> window;
    std::unique_ptr<CBackupEngine> engine;
};

}  // namespace enginerig
