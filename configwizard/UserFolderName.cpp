// The owner's folder name below "BACKUP": "john q public" gives "JohnQP".
#include "WizardSettings.h"

#include <windows.h>

#include <cstring>

namespace {

char UpperCased(char c)
{
    char text[2] = {c, 0};
    CharUpperBuffA(text, 1);
    return text[0];
}

// Characters that Windows refuses in a folder name (or takes as a path separator) become "_";
// trailing dots and blanks, which Windows drops from a name, are dropped here as well.
std::string SafeFolderName(std::string name)
{
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || strchr("\\/:*?\"<>|", c) != nullptr)
            c = '_';
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    return name;
}

}  // namespace

std::string MakeUserFolderName(const std::string& owner)
{
    if (owner.empty())
        return {};
    std::string name;
    size_t at = 0;
    // The first word, its first character upper-cased (a blank stays, the word is then empty).
    while (at < owner.size() && owner[at] != ' ') {
        name += at == 0 ? UpperCased(owner[at]) : owner[at];
        ++at;
    }
    // The initials of the second and third word.
    for (int word = 0; word < 2; ++word) {
        while (at < owner.size() && owner[at] == ' ')
            ++at;
        if (at >= owner.size())
            break;
        name += UpperCased(owner[at]);
        while (at < owner.size() && owner[at] != ' ')
            ++at;
    }
    return SafeFolderName(name);
}
