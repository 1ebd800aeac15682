#include "installer_host.h"

#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"

using namespace testsupport;

namespace installertest {

namespace {

// The visible dialogs of a process.
std::vector<HWND> ProcessDialogs(DWORD processId)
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
            if (owner == s->processId && WindowClassOf(window) == L"#32770" && IsWindowVisible(window))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Handles this thread's messages while waiting, so windows of the test process answer the
// library's probe at once.
DWORD WaitPumping(HANDLE process, DWORD waitMs)
{
    const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, waitMs, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return result;
}

}  // namespace

std::wstring InstallHost(const std::wstring& folder)
{
    const std::wstring installer = folder + L"Installer\\";
    CreateDirectoryW(installer.c_str(), nullptr);
    const std::wstring host = InstallProgram(FixturePath(L"MiskovarHost.exe"), installer);
    EXPECT_TRUE(CopyFileW(ProductPath(L"Miskovar.dll").c_str(), (installer + L"Miskovar.dll").c_str(), FALSE));
    return host;
}

std::string HostRun::Value(const std::string& key) const
{
    for (const std::string& line : lines)
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    return "<none>";
}

std::vector<std::pair<std::string, std::string>> HostRun::Boxes() const
{
    std::vector<std::pair<std::string, std::string>> boxes;
    for (const std::string& line : lines) {
        if (line.compare(0, 4, "box\t") != 0)
            continue;
        const size_t tab = line.find('\t', 4);
        boxes.emplace_back(line.substr(4, tab - 4), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return boxes;
}

std::wstring QuoteArgument(const std::string& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    // Backslashes before the closing quote are doubled.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HostRun RunHost(const std::wstring& host, const std::vector<std::string>& args, const std::wstring& workingFolder,
                const DialogHandler& onDialog, DWORD timeoutMs)
{
    HostRun run;
    const std::wstring outputPath = workingFolder + L"host-output.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return run;
    std::wstring line = L"\"" + host + L"\"";
    for (const std::string& arg : args)
        line += L" " + QuoteArgument(arg);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = output;
    si.hStdError = output;
    PROCESS_INFORMATION pi = {};
    const DWORD started = GetTickCount();
    run.started = CreateProcessW(host.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 workingFolder.c_str(), &si, &pi) != FALSE;
    CloseHandle(output);
    if (!run.started)
        return run;
    std::set<HWND> handled;
    while (GetTickCount() - started < timeoutMs) {
        if (WaitPumping(pi.hProcess, 20) == WAIT_OBJECT_0) {
            run.finished = true;
            break;
        }
        for (HWND dialog : ProcessDialogs(pi.dwProcessId)) {
            if (!handled.insert(dialog).second)
                continue;
            run.dialogs.push_back(WindowTextOf(dialog));
            if (onDialog)
                onDialog(dialog);
            else
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }
    run.elapsedMs = GetTickCount() - started;
    if (!run.finished) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    run.lines = SplitLines(ReadFileBytes(outputPath));
    return run;
}

}  // namespace installertest
