// The fixed tables that give the pattern lists their meaning: the three default include patterns
// with their names, the 182 known exclude patterns with their descriptions, and the eleven
// exclusion categories with their member patterns. Loaded once from the program's strings;
// every comparison with them folds only the letters A to Z.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

class CategoryTables {
public:
    static constexpr int kIncludePatterns = 3;
    static constexpr int kKnownPatterns = 182;
    static constexpr int kCategories = 11;

    // Reads every table from the string resources of module (a missing string is empty).
    void Load(HINSTANCE module);

    // The name of the default include pattern that text equals, else null.
    const std::string* IncludeName(const std::string& text) const;
    // The description of the first known pattern that text equals, else null.
    const std::string* Description(const std::string& text) const;
    // Known pattern n and its description, n from 1 to kKnownPatterns.
    const std::string& KnownPattern(int n) const { return m_known[n - 1]; }
    const std::string& KnownDescription(int n) const { return m_descriptions[n - 1]; }
    // Category n, from 1 to kCategories: its name and its member patterns in resource order.
    const std::string& CategoryName(int n) const { return m_categoryNames[n - 1]; }
    const std::vector<std::string>& CategoryMembers(int n) const { return m_members[n - 1]; }

    // Default include pattern i, from 0: "*.*", "C:\CONFIG.SYS", "C:\MSDOS.SYS".
    static const char* DefaultIncludePattern(int i);
    // Equal but for the case of the letters A to Z.
    static bool EqualFoldingAZ(const std::string& a, const std::string& b);

private:
    std::array<std::string, kIncludePatterns> m_includeNames;
    std::array<std::string, kKnownPatterns> m_known;
    std::array<std::string, kKnownPatterns> m_descriptions;
    std::array<std::string, kCategories> m_categoryNames;
    std::array<std::vector<std::string>, kCategories> m_members;
};

// The program's tables, loaded from its own module at the first call.
const CategoryTables& TheCategoryTables();
