// Document templates: they make a document, its frame and its view from three factories and
// keep the documents they made, in the order they were made.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CDocument;
class CFrameWnd;
class CView;

class CDocTemplate {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    // resId names the string ("\n"-separated: window title, document name, ...), the menu and
    // the accelerators that the template's frames share.
    CDocTemplate(UINT resId, DocumentFactory newDocument, FrameFactory newFrame, ViewFactory newView);
    virtual ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    // path nullptr: a new document in a new frame with its view (documents are not read from
    // files). The document, or nullptr when one of them could not be made.
    virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) = 0;

    virtual void AddDocument(CDocument* document);
    virtual void RemoveDocument(CDocument* document);
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }
    void CloseAllDocuments(BOOL endSession);

    CDocument* CreateNewDocument();
    // A frame with its view on the document; nullptr (the frame deleted) when it fails.
    CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible = TRUE);
    // Part `index` of the template's string (1 is the document name).
    std::string GetDocString(size_t index) const;

    UINT m_nIDResource;
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;

protected:
    DocumentFactory m_newDocument;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::vector<CDocument*> m_documents;
    unsigned m_untitledCount = 0;
};

class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
    // Every document in its own MDI child frame, titled with the document name and a number.
    CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) override;
};
