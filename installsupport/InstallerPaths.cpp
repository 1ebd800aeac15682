#include "InstallerPaths.h"

#include <cstring>

bool IsUsableFolder(const char* folder)
{
    return folder != nullptr && folder[0] != '\0' && strnlen(folder, kLongestInstallerPath + 1) <= kLongestInstallerPath;
}

std::optional<std::string> JoinInstallerPath(const char* folder, const std::string& name)
{
    if (!IsUsableFolder(folder))
        return std::nullopt;
    std::string path(folder);
    if (path.back() != '\\')
        path += '\\';
    path += name;
    if (path.size() > kLongestInstallerPath)
        return std::nullopt;
    return path;
}
