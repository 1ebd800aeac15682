// The system's common dialogs for opening and saving files and for choosing a printer, each
// counted as a modal dialog while it is up.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

class CWnd;

class CFileDialog {
public:
    // filter: pairs of "description|pattern|", ending with "|" (as "All files (*.*)|*.*||").
    CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK when a file was chosen, else IDCANCEL.
    INT_PTR DoModal();
    std::string GetPathName() const { return m_file.data(); }
    // The chosen file's name without its folder.
    std::string GetFileName() const;

    OPENFILENAMEA m_ofn = {};

private:
    BOOL m_open;
    std::string m_filter;
    std::string m_defaultExtension;
    std::vector<char> m_file;
};

class CPrintDialog {
public:
    // printSetupOnly: the printer setup dialog instead of the print dialog.
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                        PD_NOSELECTION,
                          CWnd* parent = nullptr);
    ~CPrintDialog();
    CPrintDialog(const CPrintDialog&) = delete;
    CPrintDialog& operator=(const CPrintDialog&) = delete;

    // IDOK or IDCANCEL. Starts from the application's printer and keeps the choice there.
    INT_PTR DoModal();
    // The printer's device context (print dialog with PD_RETURNDC); the dialog deletes it.
    HDC GetPrinterDC() const { return m_pd.hDC; }

    PRINTDLGA m_pd = {};
};
