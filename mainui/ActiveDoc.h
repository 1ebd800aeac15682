// CActiveDoc: the document of a report window. It holds no data of its own but the list kind
// that its title names; the rows live in its view and point at records that the engine owns.
// It is never read from or written to a file of its own, so closing a window never asks to save.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "winframe/WinFrame.h"

class CActiveView;

// The kind of a document whose title has not named a list yet.
constexpr uint8_t REPORT_KIND_NOT_SET = 4;

class CActiveDoc : public CDocument {
public:
    CActiveDoc() = default;
    // The template's factory.
    static CDocument* NewDocument();

    // The list kind (ListKind 0 to 3), or REPORT_KIND_NOT_SET.
    uint8_t GetKind() const { return m_kind; }
    // The document's first view as a report view, or none.
    CActiveView* GetReportView() const;

    // Sets the title; its first characters name the kind (the four report titles, compared
    // case-sensitively over each title's length, in kind order). No path name is kept.
    void SetPathName(const char* title, BOOL addToRecent) override;
    BOOL OnNewDocument() override;
    // "Save as text": the shown list written to path. FALSE when nothing (or not all) was written.
    BOOL OnSaveDocument(const char* path) override;
    // Save as (CMD_FILE_SAVE_AS): the save dialog, then OnSaveDocument; a failed write shows
    // error box 5017 with the chosen path.
    void OnFileSaveAs();
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    // Current activity and Exceptions windows never close through the framework (their rows go
    // back to the store views); others not while their list is disabled.
    BOOL CanCloseFrame(CFrameWnd* frame) override;

private:
    uint8_t m_kind = REPORT_KIND_NOT_SET;
};

// The file name the save dialog offers for a document title: the title up to its first ":",
// "/" or "\" (a report title names a folder after ": ").
std::string SaveAsFileName(const std::string& title);

// The kind that a title names, or REPORT_KIND_NOT_SET.
uint8_t ReportKindOfTitle(const char* title);
