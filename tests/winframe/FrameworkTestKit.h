// Shared pieces of the window framework's tests: objects that claim chosen commands and log
// what reaches them, the frames, documents and views made from them, and a message pump.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winframe/WinFrame.h"

// Every command that reached a handler, as "name:id", in order.
std::vector<std::string>& CommandLog();

// The commands one object claims: carried out (and logged), or updated by a rule.
struct CommandClaims {
    std::string name;
    std::set<UINT> commands;
    std::map<UINT, std::function<void(CCmdUI*)>> updates;

    BOOL Handle(UINT id, int code, CCmdUI* cmdUI);
    void Clear()
    {
        commands.clear();
        updates.clear();
    }
};

template <class Base>
class Routed : public Base {
public:
    using Base::Base;
    CommandClaims claims;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override
    {
        return claims.Handle(id, code, cmdUI) || Base::OnCmdMsg(id, code, cmdUI);
    }
};

// The test program's application object.
Routed<CWinApp>& TestApp();

// Dispatches every message waiting for this thread (a quit message is dropped).
void PumpMessages();

// A status bar that notes what its owner-drawn panes were asked to draw.
class RecordingStatusBar : public CStatusBar {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    std::vector<UINT> drawnPanes;
    std::vector<std::string> drawnTexts;
};

// A main frame with an optional toolbar (resource IDR_TEST_FRAME) and status bar (the message
// pane and the three test panes).
class TestMainFrame : public Routed<CMDIFrameWnd> {
public:
    explicit TestMainFrame(bool withBars = false) : m_withBars(withBars) { claims.name = "frame"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CToolBar toolBar;
    RecordingStatusBar statusBar;
    BOOL barsMade = FALSE;

private:
    bool m_withBars;
};

class TestChildFrame : public Routed<CMDIChildWnd> {
public:
    TestChildFrame() { claims.name = "child"; }
};

class TestDocument : public Routed<CDocument> {
public:
    TestDocument() { claims.name = "doc"; ++Alive(); }
    ~TestDocument() override { --Alive(); }
    BOOL OnNewDocument() override { return NewDocumentResult(); }
    BOOL CanCloseFrame(CFrameWnd* frame) override { return allowClose && Routed<CDocument>::CanCloseFrame(frame); }
    static int& Alive();
    static BOOL& NewDocumentResult();
    BOOL allowClose = TRUE;
};

// A list view that notes the messages and notifications its object sees.
class TestView : public Routed<CListView> {
public:
    TestView() { claims.name = "view"; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

    std::vector<UINT> messages;        // WM_NCCREATE, WM_CREATE, WM_DESTROY as they came
    std::vector<UINT> notifications;   // codes of reflected WM_NOTIFY
    std::vector<UINT> drawnItems;      // itemID of each DrawItem
    int initialUpdates = 0;
    int updates = 0;
};

// A template of TestDocument, TestChildFrame and TestView on IDR_TEST_DOCUMENT.
CMultiDocTemplate* MakeTestTemplate();

// A visible top-level window of the framework's plain class, for controls to live in.
class TestHostWindow : public Routed<CWnd> {
public:
    TestHostWindow();
    ~TestHostWindow() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    std::vector<UINT> notifyCodes;   // WM_NOTIFY that reached the host's own OnNotify
};

// The application's main frame made fresh for each test, with the test template registered,
// and everything closed again afterwards.
class FrameTest : public ::testing::Test {
protected:
    virtual bool WithBars() const { return false; }
    void SetUp() override;
    void TearDown() override;
    // A new document through the application's template.
    TestDocument* OpenDocument();
    static TestView* ViewOf(CDocument* document);
    static TestChildFrame* FrameOf(CDocument* document);
    // Clears the claims of every object along the route.
    void ClearClaims();

    TestMainFrame* frame = nullptr;
    CMultiDocTemplate* docTemplate = nullptr;
};
