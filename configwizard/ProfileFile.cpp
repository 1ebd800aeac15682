#include "ProfileFile.h"

#include <windows.h>

namespace {

// Reads through call into a buffer that grows until the text fits (the calls give size - 1, or
// size - 2 for a list of names, when they had to cut).
template <typename Call>
std::string ReadGrowing(Call call, DWORD slack)
{
    for (DWORD size = 1024;; size *= 4) {
        std::string buffer(size, '\0');
        DWORD length = call(buffer.data(), size);
        if (length + slack < size || size >= (1u << 26)) {
            buffer.resize(length);
            return buffer;
        }
    }
}

}  // namespace

std::string ReadProfileText(const char* section, const char* key, const char* defaultText,
                            const std::string& path)
{
    return ReadGrowing(
        [&](char* buffer, DWORD size) {
            return GetPrivateProfileStringA(section, key, defaultText, buffer, size, path.c_str());
        },
        1);
}

unsigned ReadProfileInt(const char* section, const char* key, int defaultValue, const std::string& path)
{
    return GetPrivateProfileIntA(section, key, defaultValue, path.c_str());
}

bool WriteProfileText(const char* section, const char* key, const char* value, const std::string& path)
{
    return WritePrivateProfileStringA(section, key, value, path.c_str()) != FALSE;
}

std::vector<std::string> ProfileKeyNames(const char* section, const std::string& path)
{
    std::string names = ReadGrowing(
        [&](char* buffer, DWORD size) {
            return GetPrivateProfileStringA(section, nullptr, "", buffer, size, path.c_str());
        },
        2);
    std::vector<std::string> keys;
    for (size_t at = 0; at < names.size();) {
        size_t end = names.find('\0', at);
        if (end == std::string::npos)
            end = names.size();
        if (end > at)
            keys.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    return keys;
}
