// Helpers for the change-tracker and driver-device tests: a reader thread that collects the
// reported paths from report buffers (checking the entry format of every buffer), and a helper
// process of ours that holds a file open.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tracker {
class ChangeTracker;
struct TrackerSession;
}

namespace testsupport {

class ReportCollector {
public:
    // read: one blocking read of a report buffer into *buffer; false when it gave nothing (the
    // collector then stops reading). cancel: ends a read that blocks.
    ReportCollector(std::function<bool(std::vector<BYTE>*)> read, std::function<void()> cancel);
    ~ReportCollector();

    // Waits until every path was reported (case aside); true when all were.
    bool WaitForAll(const std::vector<std::wstring>& paths, DWORD timeoutMs = 30000);
    // Waits until the reader has stopped by itself (a read gave nothing); true when it did.
    bool WaitForEnd(DWORD timeoutMs = 30000);
    bool Seen(const std::wstring& path) const;
    std::vector<std::wstring> AllSeen() const;
    // Everything reported so far, one path a line (for failure messages).
    std::string SeenText() const;
    // Buffers whose entries did not cover the buffer exactly, or held a malformed entry.
    int MalformedBuffers() const;
    int Buffers() const;
    // Cancels a pending read and ends the reader.
    void Stop();

private:
    void Run();

    std::function<bool(std::vector<BYTE>*)> m_read;
    std::function<void()> m_cancel;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_seen;
    int m_malformed = 0;
    int m_buffers = 0;
    bool m_ended = false;
    std::thread m_thread;
};

// A collector of the reports one session of a tracker reads, straight from the tracker.
std::unique_ptr<ReportCollector> CollectReports(tracker::ChangeTracker* tracker, tracker::TrackerSession* session);

// A process of ours (fixture_holdfile.exe or a copy of it) that holds a file, or nothing, until
// released.
class HeldFileProcess {
public:
    // mode "write", "read" or "none"; program: the fixture or a copy of it under another name.
    HeldFileProcess(const std::wstring& mode, const std::wstring& path,
                    const std::wstring& program = L"");
    ~HeldFileProcess();
    // True once the process holds the file (it signalled its ready event).
    bool Ready() const { return m_ready; }
    // Lets the file go and waits for the process to end; its exit code.
    DWORD Release();

private:
    HANDLE m_readyEvent = nullptr;
    HANDLE m_releaseEvent = nullptr;
    PROCESS_INFORMATION m_process{};
    bool m_ready = false;
    bool m_released = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

// Sets a file's last-write time to `secondsAgo` seconds before now.
void AgeFile(const std::wstring& path, int secondsAgo);

}  // namespace testsupport
