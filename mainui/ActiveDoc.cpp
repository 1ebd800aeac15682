#include "ActiveDoc.h"

#include <cstring>

#include "ActiveView.h"
#include "EngineTypes.h"
#include "TessaromApp.h"

CDocument* CActiveDoc::NewDocument()
{
    return new CActiveDoc;
}

CActiveView* CActiveDoc::GetReportView() const
{
    return static_cast<CActiveView*>(GetFirstView());
}

uint8_t ReportKindOfTitle(const char* title)
{
    for (int kind = 0; kind < LIST_REPORT_COUNT; ++kind) {
        const std::string& name = ReportTitle(kind);
        if (!name.empty() && strncmp(title, name.c_str(), name.size()) == 0)
            return static_cast<uint8_t>(kind);
    }
    return REPORT_KIND_NOT_SET;
}

void CActiveDoc::SetPathName(const char* title, BOOL)
{
    SetTitle(title);
    const uint8_t kind = ReportKindOfTitle(title);
    if (kind != REPORT_KIND_NOT_SET)
        m_kind = kind;
    UpdateAllViews(nullptr);
}

BOOL CActiveDoc::OnNewDocument()
{
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

BOOL CActiveDoc::CanCloseFrame(CFrameWnd*)
{
    if (m_kind == LIST_ACTIVITY || m_kind == LIST_EXCEPTIONS)
        return FALSE;
    CView* view = GetFirstView();
    return view && view->m_hWnd && !::IsWindowEnabled(view->m_hWnd) ? FALSE : TRUE;
}
