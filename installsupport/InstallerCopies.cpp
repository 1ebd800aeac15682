#include "InstallerCopies.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "InstallerPaths.h"

namespace {

constexpr int kImageCount = 10;
constexpr char kBuyPage[] = "TessaromBuy.htm";
constexpr char kClientIni[] = "CLIENT.INI";

// The installation's setup files, in the order they are copied.
constexpr const char* kInstallationSet[] = {
    "_ISDel.exe", "Setup.exe",  "_inst32i.ex_", "os.dat",    "lang.dat",  "_Setup.dll", "setup.ins",
    "_sys1.hdr",  "_sys1.cab",  "_user1.hdr",   "_user1.cab", "DATA.TAG", "SETUP.INI",  "setup.lid",
    "CDOpen.exe", "Setup.bmp",  "data1.hdr",    "data1.cab", "layout.bin",
};

std::string ImageFileName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "Image%d.jpg", number);
    return name;
}

// Source and target path of one file; false when either cannot be built.
bool FilePaths(const char* sourceFolder, const char* targetFolder, const std::string& name, std::string* from,
               std::string* to)
{
    const std::optional<std::string> source = JoinInstallerPath(sourceFolder, name);
    const std::optional<std::string> target = JoinInstallerPath(targetFolder, name);
    if (!source || !target)
        return false;
    *from = *source;
    *to = *target;
    return true;
}

void CopyOver(const std::string& from, const std::string& to)
{
    // The installation goes on whatever a copy gives.
    (void)::CopyFileA(from.c_str(), to.c_str(), FALSE);
}

void WriteClientLocation(const char* iniFolder, const char* location)
{
    if (const std::optional<std::string> ini = JoinInstallerPath(iniFolder, kClientIni))
        (void)::WritePrivateProfileStringA("General", "Location", location, ini->c_str());
}

}  // namespace

void CopyImageFileSet(const char* sourceFolder, const char* targetFolder)
{
    if (!IsUsableFolder(sourceFolder) || !IsUsableFolder(targetFolder))
        return;
    std::string from;
    std::string to;
    for (int number = 1; number <= kImageCount; ++number)
        if (FilePaths(sourceFolder, targetFolder, ImageFileName(number), &from, &to))
            CopyOver(from, to);
    if (FilePaths(sourceFolder, targetFolder, kBuyPage, &from, &to))
        CopyOver(from, to);
}

void CopyClientFileSet(const char* sourceFolder, const char* targetFolder)
{
    if (!IsUsableFolder(sourceFolder) || !IsUsableFolder(targetFolder))
        return;
    std::string from;
    std::string to;
    for (const char* name : kInstallationSet) {
        if (!FilePaths(sourceFolder, targetFolder, name, &from, &to))
            continue;
        ::MessageBoxA(nullptr, from.c_str(), to.c_str(), MB_OK);
        CopyOver(from, to);
    }
    WriteClientLocation(targetFolder, sourceFolder);
    WriteClientLocation(sourceFolder, sourceFolder);
}
