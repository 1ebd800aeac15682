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

}  // namespace testsupport
