// "Tessarom parameters": the setup wizard changed the configuration file and tells the running
// program, which reads it again, passes the driver's settings on and asks the engine to apply the
// storage's parameters, asking the user first where the change touches the stored files.
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <thread>
#include <cstring>
#include <atomic>
#include <string>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "DatabaseHeader.h"
#include "EngineTypes.h"
#include "FakePelandra.h"
#include "MainFrame.h"
#include "ProgramMessages.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "TestSupport.h"
#include "UIState.h"
#include "FrameRig.h"
#include "tracker/ChangeTracker.h"
#include "winframe/WinFrame.h"

using namespace framerig;
using namespace testsupport;

namespace {

// A database as the setup wizard creates it: the header alone.
std::string DatabaseHeaderOnly()
{
    std::string bytes(DATABASE_HEADER_SIZE, '\0');
    memcpy(bytes.data(), DATABASE_HEADER_TEXT, 64);
    return bytes;
}

// The first words of a question, enough to know its box.
std::string Opening(UINT id)
{
    return LoadText(id).substr(0, 40);
}

class FrameParametersTest : public FrameTest {
protected:
    // Starts the program with the given compression.
    void Start(int compression)
    {
        WriteConfig({{"W:\\*"}, "Compression=" + std::to_string(compression) + "\n"});
        StartProgram();
        log.reset();
        log = std::make_unique<PostedMessageLog>(frame->m_hWnd);
    }
    // An answerer of the box that says the change could not start: it must stay unasked.
    void ArmRefusal()
    {
        refusal = std::make_unique<DialogAnswerer>(TextContains(Opening(IDS_ERR_START_CHANGE_PARAMETERS)), IDOK);
    }
    // The engine ran the change: it works with the new level (and at the new place), and no
    // refusal came.
    bool ParameterChangeApplied(int compression, const std::wstring& place = L"")
    {
        const std::string folder = place.empty() ? std::string() : Narrow(place);
        const bool applied = PumpUntil(
            [&] {
                CBackupEngine* engine = TheEngine();
                if (!engine || engine->Settings.Compression != compression ||
                    engine->Requests.RunningCode() != OP_NONE || engine->RequestWaiting())
                    return false;
                return folder.empty() || (engine->StorageFolder && _stricmp(engine->StorageFolder, folder.c_str()) == 0);
            },
            30000);
        PumpPending();
        return applied && !(refusal && refusal->Answered());
    }
    // Any box or dialog but the refusal of the parameter change.
    static bool NotTheRefusal(const FoundWindow& window)
    {
        return window.text.find(Opening(IDS_ERR_START_CHANGE_PARAMETERS)) == std::string::npos;
    }
    // Makes the frame busy as while an engine operation runs.
    void BeginOperation() { frame->SendMessage(WM_ENGINE_OP_STARTED, OP_BACKUP_ALL, 100); }

    std::unique_ptr<PostedMessageLog> log;
    std::unique_ptr<DialogAnswerer> refusal;
};

TEST_F(FrameParametersTest, ReadAgainWithDriverSettingsAndRequest)
{
    Start(6);
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    ASSERT_NE(tracker, nullptr);
    WriteGeneral("MaxVersions", "7");
    WriteGeneral("BackupOnlyIfDateChange", "0");
    WriteGeneral("PreventOpenFileBackup", "1");
    DialogAnswerer none(NotTheRefusal, IDNO);
    ArmRefusal();
    BroadcastParameters();
    EXPECT_EQ(TheBackupSettings().MaxVersions, 7);
    EXPECT_FALSE(tracker->BackupOnlyIfDateChange());
    EXPECT_TRUE(tracker->PreventOpenFileBackup());
    // The request is made even when nothing that needs a question changed.
    EXPECT_TRUE(ParameterChangeApplied(6));
    EXPECT_TRUE(PumpUntil([&] { return TheEngine()->Settings.MaxVersions == 7; }, 30000));
    EXPECT_FALSE(none.Answered()) << none.Log();
}

TEST_F(FrameParametersTest, QuestionsDecideRecompressAndMove)
{
    const struct {
        int from, to;
        bool newLocation;
        int recompressAnswer;  // 0: no question expected
        int moveAnswer;
        int recompress, move;
    } cases[] = {
        {6, 9, false, IDNO, 0, 0, 0},
        {6, 9, false, IDYES, 0, 1, 0},
        {0, 9, false, 0, 0, 1, 0},   // to or from level 0 always changes the form, unasked
        {9, 0, false, 0, 0, 1, 0},
        {6, 6, true, 0, IDYES, 0, 1},
        {6, 6, true, 0, IDNO, 0, 0},  // No opens the storage at the new place
        {0, 6, true, 0, IDYES, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + (c.newLocation ? ", new place" : ""));
        Start(c.from);
        WriteGeneral("Compression", std::to_string(c.to));
        std::wstring other;
        if (c.newLocation) {
            other = FreshFolder(kStorageDrive, L"OtherStore");
            // The setup wizard prepared the new place: a database with its header only.
            if (c.moveAnswer == IDNO)
                WriteFileBytes(other + L"Database.dat", DatabaseHeaderOnly());
            WriteGeneral("BackupLocation", Narrow(other.substr(0, other.size() - 1)));
        }
        // Busy: the change waits, so its flags can be read before the engine gets them.
        BeginOperation();
        DialogAnswerer recompress(TextContains(Opening(IDS_ASK_RECOMPRESS)), c.recompressAnswer ? c.recompressAnswer : IDNO);
        DialogAnswerer move(TextContains(Opening(IDS_ASK_MOVE_STORAGE)), c.moveAnswer ? c.moveAnswer : IDNO);
        BroadcastParameters();
        EXPECT_EQ(recompress.Answered(), c.recompressAnswer != 0) << recompress.Log();
        EXPECT_EQ(move.Answered(), c.moveAnswer != 0) << move.Log();
        EXPECT_TRUE(DeferredWork.parameterChange);
        EXPECT_EQ(DeferredWork.recompress, c.recompress);
        EXPECT_EQ(DeferredWork.move, c.move);
        EXPECT_FALSE(log->Contains(WM_ENGINE_OP_STARTED, OP_CHANGE_PARAMETERS));
        // The change is requested when the running operation has finished.
        ArmRefusal();
        frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL, 100);
        EXPECT_FALSE(DeferredWork.parameterChange);
        EXPECT_TRUE(ParameterChangeApplied(c.to, other));
        refusal.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(FrameParametersTest, SecondBroadcastWhileDeferredKeepsTheFirstAnswers)
{
    Start(0);
    BeginOperation();
    WriteGeneral("Compression", "6");
    const std::wstring other = FreshFolder(kStorageDrive, L"OtherStore");
    WriteGeneral("BackupLocation", Narrow(other.substr(0, other.size() - 1)));
    {
        DialogAnswerer move(TextContains(Opening(IDS_ASK_MOVE_STORAGE)), IDYES);
        BroadcastParameters();
        EXPECT_TRUE(move.Answered()) << move.Log();
    }
    // A second broadcast with nothing new must not take back the move or the change of form.
    BroadcastParameters();
    EXPECT_TRUE(DeferredWork.parameterChange);
    EXPECT_EQ(DeferredWork.move, 1);
    EXPECT_EQ(DeferredWork.recompress, 1);
    ArmRefusal();
    frame->SendMessage(WM_ENGINE_OP_FINISHED, OP_BACKUP_ALL, 100);
    EXPECT_TRUE(ParameterChangeApplied(6, other));
    EXPECT_EQ(DeferredWork.move, 0);
}

TEST_F(FrameParametersTest, LoggingReturnsToActiveWithoutQuestionsAndChangesLater)
{
    Start(0);
    ASSERT_TRUE(CommandUntil(ID_STATE_LOGGING_ONLY, [&] { return EngineState() == ENGINE_LOGGING; }));
    WriteGeneral("Compression", "9");
    ArmRefusal();
    {
        DialogAnswerer none(NotTheRefusal, IDNO);
        BroadcastParameters();
        EXPECT_FALSE(none.Answered()) << none.Log();
    }
    // The stored files must still take the new form once the storage is open again.
    EXPECT_TRUE(DeferredWork.parameterChange);
    EXPECT_EQ(DeferredWork.recompress, 1);
    EXPECT_EQ(DeferredWork.move, 0);
    ASSERT_TRUE(PumpUntil([&] { return EngineState() == ENGINE_ACTIVE; }));
    EXPECT_TRUE(ParameterChangeApplied(9));
}

TEST_F(FrameParametersTest, FailedRereadChangesNothing)
{
    Start(6);
    tracker::ChangeTracker* tracker = tracker::ChangeTracker::Process();
    ASSERT_NE(tracker, nullptr);
    const bool onlyIfDateChange = tracker->BackupOnlyIfDateChange();
    // No usable location, and no setup wizard in the program folder to repair it.
    WriteGeneral("BackupLocation", "nowhere");
    WriteGeneral("BackupOnlyIfDateChange", onlyIfDateChange ? "0" : "1");
    DialogAnswerer error(TextContains(Opening(IDS_ERR_SETUP_WIZARD)), IDOK);
    BroadcastParameters();
    EXPECT_TRUE(error.Answered()) << error.Log();
    EXPECT_EQ(tracker->BackupOnlyIfDateChange(), onlyIfDateChange);
    EXPECT_FALSE(DeferredWork.parameterChange);
    PumpPending();
    EXPECT_FALSE(log->Contains(WM_ENGINE_OP_STARTED, OP_CHANGE_PARAMETERS));
}

// Presses OK on every box of this process that shows a text, and counts them, until it ends.
class BoxPresser {
public:
    explicit BoxPresser(std::string part) : m_part(std::move(part)), m_thread([this] { Run(); }) {}
    ~BoxPresser()
    {
        m_stop = true;
        m_thread.join();
    }
    int Count() const { return m_count.load(); }

private:
    struct Search {
        const std::string* part;
        HWND found;
    };
    static BOOL CALLBACK Child(HWND child, LPARAM lParam)
    {
        auto* search = reinterpret_cast<Search*>(lParam);
        char text[1024] = {};
        GetWindowTextA(child, text, sizeof text);
        if (std::string(text).find(*search->part) != std::string::npos)
            return FALSE;
        return TRUE;
    }
    static BOOL CALLBACK Top(HWND window, LPARAM lParam)
    {
        auto* search = reinterpret_cast<Search*>(lParam);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        if (process != GetCurrentProcessId() || strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
            return TRUE;
        Search inner{search->part, nullptr};
        if (!EnumChildWindows(window, Child, reinterpret_cast<LPARAM>(&inner))) {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }
    void Run()
    {
        while (!m_stop) {
            Search search{&m_part, nullptr};
            EnumWindows(Top, reinterpret_cast<LPARAM>(&search));
            if (search.found) {
                ++m_count;
                PostMessageA(search.found, WM_COMMAND, IDOK, 0);
                for (int i = 0; i < 500 && IsWindow(search.found); ++i)
                    Sleep(10);
            }
            Sleep(20);
        }
    }

    std::string m_part;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::thread m_thread;
};

TEST_F(FrameParametersTest, ARepairDuringTheBroadcastKeepsTheFrameAnsweringAndALaterBroadcastWaits)
{
    Start(6);
    // The re-read finds no usable location: the setup wizard repairs it, but another copy of it
    // is open, so each repair start ends at once until that copy writes the location.
    FakePelandraFolder fake{programFolder, ToAnsi(programFolder)};
    InstallProgram(FixturePath(L"fake_pelandra.exe"), programFolder, L"Pelandra.exe");
    std::string location = Narrow(storageFolder);
    location.pop_back();
    fake.Control("[Run1]\nHoldUntilRuns=4\nLingerMs=1000\nWrite1=General|BackupLocation|" + location +
                 "\n[Default]\nExitCode=0\n");
    PROCESS_INFORMATION open = fake.StartOpenCopy();
    TheBackupSettings().SetRepairRetryLimits(50, 1500);
    WriteGeneral("BackupLocation", "nowhere");

    // After each repair start another thread asks the frame (as a probe of the installer
    // does) and measures the answer; after the first it also sends a second broadcast.
    BoxPresser refusals(Opening(IDS_ERR_START_CHANGE_PARAMETERS));
    const HWND frameWindow = frame->m_hWnd;
    FakeStartWatcher watcher(fake, [&](size_t starts) {
        DWORD_PTR reply = 0;
        const bool answered = SendMessageTimeoutA(frameWindow, WM_INSTANCE_CHECK, 0, INSTALLER_PROBE_MARKER,
                                                  SMTO_NORMAL, 10000, &reply) &&
                              reply == static_cast<DWORD_PTR>(INSTANCE_CHECK_REPLY);
        if (starts == 2)
            SendMessageTimeoutA(frameWindow, WM_CONFIG_CHANGED, 0, 0, SMTO_NORMAL, 10000, &reply);
        return answered;
    });
    const LONG changesBefore = TheEngine()->ParameterChangesRun;
    BroadcastParameters();
    const std::vector<DWORD> answerMs = watcher.Stop();

    // The request adds the backslash to the location it stages.
    std::string read = TheBackupSettings().BackupLocation;
    if (!read.empty() && read.back() == '\\')
        read.pop_back();
    EXPECT_EQ(read, location);
    ASSERT_GE(answerMs.size(), 2u);
    for (size_t i = 0; i < answerMs.size(); ++i)
        EXPECT_LT(answerMs[i], 1000u) << "answer " << i << " of " << answerMs.size();
    // Both broadcasts were handled, one after the other: each ends with the parameter change's
    // request, which the engine runs.
    PumpUntil([&] { return TheEngine()->ParameterChangesRun - changesBefore >= 2; }, 10000);
    EXPECT_EQ(TheEngine()->ParameterChangesRun - changesBefore, 2);
    EXPECT_EQ(refusals.Count(), 0);
    EXPECT_EQ(WaitForSingleObject(open.hProcess, 20000), WAIT_OBJECT_0);
    CloseHandle(open.hProcess);
    CloseHandle(open.hThread);
}

}  // namespace
