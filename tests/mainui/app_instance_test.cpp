// One main program at a time: a second start finds the running one through "Tessarom instance
// check" and makes it open its main window; the installer's probe only gets the answer; a
// command-line restore that finds a running program ends with 1 and opens nothing; the hidden
// window of a command-line restore answers the probe too. A command-line restore runs without
// the libraries of the windows it never shows; the opened main window has its lists and bars.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwctype>

#include "ProgramRig.h"

using namespace testsupport;
using namespace programrig;

namespace {

class SingleInstance : public AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        // No start wizard: opening the main window shows it at once.
        WriteConfig(Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        // A database with a file in it: an empty one would greet the first start with a dialog.
        kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        BackUp({kept});
    }

    // The first program, running, with its frame found.
    void StartFirst()
    {
        first = std::make_unique<RunningProgram>(tessarom, L"");
        ASSERT_TRUE(first->Started());
        frame = first->WaitForInstanceWindow();
        ASSERT_NE(frame, nullptr) << "the program's frame answers the probe";
        ASSERT_FALSE(IsWindowVisible(frame)) << "the frame starts hidden";
    }

    // Whether the frame becomes visible within the time (for "stays hidden", the time the
    // program has to show it wrongly).
    bool BecomesVisibleWithin(DWORD waitMs)
    {
        const DWORD started = GetTickCount();
        while (GetTickCount() - started < waitMs) {
            if (IsWindowVisible(frame))
                return true;
            Sleep(20);
        }
        return IsWindowVisible(frame) != FALSE;
    }

    void TearDown() override
    {
        if (first && first->Running()) {
            EXPECT_TRUE(first->Exit());
        }
        first.reset();
        AppTest::TearDown();
    }

    // Backs up enough files that a restore of them is still busy while a test looks at it,
    // and removes the originals.
    std::vector<std::wstring> BackUpManyAndRemoveThem()
    {
        std::vector<std::wstring> many;
        for (int i = 0; i < 400; ++i) {
            many.push_back(work + L"Many\\file" + std::to_wstring(i) + L".txt");
            WriteOriginal(many.back(), SampleContent(30000, static_cast<uint32_t>(i)));
        }
        BackUp(many);
        RemoveTree(work + L"Many");
        return many;
    }

    std::wstring kept;
    std::unique_ptr<RunningProgram> first;
    HWND frame = nullptr;
};

TEST_F(SingleInstance, ASecondStartOpensTheFirstOnesWindowAndEnds)
{
    StartFirst();
    const ProcessResult second = RunTessarom(L"", 30000);
    ASSERT_TRUE(second.finished) << "the second start ends by itself, without a box to answer";
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(BecomesVisibleWithin(30000)) << "the running program opened its main window";
    EXPECT_TRUE(first->Running());
}

TEST_F(SingleInstance, TheInstallersProbeGetsTheAnswerWithoutAWindow)
{
    StartFirst();
    EXPECT_EQ(ProbeWindow(frame, INSTALLER_PROBE_MARKER), INSTANCE_CHECK_REPLY);
    EXPECT_FALSE(BecomesVisibleWithin(2000)) << "the installer's probe opens nothing";
    // The same probe without the marker, as a second start sends it, does open the window.
    EXPECT_EQ(ProbeWindow(frame, 0), INSTANCE_CHECK_REPLY);
    EXPECT_TRUE(BecomesVisibleWithin(30000));
}

TEST_F(SingleInstance, ACommandLineRestoreDuringANormalRunEndsWithOne)
{
    StartFirst();
    DeleteFileW(kept.c_str());
    const ProcessResult restore = RunTessarom(L"/Restore", 30000);
    ASSERT_TRUE(restore.finished);
    EXPECT_EQ(restore.exitCode, 1u) << "nothing restored is no success";
    EXPECT_FALSE(FileExists(kept)) << "two engines never share the storage";
    EXPECT_FALSE(BecomesVisibleWithin(2000)) << "the running program keeps its window hidden";
}

TEST_F(SingleInstance, RestoreToWithoutRestoreIsANormalStart)
{
    DeleteFileW(kept.c_str());
    const std::wstring target = FreshFolder(kTargetDrive);
    first = std::make_unique<RunningProgram>(tessarom, L"\"/RestoreTo=" + target + L"\"");
    frame = first->WaitForInstanceWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(GetMenu(frame), nullptr) << "the main frame, not the hidden window of a restore";
    ASSERT_TRUE(first->Exit());
    EXPECT_EQ(first->ExitCode(), 0u);
    EXPECT_FALSE(FileExists(kept));
    EXPECT_TRUE(RemoveDirectoryW(target.c_str())) << "nothing was restored into the folder";
}

TEST_F(SingleInstance, TheHiddenWindowOfACommandLineRestoreAnswersTheProbe)
{
    const std::vector<std::wstring> many = BackUpManyAndRemoveThem();

    RunningProgram restore(tessarom, L"/Restore");
    ASSERT_TRUE(restore.Started());
    HWND hidden = restore.WaitForInstanceWindow();
    ASSERT_NE(hidden, nullptr) << "found while it restores";
    EXPECT_FALSE(IsWindowVisible(hidden));
    ASSERT_TRUE(restore.WaitForExit());
    EXPECT_EQ(restore.ExitCode(), 0u) << "the probe did not disturb the run";
    for (const std::wstring& path : many)
        EXPECT_TRUE(FileExists(path)) << Narrow(path);
}

}  // namespace

namespace {

// The file names (lower case) of the modules a process has loaded.
std::vector<std::wstring> LoadedModules(DWORD processId)
{
    std::vector<std::wstring> names;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return names;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module)) {
        std::wstring name = module.szModule;
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towlower(c));
        names.push_back(name);
    }
    CloseHandle(snapshot);
    return names;
}

bool Holds(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first visible descendant of a window with this class name, or none.
HWND VisibleChildOfClass(HWND parent, const char* className)
{
    struct Search {
        const char* className;
        HWND found;
    } search{className, nullptr};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[64] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, s->className) == 0 && IsWindowVisible(child)) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

TEST_F(SingleInstance, ACommandLineRestoreRunsWithoutTheWindowLibraries)
{
    const std::vector<std::wstring> many = BackUpManyAndRemoveThem();
    RunningProgram restore(tessarom, L"/Restore");
    ASSERT_TRUE(restore.Started());
    ASSERT_NE(restore.WaitForInstanceWindow(), nullptr) << "found while it restores";
    const std::vector<std::wstring> modules = LoadedModules(restore.ProcessId());
    ASSERT_TRUE(Holds(modules, L"user32.dll")) << "the snapshot lists the process's modules";
    for (const wchar_t* library : {L"comctl32.dll", L"comdlg32.dll", L"shell32.dll"})
        EXPECT_FALSE(Holds(modules, library)) << Narrow(library) << " is loaded only for windows";
    ASSERT_TRUE(restore.WaitForExit());
    EXPECT_EQ(restore.ExitCode(), 0u);
    for (const std::wstring& path : many)
        EXPECT_TRUE(FileExists(path)) << Narrow(path);
}

TEST_F(SingleInstance, TheOpenedWindowShowsItsListAndBars)
{
    StartFirst();
    ASSERT_EQ(ProbeWindow(frame, 0), INSTANCE_CHECK_REPLY);
    ASSERT_TRUE(BecomesVisibleWithin(30000));
    // The window opens at once, its report window shortly after.
    HWND list = nullptr;
    for (const DWORD started = GetTickCount(); !list && GetTickCount() - started < 30000; Sleep(50))
        list = VisibleChildOfClass(frame, WC_LISTVIEWA);
    ASSERT_NE(list, nullptr) << "the Current activity list is a list view";
    const HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 7) << "the seven report columns";
    EXPECT_NE(VisibleChildOfClass(frame, STATUSCLASSNAMEA), nullptr) << "the status bar";
    EXPECT_TRUE(Holds(LoadedModules(first->ProcessId()), L"comctl32.dll"));
}
