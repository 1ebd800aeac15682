#include "BackupLocation.h"

#include "FileHandle.h"

#include "PelandraIds.h"
#include "WizardMessages.h"

#include <windows.h>

namespace {

// Length of the part of a network path that names the share ("\\server\share"), or 0.
size_t NetworkRootLength(const std::string& path)
{
    if (path.compare(0, 2, "\\\\") != 0)
        return 0;
    size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos)
        return path.size();
    size_t shareEnd = path.find('\\', serverEnd + 1);
    return shareEnd == std::string::npos ? path.size() : shareEnd;
}

}  // namespace

std::string JoinPath(const std::string& folder, const char* name)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

int HasMinimumFreeSpace(const std::string& path)
{
    if (path.size() < 2 || path[1] != ':')
        return 0;
    std::string root = path.substr(0, 2) + "\\";
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0;
    return uint64_t(sectorsPerCluster) * freeClusters >= 40960 ? 1 : 0;
}

int TestWriteAccess(const std::string& folder)
{
    CreateDirectoryPath(folder);
    std::string testFile = JoinPath(folder, WRITE_TEST_FILE_NAME);
    {
        FileHandle file(CreateFileA(testFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid())
            return 0;
    }
    DeleteFileA(testFile.c_str());
    return 1;
}

int CreateDirectoryPath(const std::string& folder)
{
    return CreateDirectoryPathWith(folder, [](const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); });
}

int CreateDirectoryPathWith(const std::string& folder, const std::function<void(const std::string&)>& create)
{
    size_t networkRoot = NetworkRootLength(folder);
    if (networkRoot > 0 ? folder.size() <= networkRoot + 1 : folder.size() < 4)
        return 1;
    // The parent is everything before the last name; a final "\" ends an empty name, so the
    // parent is then the folder itself without it.
    size_t lastSeparator = folder.find_last_of('\\');
    if (lastSeparator == std::string::npos)
        return 1;
    std::string parent = folder.substr(0, lastSeparator);
    CreateDirectoryPathWith(parent, create);
    if (lastSeparator + 1 < folder.size())
        create(folder);
    return 1;
}

int PrepareBackupLocation(const std::string& folder)
{
    if (!TestWriteAccess(folder))
        return 0;
    CreateDirectoryPath(folder);
    std::string database = JoinPath(folder, DATABASE_FILE_NAME_WIZARD);
    {
        FileHandle existing(CreateFileA(database.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!existing.Valid()) {
            FileHandle created(CreateFileA(database.c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!created.Valid())
                return 0;
        }
    }
    FileHandle readme(CreateFileA(JoinPath(folder, README_FILE_NAME).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (readme.Valid()) {
        // A buffer of its own: the text is longer than the message buffers.
        const std::string text = LoadWizardString(IDS_README_TEXT);
        DWORD written = 0;
        WriteFile(readme.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    return 1;
}
