#include "SetupProgramWatch.h"

#include <tlhelp32.h>

#include "TrackerRoots.h"

namespace tracker {

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::wstring& text, const std::wstring& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::wstring ProcessImagePath(DWORD processId, const std::wstring& exeName)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return exeName;
    wchar_t path[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &length);
    CloseHandle(process);
    return ok ? std::wstring(path, length) : exeName;
}

}  // namespace

SetupProgramWatch::SetupProgramWatch(DWORD pollMs) : m_pollMs(pollMs)
{
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

SetupProgramWatch::~SetupProgramWatch()
{
    Stop();
    if (m_stop)
        CloseHandle(m_stop);
}

bool SetupProgramWatch::IsSetupProgramName(const std::wstring& exeName)
{
    const std::wstring name = FoldCase(exeName);
    if (name == L"MSIEXEC.EXE")
        return true;
    if (!EndsWith(name, L".EXE"))
        return false;
    const std::wstring stem = name.substr(0, name.size() - 4);
    return StartsWith(stem, L"SETUP") || StartsWith(stem, L"INSTALL") || EndsWith(stem, L"SETUP") ||
           EndsWith(stem, L"INSTALL");
}

void SetupProgramWatch::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_haveBaseline) {
        PollLocked();
        m_found = false;  // what runs already is no news
        m_foundPath.clear();
    }
    if (m_thread.joinable() || !m_stop)
        return;
    ResetEvent(m_stop);
    try {
        m_thread = std::thread(&SetupProgramWatch::Run, this);
    } catch (...) {
        // Without the thread the watch still looks at every Take.
    }
}

void SetupProgramWatch::Stop()
{
    if (m_thread.joinable()) {
        SetEvent(m_stop);
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_known.clear();
    m_haveBaseline = false;
    m_found = false;
    m_foundPath.clear();
}

bool SetupProgramWatch::Take(std::wstring* path)
{
    Start();
    std::lock_guard<std::mutex> lock(m_mutex);
    PollLocked();
    if (!m_found)
        return false;
    *path = m_foundPath;
    m_found = false;
    m_foundPath.clear();
    return true;
}

void SetupProgramWatch::Run()
{
    while (WaitForSingleObject(m_stop, m_pollMs) == WAIT_TIMEOUT) {
        std::lock_guard<std::mutex> lock(m_mutex);
        PollLocked();
    }
}

void SetupProgramWatch::PollLocked()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    std::set<std::pair<DWORD, std::wstring>> running;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        std::pair<DWORD, std::wstring> process(entry.th32ProcessID, entry.szExeFile);
        if (m_haveBaseline && !m_known.count(process) && IsSetupProgramName(process.second)) {
            m_found = true;
            m_foundPath = ProcessImagePath(process.first, process.second);
        }
        running.insert(std::move(process));
    }
    CloseHandle(snapshot);
    ++m_polls;
    m_known.swap(running);
    m_haveBaseline = true;
}

}  // namespace tracker
