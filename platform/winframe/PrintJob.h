// Printing a view: the print dialog (with a page range), then one job of pages on the chosen
// printer. The view prepares the job once it has the printer's device context (it may end the
// job there, before anything reaches the spooler), prints each page and cleans up at the end.
// A printer on the FILE: port, or "Print to file", first asks for the output file: a job is
// never started without one.
#pragma once

#include <windows.h>

#include <string>

class CDC;
class CPrintDialog;
class CWnd;

struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    // The print dialog of the job (with the chosen printer's device context after OK).
    CPrintDialog* m_pPD = nullptr;
    // Cleared by the view's OnBeginPrinting to end the job before it starts.
    BOOL m_bContinuePrinting = TRUE;
    // The page being printed (from 1).
    UINT m_nCurPage = 1;
    // The printable area of the page in device units.
    RECT m_rectDraw = {};
    // The output file of a job on the FILE: port (empty: the port's own output).
    std::string m_outputFile;
    // The document's pages: 1 to the last page that OnBeginPrinting sets.
    void SetMinPage(UINT page);
    void SetMaxPage(UINT page);
    UINT GetMinPage() const;
    UINT GetMaxPage() const;
    // The pages the user chose (all pages: the document's), clamped to the document's.
    UINT GetFromPage() const;
    UINT GetToPage() const;
};

// Something that prints: a view (CView implements these) or a test's printer client.
class CPrintClient {
public:
    virtual ~CPrintClient() = default;
    // Shows the print dialog (DoPreparePrinting); FALSE ends before anything else.
    virtual BOOL OnPreparePrinting(CPrintInfo* info) = 0;
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) = 0;
    virtual void OnPrint(CDC* dc, CPrintInfo* info) = 0;
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) = 0;
};

// The print dialog with a page range, starting from the application's printer. TRUE after OK
// with a device context.
BOOL DoPreparePrinting(CPrintInfo* info, CWnd* owner);

// The whole job: OnPreparePrinting, the output file for a FILE: printer, OnBeginPrinting,
// StartDoc, one StartPage/OnPrint/EndPage per chosen page, EndDoc and OnEndPrinting. The result
// is the number of pages printed, or -1 when the job was not started or failed.
int RunPrintJob(CPrintClient& client, const char* documentName, CWnd* owner);

// Whether the printer of the dialog's choice writes to the FILE: port or to a file.
bool PrintsToFile(const CPrintDialog& dialog);
