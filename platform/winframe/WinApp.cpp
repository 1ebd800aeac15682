#include "WinApp.h"

#include <commctrl.h>

#include "CmdUI.h"
#include "CommonDialogs.h"
#include "DocTemplate.h"
#include "FrameWnd.h"
#include "FrameworkIds.h"
#include "HelpEngine.h"
#include "Wnd.h"

namespace {

CWinApp* g_app = nullptr;

std::string ProgramFileBaseName()
{
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length < MAX_PATH ? length : 0);
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Messages after which the idle work runs again: not the ones that come by themselves while
// nothing happens (paints, the caret's timer, a mouse that did not move).
bool EndsIdle(const MSG& msg, POINT& lastMouse)
{
    if (msg.message == WM_PAINT || msg.message == 0x0118)
        return false;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        if (msg.pt.x == lastMouse.x && msg.pt.y == lastMouse.y)
            return false;
        lastMouse = msg.pt;
    }
    return true;
}

}  // namespace

CWinApp* AfxGetApp()
{
    return g_app;
}

CWinApp::CWinApp(const char* appName)
{
    g_app = this;
    m_hInstance = ::GetModuleHandleA(nullptr);
    m_strAppName = appName ? appName : ProgramFileBaseName();
}

CWinApp::~CWinApp()
{
    for (CDocTemplate* docTemplate : m_templates)
        delete docTemplate;
    if (m_hDevMode)
        ::GlobalFree(m_hDevMode);
    if (m_hDevNames)
        ::GlobalFree(m_hDevNames);
    if (g_app == this)
        g_app = nullptr;
}

int CWinApp::Run()
{
    LONG idleCount = 0;
    bool idle = true;
    POINT lastMouse = {-1, -1};
    MSG peek;
    for (;;) {
        while (idle && !::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (EndsIdle(m_msgCur, lastMouse)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinApp::PumpMessage()
{
    const BOOL got = ::GetMessageA(&m_msgCur, nullptr, 0, 0);
    if (got == 0 || got == -1) {
        m_quitCode = got == 0 ? static_cast<int>(m_msgCur.wParam) : -1;
        return FALSE;
    }
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageA(&m_msgCur);
    }
    return TRUE;
}

BOOL CWinApp::OnIdle(LONG count)
{
    if (count == 0) {
        auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
        if (frame && frame->m_hWnd && ::IsWindowVisible(frame->m_hWnd))
            frame->OnIdleUpdateCmdUI();
    }
    return FALSE;
}

int CWinApp::ExitInstance()
{
    return m_quitCode;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg)
{
    if (!msg->hwnd)
        return FALSE;
    // The message's window and its parents up to the top-level window, each of ours in turn.
    HWND top = msg->hwnd;
    for (HWND hWnd = msg->hwnd; hWnd; ) {
        top = hWnd;
        CWnd* wnd = CWnd::FromHandle(hWnd);
        if (wnd && wnd->PreTranslateMessage(msg))
            return TRUE;
        hWnd = (::GetWindowLongPtrA(hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hWnd) : nullptr;
    }
    // A modeless window of its own still gets the main window's keys while that is shown.
    CWnd* main = m_pMainWnd;
    if (main && main->m_hWnd && main->m_hWnd != top && ::IsWindowVisible(main->m_hWnd) &&
        ::IsWindowEnabled(main->m_hWnd))
        return main->PreTranslateMessage(msg);
    return FALSE;
}

BOOL CWinApp::OnCommand(WPARAM wParam, LPARAM)
{
    return OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    switch (id) {
    case CMD_FILE_NEW:
    case CMD_FILE_PRINT_SETUP:
    case CMD_APP_EXIT:
    case CMD_HELP:
        break;
    default:
        return FALSE;
    }
    if (code == CN_UPDATE_COMMAND_UI) {
        if (cmdUI)
            cmdUI->Enable(id != CMD_FILE_NEW || GetDocTemplate() != nullptr);
        return TRUE;
    }
    if (code != CN_COMMAND)
        return FALSE;
    switch (id) {
    case CMD_FILE_NEW:
        OnFileNew();
        break;
    case CMD_FILE_PRINT_SETUP:
        OnFilePrintSetup();
        break;
    case CMD_APP_EXIT:
        if (m_pMainWnd && m_pMainWnd->m_hWnd)
            ::SendMessageA(m_pMainWnd->m_hWnd, WM_CLOSE, 0, 0);
        break;
    case CMD_HELP:
        OpenHelpContents(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr);
        break;
    default:
        break;
    }
    return TRUE;
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* docTemplate = GetDocTemplate())
        docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog dialog(TRUE);
    dialog.DoModal();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    if (docTemplate)
        m_templates.push_back(docTemplate);
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (CDocTemplate* docTemplate : m_templates)
        docTemplate->CloseAllDocuments(endSession);
}

void InitCommonControlClasses()
{
    static bool registered = false;
    if (registered)
        return;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    registered = ::InitCommonControlsEx(&controls) != FALSE;
}

// The program's entry: the application object defined by the program runs it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = instance;
    app->m_lpCmdLine = commandLine;
    app->m_nCmdShow = showCommand;
    if (app->m_commonControlsAtStart)
        InitCommonControlClasses();
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
