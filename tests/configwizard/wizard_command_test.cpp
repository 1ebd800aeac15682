// Pelandra's command line inside the process: splitting, the known switches, the Windows
// versions, and the CLI and CLE commands on a real configuration.
#include "BackupSettings.h"
#include "CommandLine.h"
#include "DatabaseHeader.h"
#include "FakePelandra.h"
#include "ProfileFile.h"
#include "TestSupport.h"
#include "FrameRigSetupWizard.h"

#include <gtest/gtest.h>

using namespace testsupport;
using namespace framerig;

namespace {

TEST(CommandLine, SplitIntoWordAndArgument)
{
    const struct {
        std::string text;
        int result;
        const char* word;
        const char* argument;
    } cases[] = {
        {"", 0, "", ""},
        {"/Change", 1, "/Change", ""},
        {"/change extra words", 1, "/change", "extra words"},
        {"   /Install", 1, "/Install", ""},
        {"CLI  C:\\My Work", 1, "CLI", " C:\\My Work"},
        {"   ", 1, "", ""},
        {std::string(260, 'x'), -1, "", ""},
        {"CLI " + std::string(260, 'x'), -1, "", ""},
        {"CLI " + std::string(259, 'x'), 1, "CLI", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.text), c.result) << '"' << c.text << '"';
        EXPECT_EQ(TheCommandLine().Word, c.word) << '"' << c.text << '"';
        if (c.argument != nullptr) {
            EXPECT_EQ(TheCommandLine().Argument, c.argument) << '"' << c.text << '"';
        }
    }
}

TEST(CommandLine, KnownSwitchesAndClear)
{
    for (const char* word : {"/Change", "/wrongbackuplocation", "/Install", "/CheckNewExtensions",
                             "/WRONGEXTENSIONLIST", "/WrongMaxVersions", "/WrongCompression", "/WrongTimeWindow",
                             "/NewBackupLocation", "/InstallShieldCall"}) {
        ASSERT_EQ(SplitCommandLine(word), 1);
        TheWizard().ClearRequested = true;
        EXPECT_EQ(IsKnownSwitch(), 1) << word;
        EXPECT_FALSE(TheWizard().ClearRequested) << word;
    }
    ASSERT_EQ(SplitCommandLine("/clear"), 1);
    EXPECT_EQ(IsKnownSwitch(), 1);
    EXPECT_TRUE(TheWizard().ClearRequested);
    for (const char* word : {"/Foo", "CLI", "Change", "/Change2"}) {
        ASSERT_EQ(SplitCommandLine(word), 1);
        EXPECT_EQ(IsKnownSwitch(), 0) << word;
    }
    TheWizard().ClearRequested = false;
}

TEST(CommandLine, WindowsVersions)
{
    const struct {
        DWORD major, minor, platform;
        bool runs, nt;
    } cases[] = {
        {3, 10, VER_PLATFORM_WIN32_NT, false, true},  {3, 51, VER_PLATFORM_WIN32_NT, true, true},
        {4, 0, VER_PLATFORM_WIN32_NT, true, true},    {4, 0, VER_PLATFORM_WIN32_WINDOWS, true, false},
        {4, 10, VER_PLATFORM_WIN32_WINDOWS, true, false}, {5, 1, VER_PLATFORM_WIN32_NT, true, true},
        {6, 1, VER_PLATFORM_WIN32_NT, true, true},    {10, 0, VER_PLATFORM_WIN32_NT, true, true},
        {2, 0, VER_PLATFORM_WIN32_NT, true, false},
    };
    for (const auto& c : cases) {
        bool nt = !c.nt;
        EXPECT_EQ(RunsOnWindowsVersion(c.major, c.minor, c.platform, &nt), c.runs) << c.major << "." << c.minor;
        EXPECT_EQ(nt, c.nt) << c.major << "." << c.minor;
    }
}

class AddPath : public WizardProgramTest {
protected:
    AddPath() : WizardProgramTest("Jane") {}
    void SetUp() override
    {
        WizardProgramTest::SetUp();
        work = Ansi(FreshFolder(kWorkDrive, L"AddPath.Work"));  // ends with "\"
        RemoveTree(L"N:\\BACKUP\\Jane");
    }
    void TearDown() override
    {
        RemoveTree(L"N:\\BACKUP\\Jane");
        WizardProgramTest::TearDown();
    }

    int Run(const std::string& commandLine)
    {
        EXPECT_EQ(SplitCommandLine(commandLine), 1);
        ResetWizardState(program.ansiFolder);
        return AddPathFromCommandLine();
    }

    std::string work;
};

TEST_F(AddPath, PatternsOfArguments)
{
    CreateDirectoryA((work + "Sub").c_str(), nullptr);
    WriteFileBytes(Widen(work + "file.txt"), "x");
    SetCurrentDirectoryA(work.c_str());
    const std::string folderOnly = work.substr(0, work.size() - 1);
    const struct {
        std::string argument;
        std::string pattern;
    } cases[] = {
        {folderOnly, work + "*.*"},
        {work, work + "*.*"},
        {"W:\\", "W:\\*.*"},
        {"Sub", work + "Sub\\*.*"},
        {"file.txt", work + "file.txt"},
        {work + "missing", ""},
        {"", ""},
        {work + "Sub\r\n[General]", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternOfArgument(c.argument), c.pattern) << c.argument;
    SetCurrentDirectoryW(TestProgramFolder().c_str());
}

TEST_F(AddPath, FirstCliWritesTheConfigurationAndStampsTheDatabase)
{
    EXPECT_EQ(Run("CLI " + work), 1);
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "4");
    EXPECT_EQ(Value("BackupExtensions", "Extension4"), work + "*.*");
    const std::string database = ReadFileBytes(L"N:\\BACKUP\\Jane\\DATABASE.DAT");
    ASSERT_EQ(database.size(), 1024u) << "stamped, so the main program opens it without its storage question";
    EXPECT_EQ(database.substr(0, 64), DATABASE_HEADER_TEXT);
    EXPECT_EQ(database.substr(128, 5), std::string("Jane") + '\0');
    EXPECT_FALSE(FileExists(program.folder + L"TSRMBACK.INI"));
    EXPECT_TRUE(boxes.shown.empty());

    // The same path again, in other letter case, is not added twice.
    std::string upper = work;
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    EXPECT_EQ(Run("CLI " + upper), 0);
    EXPECT_EQ(Value("BackupExtensions", "NumberOfExtensions"), "4");

    EXPECT_EQ(Run("CLE " + work + "Build"), 0) << "a missing path adds nothing";
    CreateDirectoryA((work + "Build").c_str(), nullptr);
    EXPECT_EQ(Run("cle " + work + "Build"), 1);
    EXPECT_EQ(Value("ExcludeExtensions", "NumberOfExtensions"), "185");
    EXPECT_EQ(Value("ExcludeExtensions", "Extension185"), work + "Build\\*.*");

    CBackupSettings settings;
    EXPECT_EQ(settings.Read(program.ansiFolder.c_str()), 0);
    EXPECT_TRUE(program.CommandLines().empty());
    EXPECT_EQ(settings.IsFileIncluded(Widen(work + "Build\\out.obj").c_str(), 0), 0);
    EXPECT_EQ(settings.IsFileIncluded(Widen(work + "letter.doc").c_str(), 0), 1);
}

}  // namespace
