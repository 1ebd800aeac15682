#include "ProgramRigApp.h"

#include <commctrl.h>

#include <functional>
#include <memory>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "FileNameList.h"
#include "TestFolders.h"
#include "EngineRigStarted.h"
#include "EngineRigWindow.h"

using namespace testsupport;

namespace programrig {

namespace {

UINT InstanceCheckMessage()
{
    static const UINT message = RegisterWindowMessageA("Tessarom instance check");
    return message;
}

// The text of a message box: its static control that is not the icon.
std::wstring BoxText(HWND box)
{
    std::wstring text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(WindowClassOf(child).c_str(), L"Static") != 0)
            continue;
        const std::wstring t = WindowTextOf(child);
        if (t.size() > text.size())
            text = t;
    }
    return text;
}

}  // namespace

std::string SampleContent(size_t size, uint32_t seed)
{
    std::string out;
    out.reserve(size);
    uint32_t x = seed * 2654435761u + 12345;
    while (out.size() < size) {
        x = x * 1103515245u + 12345;
        // Words from a small alphabet, so the content compresses somewhat.
        out += static_cast<char>('a' + (x >> 16) % 12);
        if ((x >> 8) % 7 == 0)
            out += ' ';
    }
    out.resize(size);
    return out;
}

LRESULT ProbeWindow(HWND window, LPARAM probe)
{
    DWORD_PTR reply = 0;
    if (!SendMessageTimeoutW(window, InstanceCheckMessage(), 0, probe, SMTO_NORMAL, 2000, &reply))
        return 0;
    return static_cast<LRESULT>(reply);
}

std::vector<HWND> ProcessWindows(DWORD processId)
{
    struct Search {
        DWORD processId;
        std::vector<HWND> found;
    } search{processId, {}};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId)
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND InstanceWindow(DWORD processId)
{
    for (HWND window : ProcessWindows(processId))
        if (ProbeWindow(window, INSTALLER_PROBE_MARKER) == INSTANCE_CHECK_REPLY)
            return window;
    return nullptr;
}

std::vector<std::wstring> MessageBoxTexts(DWORD processId)
{
    std::vector<std::wstring> texts;
    for (HWND window : ProcessWindows(processId))
        if (WindowClassOf(window) == L"#32770" && IsWindowVisible(window))
            texts.push_back(BoxText(window));
    return texts;
}

HWND FindMessageBox(DWORD processId, const std::wstring& text)
{
    for (HWND window : ProcessWindows(processId))
        if (WindowClassOf(window) == L"#32770" && IsWindowVisible(window) && BoxText(window) == text)
            return window;
    return nullptr;
}

std::vector<HWND> ListViews(HWND parent)
{
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM context) -> BOOL {
            if (_wcsicmp(WindowClassOf(window).c_str(), L"SysListView32") == 0)
                reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<std::wstring> ListColumnTexts(HWND list, int column)
{
    std::vector<std::wstring> texts;
    DWORD processId = 0;
    GetWindowThreadProcessId(list, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return texts;
    // The item and its text buffer live in the list's process, where the control writes.
    constexpr size_t kChars = 1024;
    BYTE* remote = static_cast<BYTE*>(
        VirtualAllocEx(process, nullptr, sizeof(LVITEMA) + kChars, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote) {
        const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            LVITEMA item = {};
            item.iSubItem = column;
            item.pszText = reinterpret_cast<char*>(remote + sizeof(LVITEMA));
            item.cchTextMax = kChars;
            char text[kChars] = {};
            SIZE_T moved = 0;
            if (!WriteProcessMemory(process, remote, &item, sizeof item, &moved))
                break;
            SendMessageW(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote));
            ReadProcessMemory(process, remote + sizeof(LVITEMA), text, kChars - 1, &moved);
            const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
            std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
            if (n > 1)
                MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
            texts.push_back(wide);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return texts;
}

bool ListsShow(HWND parent, int column, const std::wstring& text)
{
    for (HWND list : ListViews(parent))
        for (const std::wstring& shown : ListColumnTexts(list, column))
            if (_wcsicmp(shown.c_str(), text.c_str()) == 0)
                return true;
    return false;
}

bool WriteUntilListed(HWND frame, const std::wstring& path, const std::string& content, DWORD timeoutMs)
{
    constexpr int kFileNameColumn = 1;
    const DWORD started = GetTickCount();
    while (GetTickCount() - started < timeoutMs) {
        WriteFileBytes(path, content);
        // A round long enough that the next write rarely meets a backup that reads the file.
        if (enginerig::WaitUntil([&] { return ListsShow(frame, kFileNameColumn, path); }, 2000))
            return true;
    }
    return false;
}

void PressOk(HWND box)
{
    // The box's default button ends it as a click would.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// ---- RunningProgram ----

RunningProgram::RunningProgram(const std::wstring& exe, const std::wstring& args)
{
    std::wstring line = L"\"" + exe + L"\"";
    if (!args.empty())
        line += L" " + args;
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        m_process = pi.hProcess;
        m_processId = pi.dwProcessId;
    }
}

RunningProgram::~RunningProgram()
{
    if (!m_process)
        return;
    if (Running()) {
        TerminateProcess(m_process, 99);
        WaitForSingleObject(m_process, 10000);
    }
    CloseHandle(m_process);
}

bool RunningProgram::WaitForExit(DWORD timeoutMs)
{
    return m_process && WaitForSingleObject(m_process, timeoutMs) == WAIT_OBJECT_0;
}

bool RunningProgram::Running() const
{
    return m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

DWORD RunningProgram::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (m_process)
        GetExitCodeProcess(m_process, &code);
    return code;
}

HWND RunningProgram::WaitForInstanceWindow(DWORD timeoutMs)
{
    HWND found = nullptr;
    enginerig::WaitUntil([&] { return !Running() || (found = InstanceWindow(m_processId)) != nullptr; }, timeoutMs);
    return found;
}

HWND RunningProgram::WaitForMessageBox(const std::wstring& text, DWORD timeoutMs)
{
    HWND found = nullptr;
    enginerig::WaitUntil([&] { return !Running() || (found = FindMessageBox(m_processId, text)) != nullptr; }, timeoutMs);
    return found;
}

bool RunningProgram::Exit(DWORD timeoutMs)
{
    HWND frame = InstanceWindow(m_processId);
    if (!frame)
        return false;
    PostMessageW(frame, WM_COMMAND, kExitTessarom, 0);
    return WaitForExit(timeoutMs);
}

ConfigOptions Options(const std::string& general, const std::string& uiSettings)
{
    ConfigOptions options;
    options.general = general;
    options.uiSettings = uiSettings;
    return options;
}

// ---- AppTest ----

void AppTest::SetUp()
{
    const ProgramTestFolders folders = MakeProgramTestFolders();
    base = folders.base;
    program = folders.program;
    work = folders.work;
    storage = folders.storage;

    tessarom = InstallProgram(ProductPath(L"Tessarom.exe"), program);
    InstallProgram(ProductPath(L"Pelandra.exe"), program);
    // The change tracker of every program started from here watches an empty folder unless a
    // test gives it another.
    WatchOnlyAnEmptyFolder(folders);
    SetEnvironmentVariableW(L"TESSAROM_TRACKER", nullptr);
}

void AppTest::TearDown()
{
    SetEnvironmentVariableW(L"TESSAROM_TRACKER", nullptr);
}

void AppTest::WriteConfig(const ConfigOptions& options)
{
    std::string location = Narrow(storage);
    location.pop_back();  // as the setup wizard writes it
    std::string text = "[General]\n";
    if (options.withLocation)
        text += "BackupLocation=" + location + "\n";
    text += options.general;
    if (options.withLists) {
        std::vector<std::string> include = options.include;
        if (include.empty())
            include.push_back(Narrow(work) + "*");
        auto list = [&](const char* section, const std::vector<std::string>& entries) {
            text += std::string("[") + section + "]\nNumberOfExtensions=" + std::to_string(entries.size()) + "\n";
            for (size_t i = 0; i < entries.size(); ++i)
                text += "Extension" + std::to_string(i + 1) + "=" + entries[i] + "\n";
        };
        list("BackupExtensions", include);
        list("ExcludeExtensions", {});
        list("AlwaysExcludeFiles", {});
    }
    if (!options.uiSettings.empty())
        text += "[UISettings]\n" + options.uiSettings;
    WriteIni(program + L"Tessarom.ini", text);
}

void AppTest::WriteOriginal(const std::wstring& path, const std::string& content)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    WriteFileBytes(path, content);
}

void AppTest::BackUp(const std::vector<std::wstring>& paths)
{
    CBackupSettings settings;
    ASSERT_EQ(settings.Read(Narrow(program).c_str()), 0);
    enginerig::EngineTestWindow window;
    auto engine = std::make_unique<CBackupEngine>();
    ASSERT_EQ(engine->Start(&settings, window.Handle()), 0);
    ASSERT_EQ(engine->RequestReadDatabase(1), 0);
    ASSERT_TRUE(window.WaitForMessage(WM_ENGINE_OP_FINISHED, OP_READ_DATABASE));

    CFileNameList** lists = new CFileNameList*[1];
    lists[0] = new CFileNameList("W:", 0, 0, 1024);
    for (const std::wstring& path : paths)
        ASSERT_GE(lists[0]->Append(Narrow(path).c_str(), 0), 0);
    window.ClearMessages();
    ASSERT_EQ(engine->RequestBackupFiles(lists, 1), REQUEST_QUEUED);
    ASSERT_TRUE(window.WaitForMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL));
    engine->Shutdown();
}

void AppTest::UseFakePelandra(const std::string& controlIni)
{
    InstallProgram(FixturePath(L"fake_pelandra.exe"), program, L"Pelandra.exe");
    WriteIni(program + L"FakePelandra.ini", controlIni);
}

ProcessResult AppTest::RunTessarom(const std::wstring& args, DWORD timeoutMs)
{
    return RunProgram(tessarom, args, timeoutMs);
}

}  // namespace programrig
