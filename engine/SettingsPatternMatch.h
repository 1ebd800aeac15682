// Wildcard matching of include and exclude patterns against whole paths.
#pragma once

#include <cstddef>
#include <cwchar>
#include <cwctype>

// "*" stands for any run of characters (also none, also "\"), "?" for exactly one character,
// every other character for itself after both sides went through fold. Iterative, remembering
// only the last "*": a mismatch restarts the rest of the pattern one character further on, which
// gives the same answers as trying every split recursively, without the exponential cost of
// patterns with many stars against paths that do not match.
template <class Fold>
bool MatchWildcards(const wchar_t* text, const wchar_t* pattern, Fold fold)
{
    const wchar_t* starPattern = nullptr;  // the pattern just after the last run of "*"
    const wchar_t* starText = nullptr;     // where that run's match currently ends in the text
    for (;;) {
        if (*pattern == L'*') {
            while (*pattern == L'*')
                ++pattern;
            if (*pattern == 0)
                return true;
            if (*text == 0)
                return false;
            // After the last star only the end of the text can match what follows it (the
            // star takes everything before), which settles the common "*.EXT" in one pass.
            const wchar_t* rest = pattern;
            while (*rest != 0 && *rest != L'*')
                ++rest;
            if (*rest == 0) {
                size_t restLength = static_cast<size_t>(rest - pattern);
                size_t textLength = wcslen(text);
                if (textLength < restLength)
                    return false;
                for (text += textLength - restLength; *pattern != 0; ++pattern, ++text)
                    if (*pattern != L'?' && fold(*pattern) != fold(*text))
                        return false;
                return true;
            }
            starPattern = pattern;
            starText = text;
            continue;
        }
        if (*pattern == 0) {
            if (*text == 0)
                return true;
        } else if (*text != 0 && (*pattern == L'?' || fold(*pattern) == fold(*text))) {
            ++pattern;
            ++text;
            continue;
        }
        // Let the last star swallow one more character and try the rest again.
        if (starPattern == nullptr || *starText == 0)
            return false;
        text = ++starText;
        pattern = starPattern;
    }
}

// Upper-casing under the run-time library's current locale, one UTF-16 unit at a time, as the
// path identifiers of the database are made.
inline wchar_t UpperCaseUnit(wchar_t c)
{
    return static_cast<wchar_t>(towupper(c));
}

struct FoldUpperCase {
    wchar_t operator()(wchar_t c) const { return UpperCaseUnit(c); }
};

// For texts that were upper-cased beforehand.
struct FoldNone {
    wchar_t operator()(wchar_t c) const { return c; }
};
