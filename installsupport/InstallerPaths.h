// Paths of the installer's copies: a folder from the installation script and a file name in it.
#pragma once

#include <optional>
#include <string>

// The longest path the library builds: a folder and its file name together.
constexpr size_t kLongestInstallerPath = 259;

// Whether the script gave a folder that can take a file: not null, not empty (a name joined to
// nothing would name a file in the root of the current drive) and not already longer than any
// path may be. A call with an unusable folder copies and writes nothing.
[[nodiscard]] bool IsUsableFolder(const char* folder);

// The folder and the name joined with one "\" (none added when the folder ends with one). None
// for an unusable folder, and for a path longer than kLongestInstallerPath.
[[nodiscard]] std::optional<std::string> JoinInstallerPath(const char* folder, const std::string& name);
