// The names of the folder a run of paths goes through: held exactly as the folder lists them,
// from the second path in a row of that folder on; a miscased or short name, a folder's name, a
// name made since the listing or one beyond the listing's first entries is not held (the
// caller searches for it), and a second later the folder is listed again.
#include "FolderNamesMemo.h"

#include <gtest/gtest.h>

#include <string>

#include "PathForms.h"
#include "TestSupport.h"
#include "TickCount.h"

using namespace testsupport;

namespace {

bool Holds(FolderNamesMemo& memo, const std::wstring& path)
{
    return memo.HoldsExactly(path.c_str(), path.size());
}

TEST(FolderNames, HeldExactlyFromTheSecondPathOfAFolderOn)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    const std::wstring other = FreshFolder(kWorkDrive, L"FolderNames.Other");
    for (const wchar_t* name : {L"First.txt", L"Second Name.txt", L"Third.TXT", L"A Rather Long File Name.txt"})
        WriteFileBytes(folder + name, "x");
    WriteFileBytes(other + L"Elsewhere.txt", "x");
    ASSERT_TRUE(CreateDirectoryW((folder + L"Inner").c_str(), nullptr));
    const std::wstring shortForm = ShortPathOf(folder + L"A Rather Long File Name.txt");
    ASSERT_NE(shortForm.find(L'~'), std::wstring::npos);

    FolderNamesMemo memo;
    EXPECT_FALSE(Holds(memo, folder + L"First.txt")) << "outside a run";
    memo.Run(true);
    struct Step {
        std::wstring path;
        bool held;
    };
    const Step steps[] = {
        {folder + L"First.txt", false},  // a single path of a folder is searched for alone
        {folder + L"Second Name.txt", true},
        {folder + L"First.txt", true},
        {folder + L"third.txt", false},  // the file system's case differs
        {folder + L"Third.TXT", true},
        {shortForm, false},
        {folder + L"Inner", false},
        {folder + L"Missing.txt", false},
        {other + L"Elsewhere.txt", false},  // another folder: its first path
        {folder + L"Second Name.txt", false},
        {folder + L"A Rather Long File Name.txt", true},
        {LowerCased(folder) + L"First.txt", false},
        {LowerCased(folder) + L"First.txt", true},
    };
    for (const Step& step : steps)
        EXPECT_EQ(Holds(memo, step.path), step.held) << Narrow(step.path);

    // A name made after a listing is not held until the folder is listed again (a second on).
    EXPECT_FALSE(Holds(memo, other + L"Elsewhere.txt"));
    EXPECT_FALSE(Holds(memo, folder + L"First.txt"));
    const DWORD beforeListing = GetTickCount();
    EXPECT_TRUE(Holds(memo, folder + L"First.txt"));  // listed now
    const DWORD afterListing = GetTickCount();
    WriteFileBytes(folder + L"Later.txt", "x");
    const bool heldLater = Holds(memo, folder + L"Later.txt");
    if (GetTickCount() - beforeListing < 1000) {
        EXPECT_FALSE(heldLater);
    }
    // The memo ages by the tick count: a second on by that count, not only by the time slept.
    ASSERT_TRUE(WaitForTickCountPast(afterListing, 1000));
    EXPECT_TRUE(Holds(memo, folder + L"Later.txt")) << "a second on, the folder is listed again";

    memo.Run(false);
    EXPECT_FALSE(Holds(memo, folder + L"First.txt"));
    memo.Run(true);
    EXPECT_FALSE(Holds(memo, folder + L"First.txt")) << "a new run lists again at its second path";
    EXPECT_TRUE(Holds(memo, folder + L"First.txt"));
}

TEST(FolderNames, OnlyTheFirstEntriesOfALargeFolderAreHeld)
{
    const std::wstring folder = FreshFolder(kWorkDrive);
    const size_t files = FolderNamesMemo::LISTED_NAMES_LIMIT + 40;
    for (size_t i = 0; i < files; ++i)
        WriteFileBytes(folder + L"f" + std::to_wstring(i) + L".txt", "x");
    FolderNamesMemo memo;
    memo.Run(true);
    size_t held = 0;
    for (size_t i = 0; i < files; ++i)
        held += Holds(memo, folder + L"f" + std::to_wstring(i) + L".txt") ? 1 : 0;
    // The first path only starts the folder's row; each of the others is held when listed.
    EXPECT_GE(held, FolderNamesMemo::LISTED_NAMES_LIMIT - 1);
    EXPECT_LE(held, FolderNamesMemo::LISTED_NAMES_LIMIT);
}

}  // namespace
