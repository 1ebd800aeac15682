#include "ReportLookup.h"

#include "ActiveDoc.h"
#include "ActiveView.h"
#include "ChildFrame.h"
#include "EngineTypes.h"
#include "ResourceIds.h"

namespace {

CMultiDocTemplate* g_reportTemplate = nullptr;

// The documents of the store views live for the whole process (never deleted by their views).
CActiveDoc g_storeDocuments[2];
CActiveView* g_storeViews[2] = {};

bool g_imagesLoaded = false;
HBITMAP g_typeHeader = nullptr;
HBITMAP g_compressedHeader = nullptr;
HIMAGELIST g_smallIcons = nullptr;
std::string g_reportTitles[LIST_REPORT_COUNT];
const std::string g_noTitle;

}  // namespace

CMultiDocTemplate* ReportTemplate()
{
    return g_reportTemplate;
}

CMultiDocTemplate* CreateReportTemplate(CWinApp& app)
{
    if (!g_reportTemplate) {
        g_reportTemplate = new CMultiDocTemplate(IDR_REPORTTYPE, &CActiveDoc::NewDocument, &CChildFrame::NewFrame,
                                                 &CActiveView::NewView);
        app.AddDocTemplate(g_reportTemplate);
    }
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

bool CreateStoreViews(CWnd* frame)
{
    for (int kind = LIST_ACTIVITY; kind <= LIST_EXCEPTIONS; ++kind) {
        CActiveDoc& document = g_storeDocuments[kind];
        document.m_bAutoDelete = FALSE;
        document.SetPathName(g_reportTitles[kind].c_str(), FALSE);
        CActiveView* view = CActiveView::CreateStoreView(&document, frame);
        if (!view)
            return false;
        g_storeViews[kind] = view;
    }
    g_storeViews[LIST_ACTIVITY]->SetSortKey(SORT_BY_LAST_BACKUP);
    return true;
}

void ReleaseStoreViews()
{
    // Their windows went with the frame; the objects leave their documents, which stay for the
    // next views.
    for (CActiveView*& view : g_storeViews) {
        delete view;
        view = nullptr;
    }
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
    return kind >= 0 && kind < LIST_REPORT_COUNT ? g_reportTitles[kind] : g_noTitle;
}

void LoadSharedImagesAndTitles(HINSTANCE module)
{
    if (g_imagesLoaded)
        return;
    g_imagesLoaded = true;
    g_typeHeader = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_HEADER_TYPE));
    g_compressedHeader = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_HEADER_COMPRESSED));
    g_smallIcons = ImageList_LoadBitmap(module, MAKEINTRESOURCEA(IDB_SMALL_ICONS), 16, 0, RGB(255, 255, 255));
    const UINT titles[LIST_REPORT_COUNT] = {IDS_TITLE_CURRENT_ACTIVITY, IDS_TITLE_EXCEPTIONS,
                                            IDS_TITLE_BACKED_UP_FILES, IDS_TITLE_SIMILAR_NAMES};
    for (int kind = 0; kind < LIST_REPORT_COUNT; ++kind)
        g_reportTitles[kind] = LoadText(titles[kind]);
}

void FreeSharedImages()
{
    if (g_smallIcons)
        ImageList_Destroy(g_smallIcons);
    if (g_typeHeader)
        DeleteObject(g_typeHeader);
    if (g_compressedHeader)
        DeleteObject(g_compressedHeader);
    g_smallIcons = nullptr;
    g_typeHeader = nullptr;
    g_compressedHeader = nullptr;
    g_imagesLoaded = false;
}
