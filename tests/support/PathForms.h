// Other forms of a file's path, as reports and lists may give them.
#pragma once

#include <string>

namespace testsupport {

// The short (8.3) form the file system gives the path of an existing file or folder; empty when
// it gives none.
std::wstring ShortPathOf(const std::wstring& path);
// The path with every letter in lower case.
std::wstring LowerCased(std::wstring path);

}  // namespace testsupport
