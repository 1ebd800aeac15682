// CWinApp: the program's one application object. The program defines one global object of a
// class derived from it; the framework's WinMain calls InitInstance (FALSE ends at once), then
// Run (the message loop, until the main window is destroyed), then ExitInstance, whose result is
// the process exit code. ExitInstance also runs when InitInstance fails.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ModalState.h"

class CCmdUI;
class CDocTemplate;
class CWnd;

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    HINSTANCE m_hInstance = nullptr;
    LPSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    // The main window: the loop ends (WM_QUIT) when it is destroyed.
    CWnd* m_pMainWnd = nullptr;
    // The program's name: the program file's name without extension unless given.
    std::string m_strAppName;
    // WinMain registers the common control classes before InitInstance. A program that may
    // run without any window of those classes clears this in its constructor and calls
    // InitCommonControlClasses itself before it makes one.
    bool m_commonControlsAtStart = true;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    // Idle work when the queue is empty: count 0 updates the main frame's toolbar, menu and
    // title. TRUE asks for another call.
    virtual BOOL OnIdle(LONG count);
    // The process exit code: the WM_QUIT code unless a program says otherwise.
    virtual int ExitInstance();
    // The chain before dispatch: the message's window and its parents, then the main window
    // (whose frame translates the MDI and accelerator keys).
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Gets and dispatches one message; FALSE at WM_QUIT.
    BOOL PumpMessage();

    // Application-level commands: CMD_FILE_NEW (OnFileNew), CMD_FILE_PRINT_SETUP
    // (OnFilePrintSetup), CMD_APP_EXIT and CMD_HELP.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI);
    // A new document of the first template (its OpenDocumentFile(nullptr)).
    void OnFileNew();
    // The printer setup dialog; the chosen printer is kept for the program's run.
    void OnFilePrintSetup();

    // Templates are owned by the application from here on.
    void AddDocTemplate(CDocTemplate* docTemplate);
    CDocTemplate* GetDocTemplate() const { return m_templates.empty() ? nullptr : m_templates.front(); }
    const std::vector<CDocTemplate*>& GetDocTemplates() const { return m_templates; }
    void CloseAllDocuments(BOOL endSession);

    // A modal dialog or message box of this program is up.
    BOOL IsModalDialogUp() const { return ModalDepth() > 0; }
    // Three-dimensional controls need nothing on current systems.
    BOOL Enable3dControlsStatic() { return TRUE; }

    // The printer chosen in the setup dialog (global memory handles, none before).
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;

protected:
    MSG m_msgCur = {};
    int m_quitCode = 0;
    std::vector<CDocTemplate*> m_templates;
};

// The application object, or nullptr (before it is constructed, after it is destroyed).
CWinApp* AfxGetApp();

// Three-dimensional controls need nothing on current systems.
inline BOOL Enable3dControlsStatic() { return TRUE; }

// Registers the window classes of the common controls the framework's windows use (list and
// tree views, bars, progress bars, property sheets). A second call does nothing more.
void InitCommonControlClasses();
