// The main frame in a test process: the frame made as the program makes it (resource 128, the
// report template and the two hidden store views), a real engine started with the frame as its
// notification window on the test drives, and helpers that answer the frame's boxes and dialogs
// from another thread while the test's thread pumps messages.
//
// The program's application object holds the engine, the template and the store views here too;
// FrameRigHost.cpp brings them up without the start-up (the test process starts its engine itself).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameRigPump.h"
#include "RecordImage.h"
#include "StrayDialogs.h"

class CMainFrame;
class CWnd;
class CActiveView;
class CBackupEngine;

namespace framerig {

// A command's enabled and checked state as the frame's command-update routing gives it.
struct CommandState {
    bool enabled;
    int check;
};
CommandState UpdateCommand(CWnd* frame, UINT id);


// Creates the frame and the store views with the application's own start-up step; the engine is
// set before. Destroyed by DestroyHostFrame.
CMainFrame* CreateHostFrame();
void DestroyHostFrame();
// Hands the application the process's engine (what the frame and the views call TheEngine(),
// and what ShutdownEngine() stops), its driver client announced by the caller.
void SetHostEngine(CBackupEngine* engine);

// A top-level dialog or message box of this process, looked for by a watcher thread.
struct FoundWindow {
    HWND window = nullptr;
    std::string caption;
    std::string text;  // a message box's text, or the texts of the dialog's static controls
};

// Watches for a dialog or box of this process that matches and answers it by pressing one of
// its buttons (BM_CLICK). Each answerer answers one window, then stops.
class DialogAnswerer {
public:
    // match: which window (caption and text are filled in); button: the control id to press.
    DialogAnswerer(std::function<bool(const FoundWindow&)> match, int button);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    bool Answered() const { return m_answered.load(); }
    // The window it answered.
    FoundWindow Seen() const;
    // Windows that were up while it looked, for failure messages.
    std::string Log() const;

private:
    void Run();

    std::function<bool(const FoundWindow&)> m_match;
    int m_button;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    mutable std::mutex m_mutex;
    FoundWindow m_seen;
    std::string m_log;
    std::thread m_thread;
};

// A matcher for a message box or dialog whose text contains a part of a string-table text.
std::function<bool(const FoundWindow&)> TextContains(const std::string& part);
std::function<bool(const FoundWindow&)> CaptionIs(const std::string& caption);

// Every message posted to the frame's window while it lives (read by the frame's thread).
struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
class PostedMessageLog {
public:
    explicit PostedMessageLog(HWND window);
    ~PostedMessageLog();
    std::vector<PostedMessage> Messages() const;
    bool Contains(UINT message, WPARAM wParam) const;
    void Clear();

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    HWND m_window;
};

// A record image as the engine hands it out (fixed part, path and its zero), for item messages
// of made-up records.
struct FakeRecord {
    explicit FakeRecord(const std::wstring& path, uint16_t flags = 0);
    BackupRecord* get() { return reinterpret_cast<BackupRecord*>(bytes.data()); }
    std::vector<BYTE> bytes;
};

struct FrameIni {
    std::vector<std::string> include{"W:\\*"};
    std::string general;  // further [General] lines, each ending with "\n"
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "Tessarom.ini" in the program folder (BackupLocation = storage folder) and reads it
    // into the program's configuration record.
    void WriteConfig(const FrameIni& ini);
    // Rewrites one [General] key of the configuration file (as the setup wizard would).
    void WriteGeneral(const char* key, const std::string& value);
    // Broadcast of "Tessarom parameters", as the setup wizard ends: sent to the frame.
    void BroadcastParameters();
    // Frame, engine, tray state and the first database read, as the start-up does.
    void StartProgram();
    // A frame on the default configuration around an engine that is never started: requests
    // wait in its slot, where the test takes them. `active` sets the engine's state as a
    // running engine's.
    void CreateFrameOnIdleEngine(bool active);
    // The program on a configuration that backs every change up at once and as it is (no
    // compression).
    void StartBackingUpAtOnce();
    // Writes a file of originals and waits until it is stored; its path.
    std::wstring Store(const std::wstring& name, const std::string& content);
    // Gives the frame a command once it is idle (an automatic backup batch makes it busy for a
    // moment) and waits for the command's effect; false on time-out.
    bool CommandUntil(UINT id, const std::function<bool()>& done, DWORD timeoutMs = 30000);
    // The engine's state once the frame has handled every message.
    int EngineState();
    // Waits until the engine has a stored copy of a file in its database (activity entry backed
    // up).
    bool WaitForBackedUp(const std::wstring& path, DWORD timeoutMs = 30000);
    // The record of a path in the Current activity list view (window or store view), or none.
    const BackupRecord* ActivityRow(const std::wstring& path);

    std::wstring base;           // ends with "\"
    std::wstring programFolder;  // ends with "\"
    std::wstring storageFolder;  // ends with "\"
    std::wstring workFolder;     // ends with "\"
    CMainFrame* frame = nullptr;
    CBackupEngine* engine = nullptr;
    // Ends a box or dialog that no answerer took (the test fails instead of hanging in it).
    std::unique_ptr<testsupport::StrayDialogCloser> strayDialogs;
};

// A record as the engine keeps it in its lists, owned by the test at a fixed address, with no
// size and no backup time.
inline std::unique_ptr<Record> MakeListRecord(const std::wstring& path, uint16_t flags, uint32_t versions)
{
    return std::make_unique<Record>(MakeRecord(path, flags, versions, 0, 0));
}

}  // namespace framerig
