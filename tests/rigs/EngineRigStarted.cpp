#include "EngineRigStarted.h"

#include <zlib.h>

#include <cstring>
#include <cwctype>

#include "DriverReports.h"
#include "TestFolders.h"
#include "TestSupport.h"
#include "tracker/ChangeTracker.h"

using namespace testsupport;

namespace enginerig {

void WriteEmptyDatabase(const std::wstring& storageFolder)
{
    WriteHeaderOnlyDatabase(storageFolder);
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD started = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - started > timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

void StartedEngineTest::SetUp()
{
    const ProgramTestFolders folders = MakeProgramTestFolders();
    programFolder = folders.program;
    workFolder = folders.work;
    storageFolder = folders.storage;
    WatchOnlyAnEmptyFolder(folders);
    window = std::make_unique<EngineTestWindow>();
    engine = std::make_unique<CBackupEngine>();
}

void StartedEngineTest::TearDown()
{
    if (engine) {
        window->Release();
        engine->Shutdown();
        engine.reset();
    }
    window.reset();
}

void StartedEngineTest::WriteConfig(const EngineIni& ini)
{
    std::string location = Narrow(storageFolder);
    location.pop_back();  // as the setup wizard writes it, without the final "\"
    std::string text = "[General]\nBackupLocation=" + location + "\n" + ini.general;
    auto list = [&](const char* section, const std::vector<std::string>& entries) {
        text += std::string("[") + section + "]\nNumberOfExtensions=" +
                std::to_string(entries.size()) + "\n";
        for (size_t i = 0; i < entries.size(); ++i)
            text += "Extension" + std::to_string(i + 1) + "=" + entries[i] + "\n";
    };
    list("BackupExtensions", ini.include);
    list("ExcludeExtensions", ini.exclude);
    list("AlwaysExcludeFiles", ini.alwaysExclude);
    WriteIni(programFolder + L"Tessarom.ini", text);
    ASSERT_EQ(settings.Read(Narrow(programFolder).c_str()), 0);
}

int StartedEngineTest::StartEngine()
{
    return engine->Start(&settings, window->Handle());
}

bool StartedEngineTest::ReadDatabase()
{
    window->ClearMessages();
    if (engine->RequestReadDatabase(1) != 0)
        return false;
    return window->WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE);
}

void StartedEngineTest::StartAndRead()
{
    ASSERT_EQ(StartEngine(), 0);
    ASSERT_TRUE(ReadDatabase());
    ASSERT_EQ(engine->ResumeDriverThread(), 0);
}

bool StartedEngineTest::SwitchTo(int state)
{
    window->ClearMessages();
    engine->RequestState(state);
    return window->WaitFor([&](const std::vector<EngineMessage>& messages) {
        for (const EngineMessage& m : messages)
            if (m.message == WM_ENGINE_STATE && m.wParam == static_cast<WPARAM>(state) &&
                m.lParam == STATE_REAL_CHANGE)
                return true;
        return false;
    });
}

std::vector<std::wstring> StartedEngineTest::ActivityPaths()
{
    std::vector<std::wstring> paths;
    if (!engine->LockDatabase())
        return paths;
    for (const ListNode* node = engine->FirstNode(LIST_ACTIVITY); node; node = node->next)
        paths.emplace_back(node->record.path, node->record.length);
    engine->UnlockDatabase();
    return paths;
}

uint32_t StartedEngineTest::ActivityFlags(const std::wstring& path)
{
    uint32_t flags = 0xFFFFFFFF;
    if (!engine->LockDatabase())
        return flags;
    for (const ListNode* node = engine->FirstNode(LIST_ACTIVITY); node; node = node->next)
        if (std::wstring(node->record.path, node->record.length) == path)
            flags = node->record.flags;
    engine->UnlockDatabase();
    return flags;
}

bool StartedEngineTest::WaitForActivity(const std::wstring& path, DWORD timeoutMs)
{
    return WaitUntil([&] {
        for (const std::wstring& p : ActivityPaths())
            if (p == path)
                return true;
        return false;
    }, timeoutMs);
}

void StartedEngineTest::InjectReports(const std::vector<std::wstring>& paths)
{
    // One buffer, so the driver-report thread walks them in one go and in this order.
    std::vector<BYTE> buffer(DRIVER_REPORT_BUFFER_SIZE);
    size_t used = 0;
    for (const std::wstring& path : paths)
        ASSERT_TRUE(AppendDriverReportEntry(buffer.data(), buffer.size(), &used, path.c_str(),
                                            path.size()));
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    ASSERT_NE(tracker, nullptr);
    tracker->InjectReportBytes(buffer.data(), used);
}

ListNode* StartedEngineTest::AddNode(int list, const std::wstring& path, uint16_t flags)
{
    ListNode* node = AllocateListNode(static_cast<uint32_t>(path.size()));
    memset(&node->record, 0, RECORD_FIXED_SIZE);
    node->record.flags = flags;
    node->record.format = RECORD_FORMAT;
    node->record.length = static_cast<uint16_t>(path.size());
    wmemcpy(node->record.path, path.c_str(), path.size() + 1);
    std::wstring upper = path;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    node->record.identifier = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(upper.c_str()), static_cast<uInt>(2 * path.size() + 2)));
    engine->AppendNode(list, node);
    return node;
}

}  // namespace enginerig
