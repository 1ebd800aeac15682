// SetupProgramWatch: notices newly started setup and installation programs.
//
// It takes the list of running processes (Toolhelp32) about once a second; a process that was
// not there at the previous look and whose program name looks like an installer counts as a
// setup program that started. Processes already running when the watch starts do not count.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace tracker {

class SetupProgramWatch {
public:
    explicit SetupProgramWatch(DWORD pollMs = 1000);
    ~SetupProgramWatch();
    SetupProgramWatch(const SetupProgramWatch&) = delete;
    SetupProgramWatch& operator=(const SetupProgramWatch&) = delete;

    // Takes the baseline of running processes and starts polling; again: nothing.
    void Start();
    void Stop();

    // Looks once more, then gives the setup program that started since the last call (the latest
    // one when several did) and forgets it. Starts the watch when it is not running.
    bool Take(std::wstring* path);

    // The rule for an installer's program file name (without folder), case aside:
    // "setup*.exe", "install*.exe", "*setup.exe", "*install.exe", and "msiexec.exe", the host
    // that runs ".msi" packages.
    static bool IsSetupProgramName(const std::wstring& exeName);

    // How many looks at the process list were taken so far.
    unsigned long Polls() const { return m_polls.load(); }

private:
    void PollLocked();
    void Run();

    const DWORD m_pollMs;
    std::atomic<unsigned long> m_polls{0};
    std::mutex m_mutex;
    std::set<std::pair<DWORD, std::wstring>> m_known;  // process id, program name
    bool m_haveBaseline = false;
    bool m_found = false;
    std::wstring m_foundPath;

    std::thread m_thread;
    HANDLE m_stop = nullptr;
};

}  // namespace tracker
