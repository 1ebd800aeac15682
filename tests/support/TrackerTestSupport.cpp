#include "TrackerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "DriverReports.h"
#include "TestSupport.h"
#include "tracker/ChangeTracker.h"

namespace testsupport {

namespace {

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::unique_ptr<ReportCollector> CollectReports(tracker::ChangeTracker* tracker, tracker::TrackerSession* session)
{
    return std::make_unique<ReportCollector>(
        [tracker, session](std::vector<BYTE>* out) {
            out->resize(DRIVER_REPORT_BUFFER_SIZE);
            DWORD bytes = 0;
            const bool got = tracker->ReadReports(session, out->data(), DRIVER_REPORT_BUFFER_SIZE, &bytes);
            out->resize(bytes);
            return got;
        },
        [tracker, session] { tracker->CancelRead(session); });
}

ReportCollector::ReportCollector(std::function<bool(std::vector<BYTE>*)> read,
                                 std::function<void()> cancel)
    : m_read(std::move(read)), m_cancel(std::move(cancel))
{
    m_thread = std::thread(&ReportCollector::Run, this);
}

ReportCollector::~ReportCollector()
{
    Stop();
}

void ReportCollector::Run()
{
    std::vector<BYTE> buffer;
    while (m_read(&buffer)) {
        std::vector<std::wstring> paths;
        size_t offset = 0;
        bool malformed = false;
        while (offset < buffer.size()) {
            const wchar_t* path = nullptr;
            size_t chars = 0;
            const size_t size = ReadDriverReportEntry(buffer.data() + offset, buffer.size() - offset,
                                                      &path, &chars);
            if (size == 0) {
                malformed = true;
                break;
            }
            paths.emplace_back(path, chars);
            offset += size;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_buffers;
        if (malformed || buffer.empty())
            ++m_malformed;
        m_seen.insert(m_seen.end(), paths.begin(), paths.end());
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

bool ReportCollector::WaitForAll(const std::vector<std::wstring>& paths, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::all_of(paths.begin(), paths.end(), [&](const std::wstring& wanted) {
            return std::any_of(m_seen.begin(), m_seen.end(),
                               [&](const std::wstring& seen) { return SamePath(seen, wanted); });
        });
    });
}

bool ReportCollector::WaitForEnd(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended; });
}

bool ReportCollector::Seen(const std::wstring& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_seen.begin(), m_seen.end(),
                       [&](const std::wstring& seen) { return SamePath(seen, path); });
}

std::vector<std::wstring> ReportCollector::AllSeen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

std::string ReportCollector::SeenText() const
{
    std::string text = "reported:";
    for (const std::wstring& path : AllSeen())
        text += "\n  " + Narrow(path);
    return text;
}

int ReportCollector::MalformedBuffers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_malformed;
}

int ReportCollector::Buffers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buffers;
}

void ReportCollector::Stop()
{
    if (!m_thread.joinable())
        return;
    m_cancel();
    m_thread.join();
}

HeldFileProcess::HeldFileProcess(const std::wstring& mode, const std::wstring& path,
                                 const std::wstring& program)
{
    static std::atomic<int> counter{0};
    const std::wstring base = L"TessaromHeldFile." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(++counter);
    const std::wstring readyName = base + L".ready";
    const std::wstring releaseName = base + L".release";
    m_readyEvent = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
    m_releaseEvent = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    const std::wstring exe = program.empty() ? FixturePath(L"fixture_holdfile.exe") : program;
    std::wstring command = L"\"" + exe + L"\" " + mode + L" \"" + (path.empty() ? L"-" : path) +
                           L"\" " + readyName + L" " + releaseName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &m_process))
        return;
    const HANDLE waits[2] = {m_readyEvent, m_process.hProcess};
    m_ready = WaitForMultipleObjects(2, waits, FALSE, 60000) == WAIT_OBJECT_0;
}

HeldFileProcess::~HeldFileProcess()
{
    Release();
    CloseHandle(m_readyEvent);
    CloseHandle(m_releaseEvent);
}

DWORD HeldFileProcess::Release()
{
    if (m_released || !m_process.hProcess)
        return m_exitCode;
    m_released = true;
    SetEvent(m_releaseEvent);
    if (WaitForSingleObject(m_process.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(m_process.hProcess, 99);
    GetExitCodeProcess(m_process.hProcess, &m_exitCode);
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
    m_process = {};
    return m_exitCode;
}

void AgeFile(const std::wstring& path, int secondsAgo)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{};
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= static_cast<ULONGLONG>(secondsAgo) * 10000000ull;
    FILETIME old{value.LowPart, value.HighPart};
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
}

}  // namespace testsupport
