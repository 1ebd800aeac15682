#include "FrameRig.h"

#include <algorithm>
#include <cstring>

#include "ActiveView.h"
#include "AppDialogIds.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "BackupSettings.h"
#include "DriverDevice.h"
#include "MainFrame.h"
#include "TessaromApp.h"
#include "TestFolders.h"
#include "TestSupport.h"
#include "UISettings.h"
#include "UIState.h"

using namespace testsupport;

namespace framerig {

CommandState UpdateCommand(CWnd* frame, UINT id)
{
    CCmdUI item;
    item.m_nID = id;
    item.DoUpdate(frame, TRUE);
    return {item.m_bEnabled != FALSE, item.m_nCheck};
}

// ---- answering dialogs ----

namespace {

std::string WindowText(HWND window)
{
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

struct EnumContext {
    std::vector<FoundWindow>* found;
};

BOOL CALLBACK CollectStatic(HWND child, LPARAM lParam)
{
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    if (_stricmp(className, "Static") == 0 || _stricmp(className, "Edit") == 0) {
        auto* text = reinterpret_cast<std::string*>(lParam);
        *text += WindowText(child);
        *text += "\n";
    }
    return TRUE;
}

BOOL CALLBACK CollectDialog(HWND window, LPARAM lParam)
{
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
        return TRUE;
    FoundWindow found;
    found.window = window;
    found.caption = WindowText(window);
    EnumChildWindows(window, CollectStatic, reinterpret_cast<LPARAM>(&found.text));
    reinterpret_cast<EnumContext*>(lParam)->found->push_back(found);
    return TRUE;
}

std::vector<FoundWindow> ProcessDialogs()
{
    std::vector<FoundWindow> found;
    EnumContext context{&found};
    // Only this process's windows: the boxes belong to the test's own thread.
    struct Filter {
        static BOOL CALLBACK Top(HWND window, LPARAM lParam)
        {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId())
                CollectDialog(window, lParam);
            return TRUE;
        }
    };
    EnumWindows(Filter::Top, reinterpret_cast<LPARAM>(&context));
    return found;
}

}  // namespace

DialogAnswerer::DialogAnswerer(std::function<bool(const FoundWindow&)> match, int button)
    : m_match(std::move(match)), m_button(button), m_thread([this] { Run(); })
{
}

DialogAnswerer::~DialogAnswerer()
{
    m_stop = true;
    m_thread.join();
}

FoundWindow DialogAnswerer::Seen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

std::string DialogAnswerer::Log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

void DialogAnswerer::Run()
{
    while (!m_stop) {
        for (const FoundWindow& window : ProcessDialogs()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const std::string line = "[" + window.caption + "] " + window.text;
                if (m_log.find(line) == std::string::npos)
                    m_log += line + "\n";
            }
            if (!m_match(window))
                continue;
            HWND button = GetDlgItem(window.window, m_button);
            if (!button)
                continue;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen = window;
            }
            // Noted before the click: once the dialog's thread has handled it, the code that
            // opened the dialog goes on at once and may ask whether it was answered.
            m_answered = true;
            // Sent from this thread: the dialog's thread handles it inside its modal loop.
            SendMessageA(button, BM_CLICK, 0, 0);
            return;
        }
        Sleep(20);
    }
}

std::function<bool(const FoundWindow&)> TextContains(const std::string& part)
{
    return [part](const FoundWindow& window) { return window.text.find(part) != std::string::npos; };
}

std::function<bool(const FoundWindow&)> CaptionIs(const std::string& caption)
{
    return [caption](const FoundWindow& window) { return window.caption == caption; };
}

// ---- posted messages ----

namespace {
PostedMessageLog* g_log = nullptr;
std::vector<PostedMessage> g_logged;
}  // namespace

PostedMessageLog::PostedMessageLog(HWND window) : m_window(window)
{
    g_log = this;
    g_logged.clear();
    m_hook = SetWindowsHookExA(WH_GETMESSAGE, Hook, nullptr, GetCurrentThreadId());
}

PostedMessageLog::~PostedMessageLog()
{
    if (m_hook)
        UnhookWindowsHookEx(m_hook);
    g_log = nullptr;
}

LRESULT CALLBACK PostedMessageLog::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && g_log) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->hwnd == g_log->m_window)
            g_logged.push_back({message->message, message->wParam, message->lParam});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<PostedMessage> PostedMessageLog::Messages() const
{
    return g_logged;
}

bool PostedMessageLog::Contains(UINT message, WPARAM wParam) const
{
    for (const PostedMessage& m : g_logged)
        if (m.message == message && m.wParam == wParam)
            return true;
    return false;
}

void PostedMessageLog::Clear()
{
    g_logged.clear();
}

FakeRecord::FakeRecord(const std::wstring& path, uint16_t flags) : bytes(RECORD_FIXED_SIZE + 2 * (path.size() + 1) + 8, 0)
{
    BackupRecord* r = get();
    r->format = RECORD_FORMAT;
    r->flags = flags;
    r->length = static_cast<uint16_t>(path.size());
    // Distinct paths get distinct times, so a list sorted by time has one place for each.
    r->lastBackup.dwLowDateTime = static_cast<DWORD>(path.size());
    wmemcpy(r->path, path.c_str(), path.size() + 1);
}

// ---- the fixture ----

void FrameTest::SetUp()
{
    strayDialogs = std::make_unique<StrayDialogCloser>();
    const ProgramTestFolders folders = MakeProgramTestFolders();
    base = folders.base;
    programFolder = folders.program;
    workFolder = folders.work;
    storageFolder = folders.storage;
    // The tracker watches the test's own folder of originals.
    SetEnvironmentVariableW(L"TESSAROM_TRACKER_ROOTS", workFolder.c_str());
    // A program end of an earlier test leaves the loop's quit message behind; a dialog would
    // take it as its own end.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The user interface's process-wide state starts afresh for every test.
    OperationRunning = false;
    ProgressState = ProgressStateRecord();
    OperationSequence = OperationSequenceRecord();
    FrameGuards = FrameGuardFlags();
    DeferredWork = DeferredWorkRecord();
    std::fill(std::begin(RefillPending), std::end(RefillPending), false);
    // As the configuration says: no start wizard unless a test turns it on.
    UISettings() = UISettingsRecord();
    UISettings().ShowStartWizard = 0;
}

void FrameTest::TearDown()
{
    // As the program ends: the frame first, then the driver's client and the engine.
    DestroyHostFrame();
    frame = nullptr;
    ShutdownEngine();
    engine = nullptr;
    PumpPending();
    if (strayDialogs) {
        EXPECT_EQ(strayDialogs->Closed(), "") << "left unanswered, ended by the fixture";
        strayDialogs.reset();
    }
}

void FrameTest::WriteConfig(const FrameIni& ini)
{
    std::string location = Narrow(storageFolder);
    location.pop_back();  // as the setup wizard writes it, without the final "\"
    std::string text = "[General]\nBackupLocation=" + location + "\nSplashScreenDelay=0\n" + ini.general;
    text += "[BackupExtensions]\nNumberOfExtensions=" + std::to_string(ini.include.size()) + "\n";
    for (size_t i = 0; i < ini.include.size(); ++i)
        text += "Extension" + std::to_string(i + 1) + "=" + ini.include[i] + "\n";
    text += "[ExcludeExtensions]\nNumberOfExtensions=0\n[AlwaysExcludeFiles]\nNumberOfExtensions=0\n";
    text += "[UISettings]\nShowStartWizard=0\n";
    WriteIni(programFolder + L"Tessarom.ini", text);
    ASSERT_EQ(TheBackupSettings().Read(Narrow(programFolder).c_str()), 0);
}

void FrameTest::WriteGeneral(const char* key, const std::string& value)
{
    ASSERT_TRUE(WritePrivateProfileStringA("General", key, value.c_str(), TheBackupSettings().ConfigFilePath));
}

void FrameTest::BroadcastParameters()
{
    ASSERT_NE(WM_CONFIG_CHANGED, 0u);
    SendMessageA(frame->m_hWnd, WM_CONFIG_CHANGED, 0, 0);
}

void FrameTest::CreateFrameOnIdleEngine(bool active)
{
    WriteConfig({});
    engine = new CBackupEngine;
    TheApp().AdoptEngine(engine, false);
    if (active)
        engine->State = ENGINE_ACTIVE;
    frame = CreateHostFrame();
    ASSERT_NE(frame, nullptr);
}

void FrameTest::StartProgram()
{
    CDriverDevice device;
    ASSERT_EQ(device.Open(FALSE), DRIVER_OK);
    ASSERT_EQ(device.NotifyClientStart(), DRIVER_OK);
    engine = new CBackupEngine;
    SetHostEngine(engine);
    frame = CreateHostFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(engine->Start(&TheBackupSettings(), frame->m_hWnd), 0);
    engine->RequestState(engine->State);
    // The storage holds no file yet: the first read ends with the greeting of a first run.
    DialogAnswerer greeting(TextContains("Congratulations!"), IDC_FIRST_RUN_CONTINUE);
    ASSERT_EQ(engine->RequestReadDatabase(1), 0);
    ASSERT_TRUE(PumpUntil([&] { return !frame->FirstReadPending() && frame->TrayIconAdded() && !OperationRunning; }))
        << greeting.Log();
    EXPECT_TRUE(greeting.Answered()) << greeting.Log();
}

bool FrameTest::CommandUntil(UINT id, const std::function<bool()>& done, DWORD timeoutMs)
{
    bool given = false;
    return PumpUntil([&] {
        if (given)
            return done();
        if (UserInterfaceIdle()) {
            frame->SendMessage(WM_COMMAND, id, 0);
            given = true;
        }
        return false;
    }, timeoutMs);
}

void FrameTest::StartBackingUpAtOnce()
{
    WriteConfig({{"W:\\*"}, "BackupFrequency=0\nCompression=0\n"});
    StartProgram();
}

std::wstring FrameTest::Store(const std::wstring& name, const std::string& content)
{
    const std::wstring path = workFolder + name;
    WriteFileBytes(path, content);
    EXPECT_TRUE(WaitForBackedUp(path, 60000)) << Narrow(path);
    return path;
}

int FrameTest::EngineState()
{
    PumpPending();
    return engine ? static_cast<int>(engine->State) : -1;
}

const BackupRecord* FrameTest::ActivityRow(const std::wstring& path)
{
    CActiveView* view = FindReportView(0);
    if (!view)
        return nullptr;
    for (int row = 0; row < view->RowCount(); ++row) {
        const BackupRecord* record = view->RecordAt(row);
        if (record && _wcsicmp(std::wstring(record->path, record->length).c_str(), path.c_str()) == 0)
            return record;
    }
    return nullptr;
}

bool FrameTest::WaitForBackedUp(const std::wstring& path, DWORD timeoutMs)
{
    return PumpUntil([&] {
        const BackupRecord* record = ActivityRow(path);
        return record && (record->flags & RF_BACKED_UP) && record->versionCount > 0;
    }, timeoutMs);
}

}  // namespace framerig
