#include "DocTemplate.h"

#include <algorithm>

#include "DocView.h"
#include "FrameWnd.h"
#include "MdiWnd.h"
#include "Strings.h"

CDocTemplate::CDocTemplate(UINT resId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView)
    : m_nIDResource(resId),
      m_newDocument(std::move(newDocument)),
      m_newFrame(std::move(newFrame)),
      m_newView(std::move(newView))
{
    m_hMenuShared = LoadFrameMenu(resId);
    m_hAccelTable = LoadFrameAccelerators(resId);
}

CDocTemplate::~CDocTemplate()
{
    for (CDocument* document : m_documents)
        document->m_pDocTemplate = nullptr;
    if (m_hMenuShared)
        ::DestroyMenu(m_hMenuShared);
}

void CDocTemplate::AddDocument(CDocument* document)
{
    m_documents.push_back(document);
    document->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document), m_documents.end());
    if (document->m_pDocTemplate == this)
        document->m_pDocTemplate = nullptr;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    const std::vector<CDocument*> documents = m_documents;
    for (CDocument* document : documents)
        document->OnCloseDocument();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    CDocument* document = m_newDocument ? m_newDocument() : nullptr;
    if (document)
        AddDocument(document);
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*)
{
    CFrameWnd* frame = m_newFrame ? m_newFrame() : nullptr;
    if (!frame)
        return nullptr;
    CCreateContext context;
    context.m_pCurrentDoc = document;
    context.m_newView = m_newView;
    context.m_pTemplate = this;
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame)) {
        child->m_hMenuShared = m_hMenuShared;
        child->m_hAccelShared = m_hAccelTable;
    }
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible)
{
    frame->InitialUpdateFrame(document, makeVisible);
}

std::string CDocTemplate::GetDocString(size_t index) const
{
    return TextPart(LoadText(m_nIDResource), index);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible)
{
    if (path)
        return nullptr;   // documents are never read from files
    CDocument* document = CreateNewDocument();
    if (!document)
        return nullptr;
    document->m_keepOpen = true;
    CFrameWnd* frame = CreateNewFrame(document, nullptr);
    if (frame) {
        const std::string name = GetDocString(1);
        document->SetTitle((name.empty() ? std::string("Untitled") : name) + std::to_string(++m_untitledCount));
        if (document->OnNewDocument()) {
            document->m_keepOpen = false;
            InitialUpdateFrame(frame, document, makeVisible);
            return document;
        }
        frame->DestroyWindow();
    }
    // The frame and view are gone; the document goes too.
    RemoveDocument(document);
    document->m_keepOpen = false;
    if (document->m_bAutoDelete)
        delete document;
    return nullptr;
}
