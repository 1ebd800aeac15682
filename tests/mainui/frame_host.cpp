// The process-wide values of the main program's user interface, held for a test process: what the
// application object's start-up makes in the real program (engine, report template, hidden store
// views, report titles and shared images). The frame, the views and the dialogs are the real ones.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "BackupEngine.h"
#include "ChildFrame.h"
#include "DriverDevice.h"
#include "EngineTypes.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "frame_fixture.h"

UINT WM_INSTANCE_CHECK = 0;
UINT WM_CONFIG_CHANGED = 0;

namespace {

// The framework needs an application object for command routing and the modal state.
class CFrameTestApp : public CWinApp {
public:
    CFrameTestApp() : CWinApp("Tessarom") {}
};
CFrameTestApp g_app;

std::string g_programFolder = ".\\";
CBackupEngine* g_engine = nullptr;
CMultiDocTemplate* g_reportTemplate = nullptr;
CActiveDoc* g_storeDocuments[2] = {};
CActiveView* g_storeViews[2] = {};
std::string g_titles[LIST_REPORT_COUNT];
const std::string g_noTitle;
HBITMAP g_typeHeader = nullptr;
HBITMAP g_compressedHeader = nullptr;
HIMAGELIST g_smallIcons = nullptr;

}  // namespace

const std::string& ProgramFolder()
{
    return g_programFolder;
}

CBackupEngine* TheEngine()
{
    return g_engine;
}

void ShutdownEngine()
{
    if (!g_engine)
        return;
    CDriverDevice device;
    if (device.Open(FALSE) == DRIVER_OK)
        device.NotifyClientExit();
    g_engine->Shutdown();
    delete g_engine;
    g_engine = nullptr;
}

CMultiDocTemplate* ReportTemplate()
{
    return g_reportTemplate;
}

CActiveView* StoreView(int kind)
{
    return kind == LIST_ACTIVITY || kind == LIST_EXCEPTIONS ? g_storeViews[kind] : nullptr;
}

CActiveView* FindReportView(int kind)
{
    if (g_reportTemplate) {
        for (CDocument* document : g_reportTemplate->GetDocuments()) {
            auto* report = static_cast<CActiveDoc*>(document);
            if (report->GetKind() == kind)
                return static_cast<CActiveView*>(report->GetFirstView());
        }
    }
    return StoreView(kind);
}

CActiveDoc* FindNewReportDocument()
{
    if (g_reportTemplate) {
        for (CDocument* document : g_reportTemplate->GetDocuments()) {
            auto* report = static_cast<CActiveDoc*>(document);
            if (report->GetKind() >= LIST_REPORT_COUNT)
                return report;
        }
    }
    return nullptr;
}

HBITMAP FileTypeHeaderBitmap()
{
    return g_typeHeader;
}

HBITMAP CompressedHeaderBitmap()
{
    return g_compressedHeader;
}

HIMAGELIST SmallIconImages()
{
    return g_smallIcons;
}

const std::string& ReportTitle(int kind)
{
    return kind >= 0 && kind < LIST_REPORT_COUNT ? g_titles[kind] : g_noTitle;
}

namespace frametest {

void SetHostEngine(CBackupEngine* engine)
{
    g_engine = engine;
}

CMainFrame* CreateHostFrame()
{
    WM_INSTANCE_CHECK = RegisterWindowMessageA(INSTANCE_CHECK_MESSAGE_NAME);
    WM_CONFIG_CHANGED = RegisterWindowMessageA(CONFIG_CHANGED_MESSAGE_NAME);
    const HINSTANCE resources = AfxGetResourceHandle();
    if (!g_smallIcons) {
        g_typeHeader = LoadBitmapA(resources, MAKEINTRESOURCEA(IDB_HEADER_TYPE));
        g_compressedHeader = LoadBitmapA(resources, MAKEINTRESOURCEA(IDB_HEADER_COMPRESSED));
        g_smallIcons = ImageList_LoadBitmap(resources, MAKEINTRESOURCEA(IDB_SMALL_ICONS), 16, 0, RGB(255, 255, 255));
        const UINT titles[LIST_REPORT_COUNT] = {IDS_TITLE_CURRENT_ACTIVITY, IDS_TITLE_EXCEPTIONS,
                                                IDS_TITLE_BACKED_UP_FILES, IDS_TITLE_SIMILAR_NAMES};
        for (int kind = 0; kind < LIST_REPORT_COUNT; ++kind)
            g_titles[kind] = LoadText(titles[kind]);
    }
    if (!g_reportTemplate) {
        g_reportTemplate = new CMultiDocTemplate(IDR_REPORTTYPE, &CActiveDoc::NewDocument, &CChildFrame::NewFrame,
                                                 &CActiveView::NewView);
        g_app.AddDocTemplate(g_reportTemplate);
    }
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return nullptr;
    }
    g_app.m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOWMINIMIZED);
    frame->ShowWindow(SW_HIDE);
    for (int kind = LIST_ACTIVITY; kind <= LIST_EXCEPTIONS; ++kind) {
        g_storeDocuments[kind] = new CActiveDoc;
        g_storeDocuments[kind]->SetPathName(g_titles[kind].c_str(), FALSE);
        g_storeViews[kind] = CActiveView::CreateStoreView(g_storeDocuments[kind], frame);
        if (!g_storeViews[kind])
            return nullptr;
    }
    g_storeViews[LIST_ACTIVITY]->SetSortKey(SORT_BY_LAST_BACKUP);
    return frame;
}

void DestroyHostFrame()
{
    // As the program's end closes the main window: every report document goes, then the frame.
    // The template outlives the frame here, and must not keep documents of windows gone.
    g_app.CloseAllDocuments(FALSE);
    // Not the application's main window any more, so its end does not end the test's loop.
    g_app.m_pMainWnd = nullptr;
    if (CMainFrame* frame = TheMainFrame())
        frame->DestroyWindow();
    // The store views were children of the frame: their windows are gone with it. As in the
    // program, their objects and documents are never deleted (a test process makes a few).
    for (int kind = LIST_ACTIVITY; kind <= LIST_EXCEPTIONS; ++kind) {
        g_storeViews[kind] = nullptr;
        g_storeDocuments[kind] = nullptr;
    }
}

}  // namespace frametest
