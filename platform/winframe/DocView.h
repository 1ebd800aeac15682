// Documents and their views. A document holds a title and the views that show it; a view is a
// child window of a frame (or of any window, for views made directly) that shows one document.
// Documents made by a template delete themselves when their last view goes (m_bAutoDelete);
// views delete themselves after their window's last message.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "PrintJob.h"
#include "Wnd.h"

class CDocTemplate;
class CDocument;
class CView;

// The base of objects passed as update hints.
class CObject {
public:
    virtual ~CObject() = default;
};

// What a frame needs to make its view: the document and the view's factory.
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    std::function<CView*()> m_newView;
    CDocTemplate* m_pTemplate = nullptr;
};

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    const std::string& GetTitle() const { return m_strTitle; }
    // Sets the title and shows it in the frames of the document's views.
    virtual void SetTitle(const std::string& title);
    const std::string& GetPathName() const { return m_strPathName; }
    // Keeps the path and makes its file name the title.
    virtual void SetPathName(const char* path, BOOL addToRecent = TRUE);

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    const std::vector<CView*>& GetViews() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void AddView(CView* view);
    // The document closes itself (OnChangedViewList) when its last view goes.
    void RemoveView(CView* view);
    // OnUpdate on every view but sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);

    // A new, empty document: TRUE.
    virtual BOOL OnNewDocument();
    // Writes the document to a file; the base writes nothing and gives FALSE.
    virtual BOOL OnSaveDocument(const char* path);
    // Whether the frame may close; the base agrees.
    virtual BOOL CanCloseFrame(CFrameWnd* frame);
    // Destroys the frames of every view, leaves the template and, with m_bAutoDelete, deletes
    // the document.
    virtual void OnCloseDocument();
    virtual void OnChangedViewList();
    // Commands the document handles (routed after its active view).
    virtual BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI);

    // TRUE: the document deletes itself when closed. Documents that are not made by a
    // template (members, statics) set it to FALSE.
    BOOL m_bAutoDelete = TRUE;

private:
    friend class CDocTemplate;
    friend class CMultiDocTemplate;
    friend class CView;
    std::string m_strTitle;
    std::string m_strPathName;
    std::vector<CView*> m_views;
    CDocTemplate* m_pDocTemplate = nullptr;
    bool m_closing = false;
    // Set while a template makes the document's frame: a view that goes then does not close it.
    bool m_keepOpen = false;
};

class CView : public CWnd, public CPrintClient {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // Before the frame is first shown; the base calls OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed (UpdateAllViews); the base repaints the view.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    // Paints the view (views that are not controls).
    virtual void OnDraw(CDC* dc);

    // Printing (CMD_FILE_PRINT runs OnFilePrint): the base shows the print dialog, prints each
    // page through OnDraw and needs nothing before or after.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    BOOL DoPreparePrinting(CPrintInfo* info);
    // The print job of this view (RunPrintJob), named by the document's title.
    void OnFilePrint();

    // With a context, the view joins the context's document.
    BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The view's own handlers, then its document's.
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    // Routed from the view's own commands through its frame.
    BOOL RouteCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    void PostNcDestroy() override;

private:
    friend class CDocument;
    // Leaves the document and the frame (at WM_DESTROY and in the destructor).
    void DetachFromDocument();
    CDocument* m_pDocument = nullptr;
};
