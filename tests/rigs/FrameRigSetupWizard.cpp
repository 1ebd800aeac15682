#include "FrameRigSetupWizard.h"

#include "ArchiveOwner.h"
#include "BiosDriveUnit.h"
#include "ProfileFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace framerig {

namespace {

constexpr char kOwnerKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

int AnsweringBoxes::Show(UINT textId, const std::string& text, UINT captionId, UINT style)
{
    shown.push_back({textId, text, captionId, style});
    if ((style & 0xF) == MB_OK)
        return IDOK;
    if (answers.empty())
        return IDNO;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::vector<UINT> AnsweringBoxes::TextIds() const
{
    std::vector<UINT> ids;
    for (const ShownBox& box : shown)
        ids.push_back(box.textId);
    return ids;
}

RegisteredOwnerScope::RegisteredOwnerScope(const char* owner)
{
    HKEY key;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOwnerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1;
    m_had = RegQueryValueExA(key, "RegisteredOwner", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS;
    m_previous = buffer;
    if (owner != nullptr)
        RegSetValueExA(key, "RegisteredOwner", 0, REG_SZ, reinterpret_cast<const BYTE*>(owner),
                       static_cast<DWORD>(strlen(owner) + 1));
    else
        RegDeleteValueA(key, "RegisteredOwner");
    RegCloseKey(key);
}

RegisteredOwnerScope::~RegisteredOwnerScope()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOwnerKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    if (m_had)
        RegSetValueExA(key, "RegisteredOwner", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_previous.c_str()),
                       static_cast<DWORD>(m_previous.size() + 1));
    else
        RegDeleteValueA(key, "RegisteredOwner");
    RegCloseKey(key);
}

void WizardProgramTest::SetUp()
{
    testsupport::PinTestLocale();
    program = testsupport::MakeFakePelandraFolder();
    ResetWizardState(program.ansiFolder);
    path = program.ansiFolder + CONFIG_FILE_NAME_WIZARD;
}

void WizardProgramTest::TearDown()
{
    FreeExtensionLists();
}

std::string WizardProgramTest::Value(const char* section, const char* key) const
{
    return ReadProfileText(section, key, "<missing>", path);
}

void WizardProgramTest::ReadWithoutRepair(CBackupSettings& settings) const
{
    EXPECT_EQ(settings.Read(program.ansiFolder.c_str()), 0);
    EXPECT_TRUE(program.CommandLines().empty()) << "a repair run was started: " << program.CommandLines()[0];
}

void DeleteUserId(const std::string& owner)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, UserIdValueName(owner).c_str());
    RegCloseKey(key);
}

void SetUserIdValue(const std::string& owner, const std::string& bytes)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, USER_ID_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, UserIdValueName(owner).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

void ResetWizardState(const std::string& programFolder)
{
    TheWizard() = WizardState{};
    TheWizard().ProgramFolder = programFolder;
    TheWizard().RunningOnNT = DetectRunningOnNT();
}

std::vector<std::string> NonEmptyFileLines(const std::wstring& path)
{
    std::string text = testsupport::ReadFileBytes(path);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

void WriteLines(const std::wstring& path, const std::vector<std::string>& lines, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n && i < lines.size(); ++i)
        text += lines[i] + "\r\n";
    testsupport::WriteFileBytes(path, text);
}

std::string Ansi(const std::wstring& text)
{
    return testsupport::Narrow(text);
}

std::string WindowsFolder()
{
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string SystemFolder()
{
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

}  // namespace framerig
