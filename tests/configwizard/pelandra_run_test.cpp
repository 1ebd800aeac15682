// Pelandra.exe as a process: its command lines, the CLI and CLE commands, the single instance,
// the end of the run with its broadcast, and the main dialog's About box and help. The test
// answers the program's message boxes and presses its buttons from outside, and reads the
// configuration file, the backup copy and the location's database directly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DatabaseHeader.h"
#include "TestSupport.h"
#include "ProgramRig.h"

using namespace testsupport;
using programrig::RunningProgram;

namespace {

constexpr wchar_t kWizardCaption[] = L"Tessarom - Setup Wizard";
constexpr int kNext = 1002, kCancel = 1001, kHelp = 1000, kBack = 1013;

// The visible dialog of the process with this caption that has the control id, or none.
HWND FindDialog(DWORD processId, const std::wstring& caption, int controlId)
{
    for (HWND w : programrig::ProcessWindows(processId))
        if (WindowClassOf(w) == L"#32770" && IsWindowVisible(w) && WindowTextOf(w) == caption && GetDlgItem(w, controlId))
            return w;
    return nullptr;
}

HWND WaitForDialog(const RunningProgram& p, const std::wstring& caption, int controlId, DWORD timeoutMs = 30000)
{
    for (DWORD waited = 0; waited < timeoutMs; waited += 50) {
        if (HWND w = FindDialog(p.ProcessId(), caption, controlId))
            return w;
        if (!p.Running())
            return nullptr;
        Sleep(50);
    }
    return nullptr;
}

HWND WaitForMainDialog(const RunningProgram& p)
{
    return WaitForDialog(p, kWizardCaption, kBack);
}

// A click on a dialog's or a message box's button.
void Press(HWND window, int id)
{
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Any message box of the process that is up now, as "caption|text".
std::vector<std::wstring> Boxes(DWORD processId)
{
    std::vector<std::wstring> out;
    for (HWND w : programrig::ProcessWindows(processId))
        if (WindowClassOf(w) == L"#32770" && IsWindowVisible(w) && !GetDlgItem(w, kBack))
            out.push_back(WindowTextOf(w));
    return out;
}

// The lines of an INI text, without their line ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The file's value of a key, read from its text ("<none>" when missing); the test process's own
// profile calls would keep a cached copy of a file that the program changes.
std::string IniValue(const std::wstring& path, const std::string& section, const std::string& key)
{
    bool inSection = false;
    for (const std::string& line : Lines(ReadFileBytes(path))) {
        if (!line.empty() && line[0] == '[') {
            inSection = _stricmp(line.c_str(), ("[" + section + "]").c_str()) == 0;
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && _stricmp(line.substr(0, eq).c_str(), key.c_str()) == 0)
            return line.substr(eq + 1);
    }
    return "<none>";
}

// The file with the key's line replaced by key=value (or removed when value is null).
void SetIniValue(const std::wstring& path, const std::string& section, const std::string& key, const char* value)
{
    std::string out;
    bool inSection = false, done = false;
    for (const std::string& line : Lines(ReadFileBytes(path))) {
        if (!line.empty() && line[0] == '[') {
            if (inSection && !done && value) {
                out += key + "=" + value + "\r\n";
                done = true;
            }
            inSection = _stricmp(line.c_str(), ("[" + section + "]").c_str()) == 0;
        } else if (inSection) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && _stricmp(line.substr(0, eq).c_str(), key.c_str()) == 0) {
                if (value)
                    out += key + "=" + value + "\r\n";
                done = true;
                continue;
            }
        }
        out += line + "\r\n";
    }
    WriteFileBytes(path, out);
}

// A top-level window on its own thread that counts the "Tessarom parameters" broadcasts.
class ParametersListener {
public:
    ParametersListener()
    {
        m_thread = std::thread([this] { Run(); });
        while (!m_ready)
            Sleep(1);
    }
    ~ParametersListener()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    int Count() const { return m_count; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<ParametersListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == self->m_message && wParam == 0 && lParam == 0) {
            ++self->m_count;
            return 0;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    void Run()
    {
        m_message = RegisterWindowMessageA("Tessarom parameters");
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ParametersListener";
        RegisterClassW(&wc);
        m_window = CreateWindowW(wc.lpszClassName, L"Listener", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_ready = true;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    }

    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<int> m_count{0};
    HWND m_window = nullptr;
    UINT m_message = 0;
};

class PelandraRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = FreshFolder(kWorkDrive);
        exe = InstallProgram(ProductPath(L"Pelandra.exe"), folder);
    }
    std::wstring Ini() const { return folder + L"TESSAROM.INI"; }
    std::wstring Copy() const { return folder + L"TSRMBACK.INI"; }
    std::string Value(const char* section, const char* key) const
    {
        return IniValue(Ini(), section, key);
    }
    // Runs the wizard once to its main dialog and cancels it, so the folder holds the fresh
    // defaults of a first run.
    void WriteFreshDefaults()
    {
        RunningProgram p(exe, L"/Change");
        HWND main = WaitForMainDialog(p);
        ASSERT_TRUE(main) << "no main dialog";
        Press(main, kCancel);
        ASSERT_TRUE(p.WaitForExit(30000));
        ASSERT_TRUE(FileExists(Ini()));
    }

    std::wstring folder;
    std::wstring exe;
};

// ---- command lines ----

struct CommandLineCase {
    const wchar_t* args;
    const wchar_t* boxCaption;  // a box shown first (null: none)
    std::wstring boxText;
    int answer;                 // the button pressed in it
    bool mainDialog;            // the main dialog follows (then cancelled)
};

std::string Describe(const CommandLineCase& c)
{
    return "command line \"" + Narrow(c.args).substr(0, 40) + "\"";
}

TEST_F(PelandraRun, CommandLinesShowWhatTheyShouldAndEndWithZero)
{
    const std::wstring overLong = L"/" + std::wstring(300, L'x');
    const std::wstring invalid = L"- is an invalid command. Can not continue.";
    const CommandLineCase cases[] = {
        {L"/Foo", kWizardCaption, L"/Foo" + invalid, IDOK, false},
        {L"", L"Tessarom - Warning",
         L"Setup Wizard is part of Tessarom and should only be run from the Tessarom system tray icon.", IDCANCEL,
         false},
        {overLong.c_str(), kWizardCaption, overLong + invalid, IDOK, false},
        {L"/CheckNewExtensions", nullptr, L"", 0, false},
        {L"/change extra words", nullptr, L"", 0, true},
        {L"   /Install", nullptr, L"", 0, true},
        {L"/wrongbackuplocation", kWizardCaption, L"Wrong backup location, please change it.", IDOK, true},
        {L"/WRONGEXTENSIONLIST", kWizardCaption, L"Wrong extension list, please change it.", IDOK, true},
        {L"/WrongTimeWindow", kWizardCaption, L"Wrong time window, please change it.", IDOK, true},
        {L"/wrongMaxVersions", kWizardCaption, L"Wrong max versions, please change it.", IDOK, true},
        {L"/WrongCompression", kWizardCaption, L"Wrong compression, please change it.", IDOK, true},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(Describe(c));
        DeleteFileW(Ini().c_str());
        const ULONGLONG start = GetTickCount64();
        RunningProgram p(exe, c.args);
        ASSERT_TRUE(p.Started());
        if (c.boxCaption) {
            HWND box = p.WaitForMessageBox(c.boxText, 30000);
            ASSERT_TRUE(box) << "the box did not appear";
            EXPECT_EQ(WindowTextOf(box), c.boxCaption);
            // A repair switch's notice comes before the main dialog can be used.
            EXPECT_FALSE(FindDialog(p.ProcessId(), kWizardCaption, kBack));
            Press(box, c.answer);
        }
        if (c.mainDialog) {
            HWND main = WaitForMainDialog(p);
            ASSERT_TRUE(main) << "no main dialog";
            EXPECT_TRUE(FileExists(Copy())) << "the backup copy exists while the wizard runs";
            EXPECT_TRUE(IsDlgButtonChecked(main, 1008));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, kBack)));
            Press(main, kCancel);
        }
        ASSERT_TRUE(p.WaitForExit(30000)) << "still running";
        EXPECT_EQ(p.ExitCode(), 0u);
        if (wcscmp(c.args, L"/CheckNewExtensions") == 0) {
            EXPECT_LT(GetTickCount64() - start, 10000u);
        }
        EXPECT_EQ(FileExists(Ini()), c.mainDialog) << "a configuration is written only by a wizard run";
        EXPECT_FALSE(FileExists(Copy()));
    }
}

// ---- CLI and CLE ----

struct PathCase {
    std::wstring args;
    const char* section;
    std::string added;  // the entry appended, empty: the list stays as it was
};

TEST_F(PelandraRun, CliAndCleAddFullPathPatternsOnceWithoutAWindow)
{
    const std::wstring work = folder + L"Work";
    CreateDirectoryW(work.c_str(), nullptr);
    const std::string w = Narrow(work);
    ParametersListener listener;
    const PathCase cases[] = {
        // The first one finds no configuration: the fresh defaults are written first.
        {L"CLI " + work, "BackupExtensions", w + "\\*.*"},
        {L"CLI " + work + L"\\", "BackupExtensions", ""},  // the same folder
        {L"CLI T:\\", "BackupExtensions", "T:\\*.*"},
        {L"CLI Work\\Sub", "BackupExtensions", ""},  // missing
        {L"CLI " + Widen(w) + L"\\Sub", "BackupExtensions", ""},
        {L"cli " + folder.substr(0, folder.size() - 1), "BackupExtensions", Narrow(folder) + "*.*"},
        {L"CLI " + folder.substr(0, folder.size() - 1), "BackupExtensions", ""},
        {L"CLI Work", "BackupExtensions", ""},  // relative: the same folder as a full path
        {L"CLE " + work, "ExcludeExtensions", w + "\\*.*"},
        {L"CLE " + work + L"\n[General]", "ExcludeExtensions", ""},
    };
    ASSERT_FALSE(FileExists(Ini()));
    for (const PathCase& c : cases) {
        SCOPED_TRACE(Narrow(c.args));
        const int before = FileExists(Ini()) ? std::stoi(Value(c.section, "NumberOfExtensions")) : -1;
        const std::string iniBefore = FileExists(Ini()) ? ReadFileBytes(Ini()) : "";
        const ProcessResult r = RunProgram(exe, c.args, 30000, folder);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0u);
        ASSERT_TRUE(FileExists(Ini()));
        EXPECT_FALSE(FileExists(Copy()));
        const int after = std::stoi(Value(c.section, "NumberOfExtensions"));
        if (c.added.empty()) {
            if (before >= 0) {
                EXPECT_EQ(ReadFileBytes(Ini()), iniBefore) << "nothing changed";
            }
            continue;
        }
        if (before >= 0) {
            EXPECT_EQ(after, before + 1);
        }
        EXPECT_EQ(Value(c.section, ("Extension" + std::to_string(after)).c_str()), c.added);
    }
    EXPECT_EQ(Value("General", "[General]"), "<none>");
    EXPECT_EQ(listener.Count(), 0) << "CLI and CLE broadcast nothing";

    // The first CLI wrote the fresh defaults and stamped the new location's database.
    const std::string location = Value("General", "BackupLocation");
    const std::string database = ReadFileBytes(Widen(location) + L"\\DATABASE.DAT");
    ASSERT_GE(database.size(), 1024u) << location;
    DatabaseHeader header;
    memcpy(&header, database.data(), sizeof header);
    EXPECT_NE(std::string(header.userId, strnlen(header.userId, sizeof header.userId)).size(), 0u)
        << "the location is claimed";
}

// ---- one wizard at a time ----

TEST_F(PelandraRun, WhileAWizardIsOpenEveryStartEndsAtOnceAndTouchesNothing)
{
    RunningProgram open(exe, L"/Change");
    HWND main = WaitForMainDialog(open);
    ASSERT_TRUE(main);
    const std::string ini = ReadFileBytes(Ini());
    const std::wstring work = folder + L"Work";
    CreateDirectoryW(work.c_str(), nullptr);
    for (const std::wstring& args : {L"CLI " + work, std::wstring(L"/WrongCompression"),
                                    std::wstring(L"/CheckNewExtensions"), std::wstring(L"")}) {
        SCOPED_TRACE(Narrow(args));
        SetForegroundWindow(GetDesktopWindow());
        const ULONGLONG start = GetTickCount64();
        const ProcessResult r = RunProgram(exe, args, 30000);
        ASSERT_TRUE(r.started) << "CreateProcess error " << r.startError;
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_LT(GetTickCount64() - start, 15000u);
        EXPECT_EQ(ReadFileBytes(Ini()), ini) << "the configuration is unchanged byte for byte";
        EXPECT_EQ(GetForegroundWindow(), main) << "the open wizard comes to the front";
        EXPECT_TRUE(Boxes(open.ProcessId()).empty());
    }
    Press(main, kCancel);
    ASSERT_TRUE(open.WaitForExit(30000));
    EXPECT_EQ(open.ExitCode(), 0u);
}

// ---- the end of the run ----

TEST_F(PelandraRun, FirstRunCancelledKeepsTheFreshDefaultsWithoutAQuestion)
{
    ParametersListener listener;
    RunningProgram p(exe, L"/Change");
    HWND main = WaitForMainDialog(p);
    ASSERT_TRUE(main);
    const std::string fresh = ReadFileBytes(Ini());
    Press(main, kCancel);
    ASSERT_TRUE(p.WaitForExit(30000));
    EXPECT_EQ(p.ExitCode(), 0u);
    EXPECT_EQ(ReadFileBytes(Ini()), fresh);
    EXPECT_FALSE(FileExists(Copy()));
    Sleep(500);
    EXPECT_EQ(listener.Count(), 0);
}

struct CancelCase {
    const wchar_t* args;
    bool confirmInstallCancel;  // "/InstallShieldCall": 116 answered Yes first
    int undoAnswer;             // the answer to 110
    bool restored;              // the file is its completed state again
    int broadcasts;
};

TEST_F(PelandraRun, CancelAfterAChangeAsksWhetherToUndoIt)
{
    WriteFreshDefaults();
    const CancelCase cases[] = {
        {L"/Change", false, IDYES, true, 1},
        {L"/Change", false, IDNO, false, 0},
        {L"/InstallShieldCall", true, IDYES, false, 1},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(Narrow(c.args) + (c.undoAnswer == IDYES ? " Yes" : " No"));
        // A key missing from the file: the start-up completes it, so the run has written the file.
        SetIniValue(Ini(), "General", "TimeWindow", nullptr);
        SetIniValue(Ini(), "General", "AbortInstallation", "0");
        ParametersListener listener;
        RunningProgram p(exe, c.args);
        HWND main = WaitForMainDialog(p);
        ASSERT_TRUE(main);
        const std::string completed = ReadFileBytes(Copy());
        ASSERT_NE(Value("General", "TimeWindow"), "<none>") << "completed";
        // A change the wizard's pages would have saved.
        SetIniValue(Ini(), "General", "MaxVersions", "7");
        Press(main, kCancel);
        if (c.confirmInstallCancel) {
            HWND confirm = p.WaitForMessageBox(L"Confirm cancellation of entire Tessarom installation.", 30000);
            ASSERT_TRUE(confirm);
            EXPECT_EQ(WindowTextOf(confirm), L"Tessarom - Warning");
            Press(confirm, IDYES);
        }
        HWND ask = p.WaitForMessageBox(L"Do you want to cancel all the changes made to Tessarom configuration?", 30000);
        ASSERT_TRUE(ask);
        EXPECT_EQ(WindowTextOf(ask), kWizardCaption);
        Press(ask, c.undoAnswer);
        ASSERT_TRUE(p.WaitForExit(30000));
        EXPECT_EQ(p.ExitCode(), 0u);
        EXPECT_FALSE(FileExists(Copy()));
        if (c.restored) {
            EXPECT_EQ(ReadFileBytes(Ini()), completed);
        } else {
            EXPECT_EQ(Value("General", "MaxVersions"), "7");
        }
        if (c.confirmInstallCancel) {
            EXPECT_EQ(Value("General", "AbortInstallation"), "1");
        }
        Sleep(500);
        EXPECT_EQ(listener.Count(), c.broadcasts);
    }
}

TEST_F(PelandraRun, InstallationCancelAnsweredNoKeepsTheWizardOpen)
{
    RunningProgram p(exe, L"/InstallShieldCall");
    HWND main = WaitForMainDialog(p);
    ASSERT_TRUE(main);
    const std::wstring question = L"Confirm cancellation of entire Tessarom installation.";
    PostMessageW(main, WM_COMMAND, IDCANCEL, 0);  // Escape
    HWND confirm = p.WaitForMessageBox(question, 30000);
    ASSERT_TRUE(confirm);
    Press(confirm, IDNO);
    Sleep(500);
    EXPECT_TRUE(p.Running());
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(Value("General", "AbortInstallation"), "0");
    Press(main, kCancel);
    confirm = p.WaitForMessageBox(question, 30000);
    ASSERT_TRUE(confirm);
    Press(confirm, IDYES);
    ASSERT_TRUE(p.WaitForExit(30000));
    EXPECT_EQ(Value("General", "AbortInstallation"), "1");
}

// ---- About and help ----

TEST_F(PelandraRun, SystemMenuOpensAboutAndHelpAsksForContextTen)
{
    const std::wstring log = folder + L"help.log";
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", log.c_str());
    RunningProgram p(exe, L"/Change");
    SetEnvironmentVariableW(L"TESSAROM_HELP_LOG", nullptr);
    HWND main = WaitForMainDialog(p);
    ASSERT_TRUE(main);
    for (WPARAM command : {WPARAM(16), WPARAM(0x1F)}) {
        PostMessageW(main, WM_SYSCOMMAND, command, 0);
        HWND about = WaitForDialog(p, L"About Tessarom Setup Wizard", IDOK);
        ASSERT_TRUE(about) << command;
        char hold[16] = {};
        if (GetEnvironmentVariableA("PELANDRA_TEST_HOLD_MS", hold, sizeof hold))
            for (DWORD waited = 0, limit = strtoul(hold, nullptr, 10); waited < limit; waited += 20) {  // a look at the box
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageW(&msg);
                Sleep(20);
            }
        Press(about, IDOK);
        for (int i = 0; i < 600 && IsWindow(about); ++i)
            Sleep(50);
        EXPECT_FALSE(IsWindow(about));
    }
    Press(main, kHelp);
    PostMessageW(main, WM_KEYDOWN, VK_F1, 0);
    // The wizard writes the log line when it takes the posted press; a busy machine gets there late.
    for (int i = 0; i < 600 && !(FileExists(log) && ReadFileBytes(log).find("\n") != std::string::npos); ++i)
        Sleep(50);
    ASSERT_TRUE(FileExists(log)) << "the help engine was not asked";
    EXPECT_EQ(ReadFileBytes(log).substr(0, 11), "context 10 ");
    Press(main, kNext);  // the setup paths come later: Next keeps the dialog
    Sleep(300);
    EXPECT_TRUE(IsWindowVisible(main));
    Press(main, kCancel);
    ASSERT_TRUE(p.WaitForExit(30000));
    EXPECT_EQ(p.ExitCode(), 0u);
}

// ---- the main program's repair and check runs with the real wizard ----

// A visible message box of any process with exactly this text, and its process.
HWND FindBoxAnywhere(const std::wstring& text, DWORD* processId)
{
    struct Search {
        const std::wstring* text;
        HWND found = nullptr;
    } search{&text};
    EnumWindows(
        [](HWND w, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            if (WindowClassOf(w) != L"#32770" || !IsWindowVisible(w))
                return TRUE;
            for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                if (WindowClassOf(c) == L"Static" && WindowTextOf(c) == *s->text) {
                    s->found = w;
                    return FALSE;
                }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found)
        GetWindowThreadProcessId(search.found, processId);
    return search.found;
}

class TessaromWithWizard : public programrig::AppTest {
public:
    void SetUp() override
    {
        AppTest::SetUp();
        const std::wstring kept = work + L"kept.txt";
        WriteOriginal(kept, "kept");
        WriteConfig(programrig::Options("BackupFrequency=60\nSplashScreenDelay=0\n", "ShowStartWizard=0\n"));
        BackUp({kept});  // not empty: an empty database greets the start with a dialog
    }
};

TEST_F(TessaromWithWizard, AnInvalidCompressionStartsTheWizardAndItsCancelEndsTheStart)
{
    WriteConfig(programrig::Options("BackupFrequency=60\nSplashScreenDelay=0\nCompression=12\n", "ShowStartWizard=0\n"));
    RunningProgram run(tessarom, L"");
    ASSERT_TRUE(run.Started());
    HWND notice = nullptr;
    DWORD wizard = 0;
    for (int i = 0; i < 600 && !notice; ++i, Sleep(50))
        notice = FindBoxAnywhere(L"Wrong compression, please change it.", &wizard);
    ASSERT_TRUE(notice) << "the repair run shows its notice";
    EXPECT_NE(wizard, run.ProcessId()) << "shown by the setup wizard";
    EXPECT_EQ(WindowTextOf(notice), kWizardCaption);
    Press(notice, IDOK);
    HWND main = nullptr;
    for (int i = 0; i < 600 && !main; ++i, Sleep(50))
        main = FindDialog(wizard, kWizardCaption, kBack);
    ASSERT_TRUE(main);
    Press(main, kCancel);
    // The start-up completed the keys the file lacked, so the run asks whether to undo that.
    HWND undo = nullptr;
    for (int i = 0; i < 600 && !undo; ++i, Sleep(50))
        undo = FindBoxAnywhere(L"Do you want to cancel all the changes made to Tessarom configuration?", &wizard);
    ASSERT_TRUE(undo);
    Press(undo, IDNO);
    HWND failed = run.WaitForMessageBox(
        L"Unable to start Setup Wizard. Check that Tessarom is correctly installed.\n\n"
        L"If this error persists reinstall Tessarom.",
        60000);
    ASSERT_TRUE(failed) << "the value is still invalid, so the start fails";
    programrig::PressOk(failed);
    ASSERT_TRUE(run.WaitForExit(60000)) << "the start ends after its message 5002";
    EXPECT_FALSE(FileExists(program + L"TSRMBACK.INI"));
}

TEST_F(TessaromWithWizard, WithAValidFileTheCheckRunEndsAtOnceAndTessaromStarts)
{
    const ULONGLONG start = GetTickCount64();
    RunningProgram run(tessarom, L"");
    ASSERT_TRUE(run.Started());
    ASSERT_NE(run.WaitForInstanceWindow(60000), nullptr);
    EXPECT_LT(GetTickCount64() - start, 30000u);
    EXPECT_TRUE(FileExists(program + L"Pelandra.exe"));
    EXPECT_FALSE(FileExists(program + L"TSRMBACK.INI")) << "the check run prepared nothing";
    ASSERT_TRUE(run.Exit());
}

}  // namespace
