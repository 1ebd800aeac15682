// The profile-file calls on "TESSAROM.INI" as Pelandra uses them, with texts of any length (the
// callers refuse what is too long instead of reading it cut).
#pragma once

#include <string>
#include <vector>

std::string ReadProfileText(const char* section, const char* key, const char* defaultText,
                            const std::string& path);
// The integer at the start of the value (GetPrivateProfileIntA), defaultValue when missing.
unsigned ReadProfileInt(const char* section, const char* key, int defaultValue, const std::string& path);
// value null deletes the key; true when written.
bool WriteProfileText(const char* section, const char* key, const char* value, const std::string& path);
// The names of the keys of section, in file order.
std::vector<std::string> ProfileKeyNames(const char* section, const std::string& path);
