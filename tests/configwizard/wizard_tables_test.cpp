// The category tables and texts as the program's resources give them, the owner's folder name
// and the location's exclusion pattern.
#include "CategoryTables.h"
#include "PelandraIds.h"
#include "WizardMessages.h"
#include "WizardSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const CategoryTables& Tables()
{
    return TheCategoryTables();
}

TEST(CategoryTables, KnownPatternsAndTheirDescriptions)
{
    EXPECT_EQ(Tables().KnownPattern(1), "*.---");
    EXPECT_EQ(Tables().KnownPattern(109), "*\\Temporary Internet Files\\*");
    EXPECT_EQ(Tables().KnownPattern(122), "*.FF0");
    EXPECT_EQ(Tables().KnownPattern(182), "*.VDB");
    const std::pair<int, const char*> quoted[] = {
        {1, "Backup"}, {2, "Temporary"}, {3, "Virtual Device Driver"}, {4, "Windows system"}, {30, "Executable"},
        {97, "Temporary"}, {107, "Temporary files"}, {109, "Temporary internet files"}, {110, "Deleted files"},
        {122, "Fast find"}, {129, "Registry file"}, {130, "Registry file"}, {140, "Color separation"},
        {150, "Postscript"}, {182, "Anti-virus data"}};
    for (auto [n, description] : quoted)
        EXPECT_EQ(Tables().KnownDescription(n), description) << n;
    for (int n = 1; n <= CategoryTables::kKnownPatterns; ++n) {
        EXPECT_FALSE(Tables().KnownPattern(n).empty()) << n;
        EXPECT_FALSE(Tables().KnownDescription(n).empty()) << n;
    }
}

TEST(CategoryTables, LookupsFoldOnlyTheLettersAToZ)
{
    ASSERT_NE(Tables().Description("*.DCS"), nullptr);
    EXPECT_EQ(*Tables().Description("*.dcs"), "Color separation") << "the first of its two entries";
    ASSERT_NE(Tables().Description("*.ff0"), nullptr);
    EXPECT_EQ(Tables().Description("*.ff0"), &Tables().KnownDescription(122));
    EXPECT_EQ(Tables().Description("*.FFO"), nullptr) << "letter O is not the digit zero";
    EXPECT_EQ(Tables().Description("*\\temporary internet files\\*"), &Tables().KnownDescription(109));
    EXPECT_EQ(Tables().Description("*.DOC"), nullptr);
    EXPECT_EQ(Tables().Description("*.BAK "), nullptr);
    // "\xC4" and "\xE4" are one letter in two cases of code page 1252, which the tables do not fold.
    EXPECT_FALSE(CategoryTables::EqualFoldingAZ("\xC4", "\xE4"));

    ASSERT_NE(Tables().IncludeName("*.*"), nullptr);
    EXPECT_EQ(*Tables().IncludeName("*.*"), "All files (except excludes)");
    EXPECT_EQ(*Tables().IncludeName("c:\\config.sys"), "Configuration");
    EXPECT_EQ(*Tables().IncludeName("C:\\MSDOS.sys"), "Windows startup");
    EXPECT_EQ(Tables().IncludeName("C:\\AUTOEXEC.BAT"), nullptr);
}

TEST(CategoryTables, CategoriesAndTheirMembers)
{
    const char* names[] = {"Programs", "Temporary, cache & recycled", "Internet and HTML", "Video Clips", "Images",
                           "Drawings", "Sounds", "Fonts, Cursors and Icons", "Help files", "Compressed and ZIPs",
                           "Others"};
    const size_t counts[] = {9, 32, 7, 11, 28, 17, 12, 6, 7, 4, 53};
    size_t total = 0;
    std::set<std::string> notKnown;
    for (int n = 1; n <= CategoryTables::kCategories; ++n) {
        EXPECT_EQ(Tables().CategoryName(n), names[n - 1]);
        ASSERT_EQ(Tables().CategoryMembers(n).size(), counts[n - 1]) << n;
        total += counts[n - 1];
        for (const std::string& member : Tables().CategoryMembers(n)) {
            EXPECT_FALSE(member.empty()) << n;
            if (Tables().Description(member) == nullptr)
                notKnown.insert(member);
        }
    }
    EXPECT_EQ(total, 186u);
    EXPECT_EQ(notKnown, (std::set<std::string>{"*.FFO", "*.AAC", "*.MP3", "*.VQF"}));
    EXPECT_EQ(Tables().CategoryMembers(1).front(), "*.386");
    EXPECT_EQ(Tables().CategoryMembers(11).back(), "*.VDB");
    auto memberOf = [](const std::string& pattern) {
        std::set<int> in;
        for (int n = 1; n <= CategoryTables::kCategories; ++n)
            for (const std::string& member : Tables().CategoryMembers(n))
                if (CategoryTables::EqualFoldingAZ(member, pattern))
                    in.insert(n);
        return in;
    };
    EXPECT_EQ(memberOf("*.bmp"), (std::set<int>{4, 5}));
    EXPECT_EQ(memberOf("*.DCS"), (std::set<int>{5, 6}));
    EXPECT_EQ(memberOf("*.FF0"), std::set<int>{}) << "the known pattern with the digit zero is in no category";
}

TEST(WizardStrings, MessagesAndTheReadmeText)
{
    EXPECT_EQ(LoadWizardString(IDS_CAPTION_ERROR), "Tessarom - Error");
    EXPECT_EQ(LoadWizardString(IDS_CAPTION_WARNING), "Tessarom - Warning");
    EXPECT_EQ(LoadWizardString(IDS_ASK_OTHER_ARCHIVE),
              "The selected backup location has an existing archive for user \"%s\".\n\n\tClick Yes to change "
              "your directory choice.\n\tClick No to use the existing archive.");
    EXPECT_EQ(LoadWizardString(IDS_ERR_UNKNOWN_ARCHIVE),
              "The selected backup location has an existing archive for user \"Unknown\".\n\n\tPlease choose a "
              "different backup location.");
    EXPECT_EQ(LoadWizardString(IDS_UNIT_BYTES), " Bytes");
    const std::string readme = LoadWizardString(IDS_README_TEXT);
    EXPECT_EQ(readme.size(), 805u);
    size_t lines = 0;
    for (size_t at = readme.find("\r\n"); at != std::string::npos; at = readme.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 16u);
    EXPECT_EQ(readme.substr(0, 27), "Tessarom backup directory\r\n");
    EXPECT_EQ(readme.substr(readme.size() - 45), "access of backup. It should not be deleted.\r\n");
    EXPECT_EQ(LoadWizardString(99), "") << "a missing string is empty";
}

TEST(WizardStrings, PelandraExeCarriesTheTables)
{
    HMODULE pelandra = LoadLibraryExW(testsupport::ProductPath(L"Pelandra.exe").c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(pelandra, nullptr);
    EXPECT_EQ(LoadWizardString(IDS_README_TEXT, pelandra).size(), 805u);
    EXPECT_EQ(LoadWizardString(IDS_CAPTION_WARNING, pelandra), "Tessarom - Warning");
    CategoryTables tables;
    tables.Load(pelandra);
    EXPECT_EQ(tables.KnownPattern(182), "*.VDB");
    EXPECT_EQ(tables.CategoryName(11), "Others");
    EXPECT_EQ(tables.CategoryMembers(2).size(), 32u);
    EXPECT_EQ(tables.CategoryMembers(2)[14], "*.FFO");
    FreeLibrary(pelandra);
}

TEST(UserFolderName, TableOfOwners)
{
    const std::string fortyLetters(40, 'w');
    const struct {
        std::string owner;
        std::string name;
    } cases[] = {
        {"john q public", "JohnQP"},
        {"Jane", "Jane"},
        {"   ", ""},
        {"Anna-Maria 2nd Smith", "Anna-Maria2S"},
        {"Anna  Maria   von Smith", "AnnaMV"},
        {" x", "X"},
        {fortyLetters, "W" + fortyLetters.substr(1)},
        {"Inc.", "Inc"},
        {"Acme Inc. ", "AcmeI"},
        {"a:b", "A_b"},
        {"x|y", "X_y"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeUserFolderName(c.owner), c.name) << '"' << c.owner << '"';
}

TEST(LocationPattern, OneBackslashBeforeTheStar)
{
    EXPECT_EQ(LocationPattern("D:\\"), "D:\\*");
    EXPECT_EQ(LocationPattern("D:\\Backup\\"), "D:\\Backup\\*");
    EXPECT_EQ(LocationPattern("D:\\Backup"), "D:\\Backup\\*");
    EXPECT_EQ(LocationPattern("\\\\server\\share\\Backup"), "\\\\server\\share\\Backup\\*");
}

TEST(LocationPattern, UsableLocationTexts)
{
    EXPECT_TRUE(IsUsableLocationText("D:\\"));
    EXPECT_TRUE(IsUsableLocationText("d:\\Backup"));
    EXPECT_TRUE(IsUsableLocationText("\\\\server\\share"));
    EXPECT_FALSE(IsUsableLocationText(""));
    EXPECT_FALSE(IsUsableLocationText("D:"));
    EXPECT_FALSE(IsUsableLocationText("Backup"));
    EXPECT_FALSE(IsUsableLocationText("\\Backup"));
    EXPECT_FALSE(IsUsableLocationText("\\\\server"));
    EXPECT_FALSE(IsUsableLocationText("\\\\server\\"));
    EXPECT_FALSE(IsUsableLocationText("D:\\" + std::string(257, 'a')));
    EXPECT_TRUE(IsUsableLocationText("D:\\" + std::string(256, 'a')));
}

}  // namespace
