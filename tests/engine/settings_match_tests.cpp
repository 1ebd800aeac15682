// The pattern matcher and the include decision over lists read from real configuration files,
// also while another thread replaces the lists.
#include "BackupSettings.h"
#include "FakePelandra.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

class SettingsMatch : public ::testing::Test {
protected:
    void SetUp() override { PinTestLocale(); }
};

struct MatchCase {
    const wchar_t* text;
    const wchar_t* pattern;
    int expected;
};

TEST_F(SettingsMatch, PatternTable)
{
    const MatchCase cases[] = {
        // a lone star matches everything, also nothing
        {L"C:\\Work\\a.txt", L"*", 1},
        {L"", L"*", 1},
        {L"", L"", 1},
        {L"C:\\A", L"", 0},
        // "*.*" needs a dot somewhere in the path
        {L"C:\\Work\\README", L"*.*", 0},
        {L"C:\\Work.old\\README", L"*.*", 1},
        {L"C:\\Work\\README.", L"*.*", 1},
        // "?" is exactly one character, never the end of the text
        {L"C:\\", L"C:\\?", 0},
        {L"C:\\A", L"C:\\?", 1},
        {L"C:\\A", L"C:\\??", 0},
        {L"C:\\AB", L"C:\\?", 0},
        {L"", L"?", 0},
        {L"A", L"*?", 1},
        {L"", L"*?", 0},
        // two stars behave as one
        {L"c:\\x\\y.txt", L"C:\\**.TXT", 1},
        {L"c:\\x\\y.doc", L"C:\\**.TXT", 0},
        {L"AB", L"A***B", 1},
        // a drive followed by "\*" covers every path on that drive, in either case of the letter
        {L"c:\\anything\\deep\\x", L"C:\\*", 1},
        {L"C:\\X", L"c:\\*", 1},
        {L"C:\\", L"C:\\*", 1},
        {L"C:", L"C:\\*", 0},
        {L"D:\\X", L"C:\\*", 0},
        // "*" runs over "\" too
        {L"C:\\A\\B\\TEMP\\X", L"C:\\*\\TEMP\\*", 1},
        {L"C:\\TEMP\\X", L"C:\\*\\TEMP\\*", 0},
        // without wildcards a pattern names one whole path
        {L"c:\\config.sys", L"C:\\CONFIG.SYS", 1},
        {L"c:\\config.sys.bak", L"C:\\CONFIG.SYS", 0},
        {L"c:\\config.sy", L"C:\\CONFIG.SYS", 0},
        // a star has to give back characters it took first
        {L"XAYAZB", L"*A*B", 1},
        {L"AAB", L"*AB", 1},
        {L"ABBC", L"A*B*C", 1},
        {L"ABCAXC", L"*A?C", 1},
        {L"A.TXT.DOC", L"*.TXT", 0},
        {L"A.TXT.DOC", L"*.DOC", 1},
        {L"A", L"A*", 1},
        {L"MISSISSIPPI", L"*SIP*I", 1},
        {L"MISSISSIPPI", L"*SIP*X", 0},
        // letters beyond a to z, under the user's locale
        {L"c:\\caf\u00E9\\menu.txt", L"C:\\CAF\u00C9\\*", 1},
        {L"c:\\\u03B1\u03B2\\x", L"C:\\\u0391\u0392\\?", 1},
        {L"c:\\cafe\\menu.txt", L"C:\\CAF\u00C9\\*", 0},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(CBackupSettings::MatchPattern(c.text, c.pattern), c.expected)
            << Narrow(c.text) << " against " << Narrow(c.pattern);

    const std::wstring path250 = std::wstring(250, L'a');
    EXPECT_EQ(CBackupSettings::MatchPattern(path250.c_str(), L"*a*a*a*a*a*a*b"), 0);
    EXPECT_EQ(CBackupSettings::MatchPattern((path250 + L"b").c_str(), L"*a*a*a*a*a*a*b"), 1);
}

// The recursive matching rule, step by step: walk together; "?" takes one character; an ordinary
// character must equal the text's after upper-casing; at "*" skip the stars, succeed at the end
// of the pattern, fail at the end of the text, else try the rest from each position onward.
int RecursiveMatch(const wchar_t* text, const wchar_t* pattern)
{
    for (;; ++text, ++pattern) {
        if (*pattern == 0)
            return *text == 0;
        if (*pattern == L'*') {
            while (*pattern == L'*')
                ++pattern;
            if (*pattern == 0)
                return 1;
            if (*text == 0)
                return 0;
            for (; *text; ++text)
                if (RecursiveMatch(text, pattern))
                    return 1;
            return 0;
        }
        if (*text == 0)
            return 0;
        if (*pattern != L'?' && towupper(*pattern) != towupper(*text))
            return 0;
    }
}

// Every pattern of up to 5 characters from {A, b, ?, *} against every text of up to 6 characters
// from {a, B, c}: the matcher answers as the recursive rule does.
TEST_F(SettingsMatch, AgreesWithTheRecursiveRuleOnAllSmallCases)
{
    auto all = [](const wchar_t* alphabet, size_t maxLength) {
        std::vector<std::wstring> out{L""};
        for (size_t begin = 0, length = 1; length <= maxLength; ++length) {
            size_t end = out.size();
            for (size_t i = begin; i < end; ++i)
                for (const wchar_t* c = alphabet; *c; ++c)
                    out.push_back(out[i] + *c);
            begin = end;
        }
        return out;
    };
    const std::vector<std::wstring> patterns = all(L"Ab?*", 5);
    const std::vector<std::wstring> texts = all(L"aBc", 6);
    size_t matches = 0;
    for (const std::wstring& p : patterns)
        for (const std::wstring& t : texts) {
            int expected = RecursiveMatch(t.c_str(), p.c_str());
            matches += expected;
            ASSERT_EQ(CBackupSettings::MatchPattern(t.c_str(), p.c_str()), expected)
                << Narrow(t) << " against " << Narrow(p);
        }
    EXPECT_GT(matches, 1000u);
}

// Upper-casing follows the run-time library's locale: its "C" locale maps only a to z.
TEST_F(SettingsMatch, UpperCasingFollowsTheLocale)
{
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(CBackupSettings::MatchPattern(L"c:\\caf\u00E9", L"C:\\CAF\u00C9"), 0);
    EXPECT_EQ(CBackupSettings::MatchPattern(L"c:\\cafe", L"C:\\CAFE"), 1);
    PinTestLocale();
    EXPECT_EQ(CBackupSettings::MatchPattern(L"c:\\caf\u00E9", L"C:\\CAF\u00C9"), 1);
}

struct IncludeCase {
    const wchar_t* path;
    int onlyAlwaysExcluded;
    int expected;
};

const char kIncludeLists[] =
    "[BackupExtensions]\nNumberOfExtensions=4\n"
    "Extension1=C:\\*\nExtension2=W:\\DOCS\\*.*\nExtension3=W:\\Exact\\Keep.tmp\nExtension4=W:\\DOCS\\NEVER.TXT\n"
    "[ExcludeExtensions]\nNumberOfExtensions=2\nExtension1=*.TMP\nExtension2=W:\\DOCS\\CACHE\\*\n"
    "[AlwaysExcludeFiles]\nNumberOfExtensions=2\nExtension1=*\\PAGEFILE.SYS\nExtension2=W:\\DOCS\\NEVER.*\n";

CBackupSettings* ReadLists(CBackupSettings& s, const std::string& ini)
{
    std::wstring folder = FreshFolder(kWorkDrive);
    WriteIni(folder + L"Tessarom.ini", ini);
    strcpy(s.ConfigFilePath, ToAnsi(folder + L"Tessarom.ini").c_str());
    for (int list = 0; list < 3; ++list)
        EXPECT_EQ(s.ReadExtensionList(list), 0) << "list " << list;
    return &s;
}

TEST_F(SettingsMatch, IncludeTable)
{
    CBackupSettings s;
    ReadLists(s, kIncludeLists);
    const std::wstring longPath = L"W:\\Docs\\" + std::wstring(1500, L'x') + L"\\report.doc";
    const std::wstring longTemp = L"W:\\Docs\\" + std::wstring(1500, L'x') + L"\\report.tmp";
    const IncludeCase cases[] = {
        {L"W:\\Docs\\report.doc", 0, 1},
        {L"w:\\docs\\sub\\report.doc", 0, 1},
        {L"W:\\Docs\\report.tmp", 0, 0},           // excluded
        {L"W:\\Docs\\Cache\\page.htm", 0, 0},      // excluded folder
        {L"W:\\Docs\\Never.doc", 0, 0},            // never backed up
        {L"C:\\pagefile.sys", 0, 0},               // never backed up
        {L"W:\\Other\\report.doc", 0, 0},          // no include pattern
        {L"W:\\Docs\\README", 0, 0},               // "*.*" needs the dot the callers append
        {L"W:\\Docs\\README.", 0, 1},
        // an include entry equal to the path (case aside) wins over both exclusion lists
        {L"w:\\EXACT\\KEEP.TMP", 0, 1},
        {L"w:\\docs\\never.txt", 0, 1},
        {L"w:\\exact\\keep.tmp.old", 0, 0},
        // only the list of files never backed up
        {L"W:\\Other\\report.doc", 1, 1},
        {L"W:\\Docs\\report.tmp", 1, 1},
        {L"W:\\Docs\\Never.doc", 1, 0},
        {L"w:\\docs\\never.txt", 1, 0},
        {L"D:\\pagefile.sys", 1, 0},
        // paths longer than any buffer of the decision
        {longPath.c_str(), 0, 1},
        {longTemp.c_str(), 0, 0},
        {longTemp.c_str(), 1, 1},
    };
    for (const IncludeCase& c : cases)
        EXPECT_EQ(s.IsFileIncluded(c.path, c.onlyAlwaysExcluded), c.expected)
            << Narrow(c.path).substr(0, 80) << " flag " << c.onlyAlwaysExcluded;
}

TEST_F(SettingsMatch, MatchListExactAndByPattern)
{
    CBackupSettings s;
    ReadLists(s, kIncludeLists);
    EXPECT_EQ(s.MatchList(L"w:\\exact\\keep.TMP", PATTERNS_INCLUDE, 1), 1);
    EXPECT_EQ(s.MatchList(L"W:\\Docs\\a.doc", PATTERNS_INCLUDE, 1), 0);  // a pattern is no exact entry
    EXPECT_EQ(s.MatchList(L"W:\\Docs\\a.doc", PATTERNS_INCLUDE, 0), 1);
    EXPECT_EQ(s.MatchList(L"W:\\Docs\\a.doc", PATTERNS_EXCLUDE, 0), 0);
    EXPECT_EQ(s.MatchList(L"W:\\Docs\\a.tmp", PATTERNS_EXCLUDE, 0), 1);
    EXPECT_EQ(s.MatchList(L"W:\\Docs\\a.tmp", 3, 0), 0);
}

TEST_F(SettingsMatch, EmptyOrUnreadIncludeListIncludesNothing)
{
    CBackupSettings unread;
    EXPECT_EQ(unread.IsFileIncluded(L"C:\\a.txt", 0), 0);
    EXPECT_EQ(unread.IsFileIncluded(L"C:\\a.txt", 1), 1);

    CBackupSettings s;
    ReadLists(s,
              "[BackupExtensions]\nNumberOfExtensions=0\nExtension1=*\n"
              "[ExcludeExtensions]\nNumberOfExtensions=0\n"
              "[AlwaysExcludeFiles]\nNumberOfExtensions=1\nExtension1=*.SYS\n");
    EXPECT_EQ(s.IsFileIncluded(L"C:\\a.txt", 0), 0);
    EXPECT_EQ(s.IsFileIncluded(L"C:\\a.txt", 1), 1);
    EXPECT_EQ(s.IsFileIncluded(L"C:\\a.sys", 1), 0);
}

// Two include lists that both cover W:\KEEP\ only through their last entry, of different
// lengths: a test that mixed one list's entries with the other's count would answer wrongly
// (or read outside the list), and the list text must always be one whole list.
TEST_F(SettingsMatch, ListsReplacedWhileAnotherThreadTests)
{
    std::string oldSection = "[BackupExtensions]\nNumberOfExtensions=3\nExtension1=W:\\OLDA\\*\n"
                             "Extension2=W:\\OLDB\\*\nExtension3=W:\\KEEP\\*\n";
    std::string oldText = "W:\\OLDA\\*\nW:\\OLDB\\*\nW:\\KEEP\\*\n";
    std::string newSection = "[BackupExtensions]\nNumberOfExtensions=40\n";
    std::string newText;
    for (int i = 1; i < 40; ++i) {
        std::string entry = "W:\\NEW" + std::to_string(i) + "\\" + std::string(200, 'n') + "\\*";
        newSection += "Extension" + std::to_string(i) + "=" + entry + "\n";
        newText += entry + "\n";
    }
    newSection += "Extension40=W:\\KEEP\\*\n";
    newText += "W:\\KEEP\\*\n";
    const std::string exclusions = "[ExcludeExtensions]\nNumberOfExtensions=1\nExtension1=*.TMP\n"
                                   "[AlwaysExcludeFiles]\nNumberOfExtensions=0\n";

    CBackupSettings s;
    ReadLists(s, oldSection + exclusions);
    std::wstring ini = Widen(s.ConfigFilePath);

    std::atomic<bool> done{false};
    std::atomic<long> wrong{0}, tests{0}, sawOld{0}, sawNew{0};
    auto tester = [&] {
        while (!done) {
            if (s.IsFileIncluded(L"w:\\keep\\file.doc", 0) != 1) ++wrong;
            if (s.IsFileIncluded(L"w:\\keep\\file.tmp", 0) != 0) ++wrong;
            char* text = nullptr;
            if (s.GetExtensionListText(&text, PATTERNS_INCLUDE) != 0 || text == nullptr) {
                ++wrong;
            } else {
                if (text == oldText) ++sawOld;
                else if (text == newText) ++sawNew;
                else ++wrong;
                delete[] text;
            }
            tests += 3;
        }
    };
    std::thread t1(tester), t2(tester);
    for (int swap = 0; swap < 200; ++swap) {
        WriteIni(ini, (swap % 2 == 0 ? newSection : oldSection) + exclusions);
        ASSERT_EQ(s.ReadExtensionList(PATTERNS_INCLUDE), 0);
        ASSERT_EQ(s.PatternCounts[PATTERNS_INCLUDE], swap % 2 == 0 ? 40u : 3u);
    }
    done = true;
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(tests.load(), 0);
    EXPECT_GT(sawOld.load() + sawNew.load(), 0);
}

}  // namespace
