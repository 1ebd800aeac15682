// The text of a PostScript file that the Wine PostScript driver wrote: it draws each character
// by its glyph name ("/H glyphshow") after a "x y moveto" for every text output call, so the
// pages' texts can be read back as fragments (one per output call) on baselines.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct TextFragment {
    int x = 0;
    int y = 0;
    std::string text;
};

struct PrintedPage {
    std::vector<TextFragment> fragments;  // in drawing order
    // The fragments of each baseline, top to bottom, each line's fragments left to right.
    std::vector<std::vector<std::string>> Lines() const;
    // All fragments of a baseline joined with "|" (one line of the page as text).
    std::vector<std::string> JoinedLines() const;
};

// The pages of a PostScript file's text (empty when the file holds none).
std::vector<PrintedPage> ReadPostScriptPages(const std::string& postScript);

}  // namespace testsupport
