#include "FrameRigDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "BackupSettings.h"
#include "TestSupport.h"
#include "winframe/WinFrame.h"

namespace {

// The application object of the test programs: dialogs find the main window through it.
class DialogTestApp : public CWinApp {
public:
    DialogTestApp() : CWinApp("DialogTests") {}
};
DialogTestApp g_testApp;

}  // namespace

namespace framerig {

namespace {

struct FindRequest {
    std::string caption;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialogProc(HWND window, LPARAM param)
{
    auto* request = reinterpret_cast<FindRequest*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    if (std::string(className) != "#32770")
        return TRUE;
    if (!request->caption.empty() && WindowText(window) != request->caption)
        return TRUE;
    request->found = window;
    return FALSE;
}

BOOL CALLBACK CollectControlProc(HWND window, LPARAM param)
{
    auto* controls = reinterpret_cast<std::pair<HWND, std::vector<ControlInfo>*>*>(param);
    if (GetParent(window) != controls->first)
        return TRUE;  // only the dialog's own controls
    ControlInfo info;
    info.id = GetDlgCtrlID(window);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    info.className = className;
    info.text = WindowText(window);
    info.style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    controls->second->push_back(info);
    return TRUE;
}

}  // namespace

HWND WaitForDialog(const std::string& caption, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        FindRequest request{caption};
        EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&request));
        if (request.found)
            return request.found;
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

bool WaitUntilGone(HWND window, DWORD timeoutMs)
{
    return PumpUntil([&] { return !IsWindow(window); }, timeoutMs);
}

std::string WindowText(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? WindowText(item) : std::string("<no control>");
}

std::vector<ControlInfo> Controls(HWND dialog)
{
    std::vector<ControlInfo> controls;
    std::pair<HWND, std::vector<ControlInfo>*> param{dialog, &controls};
    EnumChildWindows(dialog, CollectControlProc, reinterpret_cast<LPARAM>(&param));
    return controls;
}

void Click(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    ASSERT_NE(button, nullptr) << "control " << id;
    SendMessageA(button, BM_CLICK, 0, 0);
}

bool IsChecked(HWND dialog, int id)
{
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void PressKey(HWND dialog, WPARAM key)
{
    // The focus belongs to the dialog's thread; ask that thread which window has it.
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
    HWND target = GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : dialog;
    UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    PostMessageA(target, WM_KEYDOWN, key, 1 | (static_cast<LPARAM>(scan) << 16));
    PostMessageA(target, WM_KEYUP, key, 1 | (static_cast<LPARAM>(scan) << 16) | (3LL << 30));
}

namespace {

UINT g_settleMessage = 0;
volatile LONG g_settled = 0;

LRESULT CALLBACK SettleHook(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && msg->message == g_settleMessage)
        InterlockedExchange(&g_settled, 1);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void Settle(HWND dialog)
{
    // Posted messages are taken in order: once a marker posted now is taken, so is all before.
    g_settleMessage = RegisterWindowMessageA("DialogTestsSettle");
    InterlockedExchange(&g_settled, 0);
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, SettleHook, nullptr, GetWindowThreadProcessId(dialog, nullptr));
    ASSERT_NE(hook, nullptr);
    PostMessageA(dialog, g_settleMessage, 0, 0);
    DWORD start = GetTickCount();
    while (!g_settled && GetTickCount() - start < 10000 && IsWindow(dialog))
        Sleep(5);
    UnhookWindowsHookEx(hook);
}

DialogScript::DialogScript(std::string caption, std::function<void(HWND)> action)
    : m_strays(std::make_unique<testsupport::StrayDialogCloser>())
{
    m_thread = std::thread([this, caption = std::move(caption), action = std::move(action)] {
        HWND dialog = WaitForDialog(caption);
        if (!dialog)
            return;
        if (const char* pause = getenv("DLG_TEST_PAUSE_MS"))
            Sleep(static_cast<DWORD>(atoi(pause)));
        action(dialog);
        m_ran = true;
    });
}

DialogScript::~DialogScript()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool DialogScript::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_strays) {
        EXPECT_EQ(m_strays->Closed(), "") << "left up, ended by the script";
        m_strays.reset();
    }
    return m_ran;
}

INT_PTR RunScripted(const std::string& caption, const std::function<INT_PTR()>& run,
                    const std::function<void(HWND)>& action)
{
    DialogScript script(caption, action);
    INT_PTR result = run();
    EXPECT_TRUE(script.Finish()) << "no dialog \"" << caption << "\" appeared";
    return result;
}

testsupport::FakePelandraFolder ReadConfiguration(CBackupSettings& settings, const std::string& location,
                                                  const std::string& generalLines)
{
    testsupport::FakePelandraFolder folder = testsupport::MakeFakePelandraFolder();
    testsupport::WriteIni(folder.ConfigPath(),
                          "[General]\nBackupLocation=" + location + "\n" + generalLines +
                              "[BackupExtensions]\nNumberOfExtensions=1\nExtension1=W:\\*\n"
                              "[ExcludeExtensions]\nNumberOfExtensions=0\n"
                              "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n");
    EXPECT_EQ(settings.Read(folder.ansiFolder.c_str()), 0);
    EXPECT_TRUE(folder.CommandLines().empty()) << "the configuration needed no repair";
    return folder;
}

std::string GeneralValue(const CBackupSettings& settings, const char* key)
{
    char value[256] = {};
    GetPrivateProfileStringA("General", key, "<none>", value, sizeof(value), settings.ConfigFilePath);
    return value;
}

// A hidden top-level window of the framework that notes every command it receives.
struct MainWindowStandIn::Window : public CWnd {
    std::vector<UINT> commands;
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
};

MainWindowStandIn::MainWindowStandIn() : m_window(new Window)
{
    EXPECT_TRUE(m_window->CreateEx(0, nullptr, "Dialog tests main window", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                   nullptr, nullptr));
    AfxGetApp()->m_pMainWnd = m_window;
}

MainWindowStandIn::~MainWindowStandIn()
{
    AfxGetApp()->m_pMainWnd = nullptr;
    m_window->DestroyWindow();
    delete m_window;
}

HWND MainWindowStandIn::Handle() const
{
    return m_window->m_hWnd;
}

std::vector<UINT> MainWindowStandIn::Commands()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return m_window->commands;
}

namespace {

std::wstring HelpLogFolder()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".help";
    for (char& c : name)
        if (c == '/')
            c = '_';
    return testsupport::FreshFolder(testsupport::kWorkDrive, testsupport::Widen(name));
}

}  // namespace

HelpLog::HelpLog() : m_path(HelpLogFolder() + L"help.log")
{
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", m_path.c_str());
}

HelpLog::~HelpLog()
{
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", nullptr);
}

std::vector<std::string> HelpLog::Lines() const
{
    return FileLines(m_path);
}

std::vector<UINT> HelpLog::Contexts() const
{
    std::vector<UINT> contexts;
    for (const std::string& line : Lines()) {
        unsigned context = 0;
        if (sscanf(line.c_str(), "context %u", &context) == 1)
            contexts.push_back(context);
    }
    return contexts;
}

std::vector<std::string> FileLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.c_str());
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace framerig
