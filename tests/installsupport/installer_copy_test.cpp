// The library's copies as the installation script calls them through the host program: the
// installation's pictures and HTML page, the setup files of a client installation with one
// message box per file and "CLIENT.INI" on both sides, and calls with no folder or a folder too
// long for its file names, which copy and write nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "installer_host.h"

using namespace testsupport;
using namespace installertest;

namespace {

// The installation's setup files, in the order the library copies them.
const std::vector<std::string> kInstallationSet = {
    "_ISDel.exe", "Setup.exe",  "_inst32i.ex_", "os.dat",    "lang.dat",  "_Setup.dll", "setup.ins",
    "_sys1.hdr",  "_sys1.cab",  "_user1.hdr",   "_user1.cab", "DATA.TAG", "SETUP.INI",  "setup.lid",
    "CDOpen.exe", "Setup.bmp",  "data1.hdr",    "data1.cab", "layout.bin",
};

// Every name either function could write, and the INI.
std::vector<std::string> EveryWrittenName()
{
    std::vector<std::string> names = kInstallationSet;
    for (int i = 1; i <= 10; ++i)
        names.push_back("Image" + std::to_string(i) + ".jpg");
    names.push_back("TessaromBuy.htm");
    names.push_back("CLIENT.INI");
    return names;
}

std::string Content(const std::string& name)
{
    return "content of " + name + std::string(100 + name.size() * 37, static_cast<char>('a' + name.size() % 26));
}

// Files in a folder, besides the host's output.
std::vector<std::wstring> FolderFiles(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::string IniValue(const std::wstring& ini)
{
    char value[1024] = {};
    GetPrivateProfileStringA("General", "Location", "<none>", value, sizeof value, Narrow(ini).c_str());
    return value;
}

// A folder of exactly this many characters (ending with "\"), made as nested folders below base.
std::wstring FolderOfLength(const std::wstring& base, size_t length)
{
    std::wstring folder = base;
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    while (folder.size() < length) {
        const size_t room = length - folder.size();
        // Segments of at most 60 characters and "\", never a segment of length 0.
        size_t segment = room > 61 ? 60 : room - 1;
        if (room > 61 && room - 61 < 2)
            segment = 50;
        folder += std::wstring(segment, L'd') + L"\\";
        EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
            << folder.size();
    }
    EXPECT_EQ(folder.size(), length);
    return folder;
}

class InstallerCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = FreshFolder(kWorkDrive);
        host = InstallHost(base);
        source = base + L"Source\\";
        target = base + L"Target\\";
        cwd = base + L"Cwd\\";
        for (const std::wstring& folder : {source, target, cwd})
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }

    // The folder as the script passes it: with or without the final "\".
    static std::string AsPassed(const std::wstring& folder, bool finalBackslash)
    {
        std::string text = Narrow(folder);
        if (!finalBackslash)
            text.pop_back();
        return text;
    }

    HostRun Run(const std::vector<std::string>& args)
    {
        // The client copy's boxes are the host's to answer.
        return RunHost(host, args, cwd, [](HWND) {});
    }

    std::wstring base, host, source, target, cwd;
};

TEST_F(InstallerCopies, TheHostFindsTheThreeExportsByName)
{
    const HostRun run = Run({"exports"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> expected = {"export\tLookForTessarom\tfound", "export\tCopyImageFiles\tfound",
                                               "export\tCopyClientFiles\tfound"};
    EXPECT_EQ(run.lines, expected);
}

class ImageFiles : public InstallerCopies, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageFiles, CopiesImage1ToImage10AndTheBuyPageOverTheTarget)
{
    const bool finalBackslash = GetParam();
    std::vector<std::string> present;
    for (int i = 1; i <= 10; ++i)
        if (i != 7)
            present.push_back("Image" + std::to_string(i) + ".jpg");
    present.push_back("TessaromBuy.htm");
    for (const std::string& name : present)
        WriteFileBytes(source + Widen(name), Content(name));
    // Names the library does not know.
    WriteFileBytes(source + L"Image11.jpg", "eleven");
    WriteFileBytes(source + L"Image01.jpg", "zero one");
    WriteFileBytes(target + L"Image1.jpg", "an older picture");

    const HostRun run = Run({"images", AsPassed(source, finalBackslash), AsPassed(target, finalBackslash)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("CopyImageFiles"), "1");
    for (const std::string& name : present)
        EXPECT_EQ(ReadFileBytes(target + Widen(name)), Content(name)) << name;
    EXPECT_FALSE(FileExists(target + L"Image7.jpg"));
    EXPECT_FALSE(FileExists(target + L"Image11.jpg"));
    EXPECT_FALSE(FileExists(target + L"Image01.jpg"));
    EXPECT_EQ(FolderFiles(target).size(), present.size()) << "nothing else lands in the target";
    EXPECT_TRUE(run.dialogs.empty());
}

INSTANTIATE_TEST_SUITE_P(FinalBackslash, ImageFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithFinalBackslash" : "WithoutFinalBackslash"; });

class ClientFiles : public InstallerCopies, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientFiles, AnnouncesAllNineteenCopiesThePresentOnesAndRecordsTheSource)
{
    const bool finalBackslash = GetParam();
    std::vector<std::string> present;
    for (size_t i = 0; i < kInstallationSet.size(); i += 2)
        present.push_back(kInstallationSet[i]);
    for (const std::string& name : present)
        WriteFileBytes(source + Widen(name), Content(name));
    WriteFileBytes(target + L"Setup.exe", "an older setup program");
    WriteFileBytes(target + L"_ISDel.exe", "an older uninstaller");

    const std::string sourceArg = AsPassed(source, finalBackslash);
    const std::string targetArg = AsPassed(target, finalBackslash);
    const HostRun run = Run({"client", sourceArg, targetArg});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value("CopyClientFiles"), "1");

    // One box per file, present or not, before its copy: the source path as the text, the target
    // path as the caption, the folders joined with one "\" either way.
    const auto boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), kInstallationSet.size());
    for (size_t i = 0; i < kInstallationSet.size(); ++i) {
        EXPECT_EQ(boxes[i].second, Narrow(source) + kInstallationSet[i]) << i;
        EXPECT_EQ(boxes[i].first, Narrow(target) + kInstallationSet[i]) << i;
    }
    for (const std::string& name : kInstallationSet) {
        const bool wasPresent = std::find(present.begin(), present.end(), name) != present.end();
        if (wasPresent) {
            EXPECT_EQ(ReadFileBytes(target + Widen(name)), Content(name)) << name;
        } else if (name == "Setup.exe") {
            EXPECT_EQ(ReadFileBytes(target + L"Setup.exe"), "an older setup program") << "a missing source keeps it";
        } else {
            EXPECT_FALSE(FileExists(target + Widen(name))) << name;
        }
    }
    // "Location" holds the source folder exactly as passed, on both sides.
    EXPECT_EQ(IniValue(target + L"CLIENT.INI"), sourceArg);
    EXPECT_EQ(IniValue(source + L"CLIENT.INI"), sourceArg);
    EXPECT_EQ(ReadFileBytes(target + L"CLIENT.INI"), "[General]\r\nLocation=" + sourceArg + "\r\n");
    EXPECT_EQ(ReadFileBytes(source + L"CLIENT.INI"), "[General]\r\nLocation=" + sourceArg + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(FinalBackslash, ClientFiles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithFinalBackslash" : "WithoutFinalBackslash"; });

// Calls whose folders give no file path: nothing is copied or written anywhere, no box comes up,
// and the result is still 1.
struct NoPathCase {
    const char* name;
    const char* command;   // "images" or "client"
    const char* source;    // "" none, "S" the filled source, "L" the filled 300-character folder
    const char* target;    // "" none, "T" the target, "L" a 300-character folder
};

void PrintTo(const NoPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoPath : public InstallerCopies, public ::testing::WithParamInterface<NoPathCase> {
protected:
    void SetUp() override
    {
        InstallerCopies::SetUp();
        root = cwd.substr(0, 3);
        longFolder = FolderOfLength(base + L"Long\\", 300);
        for (const std::string& name : EveryWrittenName()) {
            if (name == "CLIENT.INI")
                continue;
            WriteFileBytes(source + Widen(name), Content(name));
            WriteFileBytes(longFolder + Widen(name), Content(name));
        }
        // An empty source must not read the root of the current drive either.
        for (const std::string& name : EveryWrittenName())
            ASSERT_FALSE(FileExists(root + Widen(name))) << "left over in the drive root: " << name;
        WriteFileBytes(root + L"Image1.jpg", "a picture in the drive root");
        WriteFileBytes(root + L"_ISDel.exe", "a setup file in the drive root");
    }

    void TearDown() override
    {
        // Also whatever a failing call left there, so the next case starts clean.
        for (const std::string& name : EveryWrittenName())
            DeleteFileW((root + Widen(name)).c_str());
    }

    std::string Folder(const char* which) const
    {
        const std::string w = which;
        if (w == "S")
            return Narrow(source);
        if (w == "T")
            return Narrow(target);
        if (w == "L")
            return Narrow(longFolder);
        return "";
    }

    std::wstring root, longFolder;
};

TEST_P(NoPath, CopiesAndWritesNothing)
{
    const NoPathCase& c = GetParam();
    const HostRun run = Run({c.command, Folder(c.source), Folder(c.target)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.Value(std::string(c.command) == "images" ? "CopyImageFiles" : "CopyClientFiles"), "1");
    EXPECT_TRUE(run.Boxes().empty());
    EXPECT_TRUE(FolderFiles(target).empty());
    EXPECT_EQ(FolderFiles(longFolder).size(), EveryWrittenName().size() - 1) << "no CLIENT.INI in the long folder";
    EXPECT_EQ(FolderFiles(source).size(), EveryWrittenName().size() - 1) << "no CLIENT.INI in the source";
    for (const std::string& name : EveryWrittenName()) {
        if (name != "Image1.jpg" && name != "_ISDel.exe") {
            EXPECT_FALSE(FileExists(root + Widen(name))) << "written into the drive root: " << name;
        }
    }
    EXPECT_EQ(ReadFileBytes(root + L"Image1.jpg"), "a picture in the drive root");
    EXPECT_EQ(ReadFileBytes(root + L"_ISDel.exe"), "a setup file in the drive root");
    EXPECT_EQ(FolderFiles(cwd).size(), 1u) << "only the host's output in the working folder";
}

const NoPathCase kNoPathCases[] = {
    {"ImagesNoSource", "images", "", "T"},
    {"ImagesNoTarget", "images", "S", ""},
    {"ImagesNoFolders", "images", "", ""},
    {"ImagesLongSource", "images", "L", "T"},
    {"ImagesLongTarget", "images", "S", "L"},
    {"ClientNoSource", "client", "", "T"},
    {"ClientNoTarget", "client", "S", ""},
    {"ClientNoFolders", "client", "", ""},
    {"ClientLongSource", "client", "L", "T"},
    {"ClientLongTarget", "client", "S", "L"},
};

INSTANTIATE_TEST_SUITE_P(Folders, NoPath, ::testing::ValuesIn(kNoPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder just long enough for "Image1.jpg" (259 characters with it) takes that file and none
// whose joined path would pass 259 characters.
TEST_F(InstallerCopies, AFileWhosePathWouldPass259CharactersIsSkipped)
{
    const std::string first = "Image1.jpg";
    const std::wstring edge = FolderOfLength(base + L"Edge\\", 259 - first.size());
    for (int i = 1; i <= 10; ++i)
        WriteFileBytes(source + L"Image" + std::to_wstring(i) + L".jpg", Content(std::to_string(i)));
    WriteFileBytes(source + L"TessaromBuy.htm", Content("buy"));

    const HostRun run = Run({"images", Narrow(source), Narrow(edge)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.Value("CopyImageFiles"), "1");
    ASSERT_EQ((edge + Widen(first)).size(), 259u);
    EXPECT_EQ(ReadFileBytes(edge + Widen(first)), Content("1"));
    for (int i = 2; i <= 9; ++i)
        EXPECT_EQ(ReadFileBytes(edge + L"Image" + std::to_wstring(i) + L".jpg"), Content(std::to_string(i))) << i;
    EXPECT_FALSE(FileExists(edge + L"Image10.jpg")) << "260 characters";
    EXPECT_FALSE(FileExists(edge + L"TessaromBuy.htm"));
}

}  // namespace
