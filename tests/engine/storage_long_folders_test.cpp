// Within a run of paths (OP_BACKUP_FILES) the long forms of the folders one path shares with the
// one before come from a memo instead of new searches: the results are those the searches give,
// for siblings, deeper and shallower paths, short and miscased reports and folders that appear
// during the run; a new run, or one second on, sees folders renamed meanwhile.
#include "EngineRigDatabase.h"

#include <cwctype>

#include "TickCount.h"

using namespace enginerig;
using namespace testsupport;

namespace {

class LongFolders : public UnstartedEngineTest {
protected:
    wchar_t Drive() const override { return kWorkDrive; }
    // The long form as the searches alone give it (buffer 0 keeps no memo).
    std::wstring Searched(const std::wstring& reported)
    {
        const WCHAR* result = engine->LongPathName(reported.c_str(), nullptr, EngineThread::DriverReport);
        return result ? result : L"(none)";
    }
    std::wstring InRun(const std::wstring& reported)
    {
        const WCHAR* result = engine->LongPathName(reported.c_str(), nullptr, EngineThread::Worker);
        return result ? result : L"(none)";
    }
};

std::wstring ShortPath(const std::wstring& path)
{
    wchar_t buffer[1024];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring LowerCase(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    return s;
}

TEST_F(LongFolders, ARunGivesWhatTheSearchesGive)
{
    const std::wstring top = storage + L"Alpha Folder";
    const std::wstring one = top + L"\\Beta\\One.txt";
    const std::wstring two = top + L"\\Beta\\Two.txt";
    const std::wstring three = top + L"\\Gamma Sub\\Three.txt";
    const std::wstring four = top + L"\\Beta\\Deeper Still\\Four.txt";
    for (const std::wstring& folder : {top, top + L"\\Beta", top + L"\\Gamma Sub", top + L"\\Beta\\Deeper Still"})
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const std::wstring& file : {one, two, three, four})
        WriteFileBytes(file, "x");
    const std::wstring shortTop = ShortPath(top);
    ASSERT_FALSE(shortTop.empty());

    engine->RememberLongFolders(EngineThread::Worker, true);
    struct Step {
        std::wstring reported;
        std::wstring expected;
        bool createLater = false;  // the folder "Later" is made after this step
    };
    const Step steps[] = {
        {LowerCase(one), one},
        {shortTop + L"\\BETA\\two.txt", two},
        {LowerCase(three), three},
        {top + L"\\beta\\deeper still\\four.txt", four},
        {LowerCase(one), one},
        {one, one},
        {LowerCase(shortTop) + L"\\beta\\two.txt", two},
        // A folder that is not there stays as reported, and is searched for again next time.
        {LowerCase(top) + L"\\later\\x.txt", top + L"\\later\\x.txt", true},
        {LowerCase(top) + L"\\later\\x.txt", top + L"\\LATER\\x.txt"},
        {LowerCase(top) + L"\\later\\beta\\y.txt", top + L"\\LATER\\beta\\y.txt"},
        {LowerCase(three), three},
        {L"w" + three.substr(1), three},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(InRun(step.reported), step.expected) << Narrow(step.reported);
        EXPECT_EQ(Searched(step.reported), step.expected) << Narrow(step.reported);
        if (step.createLater) {
            ASSERT_TRUE(CreateDirectoryW((top + L"\\LATER").c_str(), nullptr));
        }
    }
    engine->RememberLongFolders(EngineThread::Worker, false);
    EXPECT_EQ(InRun(LowerCase(four)), four);
}

// A folder's name changes in case only (in two steps: the system takes a rename to the same
// name in another case for one that changes nothing).
void ChangeCase(const std::wstring& from, const std::wstring& to)
{
    ASSERT_TRUE(MoveFileW(from.c_str(), (from + L".moving").c_str()));
    ASSERT_TRUE(MoveFileW((from + L".moving").c_str(), to.c_str()));
}

TEST_F(LongFolders, ANewRunOrASecondLaterSeesARenamedFolder)
{
    const std::wstring top = storage + L"Renamed";
    ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((top + L"\\Inner").c_str(), nullptr));
    WriteFileBytes(top + L"\\Inner\\file.txt", "x");
    const std::wstring reported = LowerCase(top) + L"\\inner\\file.txt";

    engine->RememberLongFolders(EngineThread::Worker, true);
    EXPECT_EQ(InRun(reported), top + L"\\Inner\\file.txt");
    ChangeCase(top + L"\\Inner", top + L"\\INNER");
    engine->RememberLongFolders(EngineThread::Worker, false);
    engine->RememberLongFolders(EngineThread::Worker, true);
    EXPECT_EQ(InRun(reported), top + L"\\INNER\\file.txt") << "a new run searches again";
    const DWORD searched = GetTickCount();  // no earlier than the memo's own reading

    ChangeCase(top + L"\\INNER", top + L"\\Inner");
    // The memo ages by the tick count: a second on by that count, not only by the time slept.
    ASSERT_TRUE(WaitForTickCountPast(searched, 1000));
    EXPECT_EQ(InRun(reported), top + L"\\Inner\\file.txt") << "a second on, the run searches again";
    engine->RememberLongFolders(EngineThread::Worker, false);
}

}  // namespace
