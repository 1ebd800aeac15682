// The string table of Tessarom.exe, read back through the Win32 loaders, against what the
// program's code asks of it: every text it names is there, the texts it fills with paths or
// numbers hold their places.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ResourceReading.h"
#include "UsedResourceIds.h"

namespace {

using resourcetest::Text;

// Every text id the program's code names (made from the code at build time).
std::vector<UsedId> Used(const UsedId* table) {
    std::vector<UsedId> ids;
    for (; table->name; ++table) ids.push_back(*table);
    return ids;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

TEST(ResourceStrings, EveryTextTheCodeNamesIsThere) {
    const std::vector<UsedId> texts = Used(kUsed_texts);
    EXPECT_GT(texts.size(), 50u) << "the code's texts were not found";
    for (const UsedId& used : texts) {
        EXPECT_FALSE(Text(used.id).empty()) << used.name << " (" << used.id << ") has no text";
    }
}

// The boxes put the path in place of the first "%1" (and the second path in place of a "%2"
// after it); a text without its place would show no path, a second "%1" would show as such.
TEST(ResourceStrings, TextsTheCodeFillsWithPathsHoldTheirPlaces) {
    const std::vector<UsedId> onePath = Used(kUsed_onePath);
    const std::vector<UsedId> twoPaths = Used(kUsed_twoPaths);
    EXPECT_FALSE(onePath.empty());
    EXPECT_FALSE(twoPaths.empty());
    for (const UsedId& used : onePath) {
        const std::string text = Text(used.id);
        EXPECT_EQ(Occurrences(text, "%1"), 1u) << used.name << ": " << text;
        EXPECT_EQ(Occurrences(text, "%2"), 0u) << used.name << ": " << text;
    }
    for (const UsedId& used : twoPaths) {
        const std::string text = Text(used.id);
        EXPECT_EQ(Occurrences(text, "%1"), 1u) << used.name << ": " << text;
        EXPECT_EQ(Occurrences(text, "%2"), 1u) << used.name << ": " << text;
        EXPECT_LT(text.find("%1"), text.find("%2")) << used.name << ": the first path comes first";
    }
}

// Texts the code fills with numbers through the run-time library's formatting hold a number
// conversion and no path place.
TEST(ResourceStrings, NumberFormatsHoldAConversion) {
    const std::vector<UsedId> formats = Used(kUsed_printfFormats);
    EXPECT_FALSE(formats.empty());
    for (const UsedId& used : formats) {
        const std::string text = Text(used.id);
        EXPECT_TRUE(text.find("%lu") != std::string::npos || text.find("%d") != std::string::npos ||
                    text.find("%u") != std::string::npos)
            << used.name << ": " << text;
        EXPECT_EQ(text.find("%1"), std::string::npos) << used.name << ": " << text;
    }
}

// The tray tip names the engine's state: one text per state, each different.
TEST(ResourceStrings, EveryTrayStateHasATipOfItsOwn) {
    std::set<std::string> tips;
    for (UINT state = 0; state < 5; ++state) {
        const std::string tip = Text(IDS_TRAY_FIRST + state);
        EXPECT_FALSE(tip.empty()) << "state " << state;
        tips.insert(tip);
    }
    EXPECT_EQ(tips.size(), 5u);
}

TEST(ResourceStrings, ExportTotalsLayOutAsTheExportFileWants) {
    char line[256];
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_FILES).c_str(), 12ul);
    EXPECT_STREQ(line, "\"Total files:\", 12");
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_SIZE).c_str(), 0ul, 0ul);
    EXPECT_STREQ(line, "\"Total size:\", 0,\"M\", 0,\"K\"");
    snprintf(line, sizeof line, Text(IDS_FMT_EXPORT_TOTAL_SIZE).c_str(), 3ul, 2560ul);
    EXPECT_STREQ(line, "\"Total size:\", 3,\"M\", 2560,\"K\"");
}

TEST(ResourceStrings, RestoreQuestionsOfTheFiveButtonDialogExist) {
    // The dialog shows the path in a control of its own, so the question carries no "%1".
    for (UINT id : {IDS_ASK_ORIGINAL_MISSING, IDS_ASK_RESTORE_OVER_NEWER}) {
        EXPECT_FALSE(Text(id).empty()) << id;
        EXPECT_EQ(Text(id).find("%1"), std::string::npos) << id;
    }
}

}  // namespace
