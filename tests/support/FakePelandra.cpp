#include "FakePelandra.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>

namespace testsupport {

std::string ToAnsi(const std::wstring& s)
{
    if (s.empty())
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void PinTestLocale()
{
    ASSERT_NE(setlocale(LC_ALL, "English_United States.1252"), nullptr);
}

FakePelandraFolder MakeFakePelandraFolder(const std::wstring& name)
{
    FakePelandraFolder f;
    f.folder = FreshFolder(kWorkDrive, name);
    f.ansiFolder = ToAnsi(f.folder);
    InstallProgram(FixturePath(L"fake_pelandra.exe"), f.folder, L"Pelandra.exe");
    return f;
}

void FakePelandraFolder::Control(const std::string& iniText) const
{
    WriteIni(folder + L"FakePelandra.ini", iniText);
}

std::vector<std::string> FakePelandraFolder::CommandLines() const
{
    std::vector<std::string> lines;
    std::wstring log = folder + L"FakePelandra.log";
    if (!FileExists(log))
        return lines;
    std::string text = ReadFileBytes(log);
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string FakePelandraFolder::ExpectedCommandLine(const std::string& commandSwitch) const
{
    return "\"" + ansiFolder + "Pelandra.exe\" " + commandSwitch;
}

bool FakePelandraFolder::WaitForRuns(size_t n, DWORD timeoutMs) const
{
    std::wstring control = folder + L"FakePelandra.ini";
    DWORD start = GetTickCount();
    while (GetPrivateProfileIntW(L"Fake", L"Ended", 0, control.c_str()) < n) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

void FakePelandraFolder::RemovePelandra() const
{
    DeleteFileW((folder + L"Pelandra.exe").c_str());
}

PROCESS_INFORMATION FakePelandraFolder::StartOpenCopy() const
{
    std::string line = ExpectedCommandLine("/Change");
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    // It must be answering before the first repair start.
    for (int i = 0; i < 1000 && FindWindowA("FakePelandraProbe", nullptr) == nullptr; ++i)
        Sleep(10);
    EXPECT_NE(FindWindowA("FakePelandraProbe", nullptr), nullptr);
    return pi;
}

FakeStartWatcher::FakeStartWatcher(const FakePelandraFolder& fake, std::function<bool(size_t)> ask)
    : m_fake(fake), m_ask(std::move(ask)), m_thread([this] { Run(); })
{
}

FakeStartWatcher::~FakeStartWatcher()
{
    Stop();
}

void FakeStartWatcher::Run()
{
    size_t seen = 1;
    while (!m_stop) {
        const size_t starts = m_fake.CommandLines().size();
        if (starts > seen) {
            seen = starts;
            Sleep(100);
            const DWORD begin = GetTickCount();
            const bool answered = m_ask(starts);
            // Only asks made while the watch still ran count.
            if (!m_stop)
                m_times.push_back(answered ? GetTickCount() - begin : 10000);
        }
        Sleep(20);
    }
    m_ended = true;
}

std::vector<DWORD> FakeStartWatcher::Stop()
{
    m_stop = true;
    while (!m_ended) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(10);
    }
    if (m_thread.joinable())
        m_thread.join();
    return m_times;
}

}  // namespace testsupport
