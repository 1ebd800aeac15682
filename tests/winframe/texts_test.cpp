// Message boxes (the flags and owner they get, "%1"/"%2" replaced once), string-table texts and
// conversions, and the help engine's log.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FrameworkTestKit.h"
#include "TestSupport.h"
#include "WinFrameTestIds.h"

namespace {

TEST(MessageBoxes, EachKindHasItsIconButtonsAndStaysOnTop)
{
    struct Case {
        BoxKind kind;
        UINT flags;
    };
    const UINT onTop = MB_TOPMOST | MB_SETFOREGROUND;
    const Case cases[] = {
        {BoxKind::Error, MB_OK | MB_ICONSTOP | onTop},
        {BoxKind::Question, MB_YESNO | MB_ICONQUESTION | onTop},
        {BoxKind::Notice, MB_OK | MB_ICONINFORMATION | onTop},
        {BoxKind::Offer, MB_YESNO | MB_ICONINFORMATION | onTop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageBoxFlags(c.kind), c.flags) << static_cast<int>(c.kind);
}

TEST(MessageBoxes, OwnerIsTheMainWindowOnlyWhileItIsVisible)
{
    EXPECT_EQ(MessageBoxOwner(), nullptr);
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
    TestApp().m_pMainWnd = &main;
    EXPECT_EQ(MessageBoxOwner(), nullptr);
    main.ShowWindow(SW_SHOW);
    EXPECT_EQ(MessageBoxOwner(), main.m_hWnd);
    TestApp().m_pMainWnd = nullptr;
}

TEST(MessageBoxes, CaptionIsTheApplicationsNameUntilSet)
{
    EXPECT_EQ(MessageBoxCaption(), "WinFrameTests");
    SetMessageBoxCaption("Tessarom - Error");
    EXPECT_EQ(MessageBoxCaption(), "Tessarom - Error");
    SetMessageBoxCaption("WinFrameTests");
}

TEST(MessageBoxes, MarkersAreReplacedOnce)
{
    struct Case {
        std::string text, marker, value, expected;
    };
    const Case cases[] = {
        {"Unable to read the file\n\n%1", "%1", "C:\\Data\\a.txt", "Unable to read the file\n\nC:\\Data\\a.txt"},
        {"%1 and %1", "%1", "X", "X and %1"},
        {"no marker here", "%1", "X", "no marker here"},
        {"at %1 end", "%1", "C:\\100%1\\", "at C:\\100%1\\ end"},
        {"%2 first", "%2", "", " first"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceFirst(c.text, c.marker, c.value), c.expected) << c.text;
}

TEST(MessageBoxes, BothPathsAreReplacedInOnePass)
{
    struct Case {
        std::string text, first, second, expected;
    };
    const Case cases[] = {
        {"move\n\n%1\n\nto\n\n%2\n\n?", "C:\\a", "D:\\b", "move\n\nC:\\a\n\nto\n\nD:\\b\n\n?"},
        {"%1 -> %2", "C:\\has %2 inside", "D:\\b", "C:\\has %2 inside -> D:\\b"},
        {"%2 <- %1", "C:\\a", "D:\\has %1", "D:\\has %1 <- C:\\a"},
        {"only %1 and %1", "X", "Y", "only X and %1"},
        {"none", "X", "Y", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceFirstTwo(c.text, c.first, c.second), c.expected) << c.text;
}

TEST(Strings, TextsComeWholeFromTheStringTable)
{
    const std::string longText = LoadText(IDS_LONG_TEXT);
    EXPECT_GT(longText.size(), 700u);
    EXPECT_EQ(longText.rfind("This text is longer", 0), 0u);
    EXPECT_EQ(LoadText(ID_TEST_FIRST), "Do the first thing\nFirst");
    EXPECT_EQ(LoadText(4242), "");
    EXPECT_EQ(LoadWideText(ID_TEST_SECOND), L"Do the second thing\nSecond tip");
}

TEST(Strings, PartsOfALineBrokenText)
{
    struct Case {
        std::string text;
        size_t index;
        std::string part;
    };
    const Case cases[] = {
        {"prompt\ntip", 0, "prompt"}, {"prompt\ntip", 1, "tip"}, {"prompt", 1, ""},
        {"\nSheet\nSheet", 0, ""},   {"\nSheet\nSheet", 1, "Sheet"}, {"a\n\nc", 2, "c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPart(c.text, c.index), c.part) << c.text << " part " << c.index;
}

TEST(Strings, ConversionsKeepTheText)
{
    EXPECT_EQ(WideToAnsi(L"C:\\Caf\u00e9\\r\u00e9sum\u00e9.txt"), "C:\\Caf\xe9\\r\xe9sum\xe9.txt");
    EXPECT_EQ(AnsiToWide("C:\\Caf\xe9"), L"C:\\Caf\u00e9");
    EXPECT_EQ(WideToAnsi(static_cast<const WCHAR*>(nullptr)), "");
    EXPECT_EQ(AnsiToWide(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(AnsiToWide(WideToAnsi(L"plain")), L"plain");
}

class HelpLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::FreshFolder(testsupport::kWorkDrive);
        log = testsupport::Narrow(folder) + "help.log";
        ::SetEnvironmentVariableA("TESSAROM_HELP_LOG", log.c_str());
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableA("TESSAROM_HELP_LOG", nullptr);
        SetHelpFilePath("");
    }
    std::wstring folder;
    std::string log;
};

TEST_F(HelpLogTest, EachCallIsAppendedAsOneLine)
{
    SetHelpFilePath("B:\\program\\TESSAROM.HLP");
    EXPECT_TRUE(OpenHelpContext(nullptr, 108));
    EXPECT_TRUE(OpenHelpContext(nullptr, 7));
    EXPECT_TRUE(OpenHelpContents(nullptr));
    EXPECT_EQ(testsupport::ReadFileBytes(testsupport::Widen(log)),
              "context 108 B:\\program\\TESSAROM.HLP\r\n"
              "context 7 B:\\program\\TESSAROM.HLP\r\n"
              "contents 0 B:\\program\\TESSAROM.HLP\r\n");
}

TEST_F(HelpLogTest, HelpCommandOpensTheContents)
{
    TestApp().OnCmdMsg(CMD_HELP, CN_COMMAND, nullptr);
    const std::string logged = testsupport::ReadFileBytes(testsupport::Widen(log));
    EXPECT_EQ(logged.rfind("contents 0 ", 0), 0u) << logged;
    // Without a path of its own the help file lies in the program folder.
    EXPECT_NE(logged.find("\\TESSAROM.HLP\r\n"), std::string::npos) << logged;
}

TEST_F(HelpLogTest, MissingHelpFileWithoutLogOpensNothing)
{
    ::SetEnvironmentVariableA("TESSAROM_HELP_LOG", nullptr);
    SetHelpFilePath(testsupport::Narrow(folder) + "MISSING.HLP");
    EXPECT_FALSE(OpenHelpContext(nullptr, 101));
    EXPECT_FALSE(testsupport::FileExists(testsupport::Widen(log)));
}

}  // namespace
