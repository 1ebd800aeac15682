#include "PostScriptText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace testsupport {

namespace {

// Glyph names of the printable ASCII characters other than letters.
const std::map<std::string, char>& GlyphNames()
{
    static const std::map<std::string, char> names = {
        {"space", ' '},        {"exclam", '!'},       {"quotedbl", '"'},    {"numbersign", '#'},
        {"dollar", '$'},       {"percent", '%'},      {"ampersand", '&'},   {"quotesingle", '\''},
        {"quoteright", '\''},  {"parenleft", '('},    {"parenright", ')'},  {"asterisk", '*'},
        {"plus", '+'},         {"comma", ','},        {"hyphen", '-'},      {"minus", '-'},
        {"period", '.'},       {"slash", '/'},        {"zero", '0'},        {"one", '1'},
        {"two", '2'},          {"three", '3'},        {"four", '4'},        {"five", '5'},
        {"six", '6'},          {"seven", '7'},        {"eight", '8'},       {"nine", '9'},
        {"colon", ':'},        {"semicolon", ';'},    {"less", '<'},        {"equal", '='},
        {"greater", '>'},      {"question", '?'},     {"at", '@'},          {"bracketleft", '['},
        {"backslash", '\\'},   {"bracketright", ']'}, {"asciicircum", '^'}, {"underscore", '_'},
        {"grave", '`'},        {"quoteleft", '`'},    {"braceleft", '{'},   {"bar", '|'},
        {"braceright", '}'},   {"asciitilde", '~'},
    };
    return names;
}

char CharacterOf(const std::string& glyph)
{
    if (glyph.size() == 1 && isalpha(static_cast<unsigned char>(glyph[0])))
        return glyph[0];
    const auto found = GlyphNames().find(glyph);
    if (found != GlyphNames().end())
        return found->second;
    if (glyph.size() == 7 && glyph.compare(0, 3, "uni") == 0) {
        const long code = strtol(glyph.c_str() + 3, nullptr, 16);
        if (code >= 32 && code < 127)
            return static_cast<char>(code);
    }
    return '?';
}

}  // namespace

std::vector<std::vector<std::string>> PrintedPage::Lines() const
{
    std::vector<TextFragment> sorted = fragments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TextFragment& a, const TextFragment& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::vector<std::vector<std::string>> lines;
    int lastY = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i == 0 || sorted[i].y != lastY)
            lines.emplace_back();
        lines.back().push_back(sorted[i].text);
        lastY = sorted[i].y;
    }
    return lines;
}

std::vector<std::string> PrintedPage::JoinedLines() const
{
    std::vector<std::string> joined;
    for (const auto& line : Lines()) {
        std::string text;
        for (size_t i = 0; i < line.size(); ++i)
            text += (i ? "|" : "") + line[i];
        joined.push_back(text);
    }
    return joined;
}

std::vector<PrintedPage> ReadPostScriptPages(const std::string& postScript)
{
    std::vector<PrintedPage> pages;
    std::istringstream lines(postScript);
    std::string line;
    TextFragment* current = nullptr;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 8, "%%Page: ") == 0) {
            pages.emplace_back();
            current = nullptr;
            continue;
        }
        if (pages.empty())
            continue;
        int x = 0, y = 0;
        char rest[16] = {};
        if (sscanf(line.c_str(), "%d %d %15s", &x, &y, rest) == 3 && std::string(rest) == "moveto") {
            pages.back().fragments.push_back({x, y, ""});
            current = &pages.back().fragments.back();
            continue;
        }
        const std::string suffix = " glyphshow";
        if (current && line.size() > suffix.size() + 1 && line[0] == '/' &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            current->text += CharacterOf(line.substr(1, line.size() - suffix.size() - 1));
    }
    // Moves that drew nothing (lines, pictures) are no text.
    for (PrintedPage& page : pages)
        page.fragments.erase(std::remove_if(page.fragments.begin(), page.fragments.end(),
                                            [](const TextFragment& f) { return f.text.empty(); }),
                             page.fragments.end());
    return pages;
}

}  // namespace testsupport
