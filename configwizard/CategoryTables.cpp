#include "CategoryTables.h"

#include "PelandraIds.h"
#include "WizardMessages.h"

namespace {

const char* const kDefaultIncludes[CategoryTables::kIncludePatterns] = {"*.*", "C:\\CONFIG.SYS", "C:\\MSDOS.SYS"};
// How many member strings each category has, from IDS_CATEGORY_MEMBER_FIRST + 100 x (n - 1).
const int kMemberCounts[CategoryTables::kCategories] = {9, 32, 7, 11, 28, 17, 12, 6, 7, 4, 53};

char FoldAZ(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

void CategoryTables::Load(HINSTANCE module)
{
    for (int i = 0; i < kIncludePatterns; ++i)
        m_includeNames[i] = LoadWizardString(IDS_INCLUDE_NAME_FIRST + i, module);
    for (int n = 0; n < kKnownPatterns; ++n) {
        m_known[n] = LoadWizardString(IDS_KNOWN_PATTERN_FIRST + n, module);
        m_descriptions[n] = LoadWizardString(IDS_PATTERN_DESCRIPTION_FIRST + n, module);
    }
    for (int c = 0; c < kCategories; ++c) {
        m_categoryNames[c] = LoadWizardString(IDS_CATEGORY_NAME_FIRST + c, module);
        m_members[c].clear();
        for (int m = 0; m < kMemberCounts[c]; ++m)
            m_members[c].push_back(LoadWizardString(IDS_CATEGORY_MEMBER_FIRST + 100 * c + m, module));
    }
}

const std::string* CategoryTables::IncludeName(const std::string& text) const
{
    for (int i = 0; i < kIncludePatterns; ++i)
        if (EqualFoldingAZ(text, kDefaultIncludes[i]))
            return &m_includeNames[i];
    return nullptr;
}

const std::string* CategoryTables::Description(const std::string& text) const
{
    for (int n = 0; n < kKnownPatterns; ++n)
        if (EqualFoldingAZ(text, m_known[n]))
            return &m_descriptions[n];
    return nullptr;
}

const char* CategoryTables::DefaultIncludePattern(int i)
{
    return kDefaultIncludes[i];
}

bool CategoryTables::EqualFoldingAZ(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAZ(a[i]) != FoldAZ(b[i]))
            return false;
    return true;
}

const CategoryTables& TheCategoryTables()
{
    static const CategoryTables tables = [] {
        CategoryTables loaded;
        loaded.Load(GetModuleHandleW(nullptr));
        return loaded;
    }();
    return tables;
}
