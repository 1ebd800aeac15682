#include "PrintJob.h"

#include <commdlg.h>

#include <algorithm>

#include "CommonDialogs.h"
#include "DeviceContext.h"
#include "Wnd.h"

namespace {

std::string PortOf(HGLOBAL devNames)
{
    if (!devNames)
        return std::string();
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames));
    if (!names)
        return std::string();
    std::string port = reinterpret_cast<const char*>(names) + names->wOutputOffset;
    GlobalUnlock(devNames);
    return port;
}

// The output file of a job that prints to a file, asked with the save dialog. False: cancelled.
bool AskOutputFile(CPrintInfo* info, CWnd* owner)
{
    CFileDialog dialog(FALSE, "prn", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       "Printer files (*.prn)|*.prn|All files (*.*)|*.*||", owner);
    if (dialog.DoModal() != IDOK)
        return false;
    info->m_outputFile = dialog.GetPathName();
    return !info->m_outputFile.empty();
}

}  // namespace

CPrintInfo::CPrintInfo()
    : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION))
{
    m_pPD->m_pd.nMinPage = 1;
    m_pPD->m_pd.nMaxPage = 0xFFFF;
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = 1;
}

CPrintInfo::~CPrintInfo()
{
    delete m_pPD;
}

void CPrintInfo::SetMinPage(UINT page)
{
    m_pPD->m_pd.nMinPage = static_cast<WORD>(page);
}

void CPrintInfo::SetMaxPage(UINT page)
{
    m_pPD->m_pd.nMaxPage = static_cast<WORD>(std::min<UINT>(page, 0xFFFF));
}

UINT CPrintInfo::GetMinPage() const
{
    return m_pPD->m_pd.nMinPage;
}

UINT CPrintInfo::GetMaxPage() const
{
    return m_pPD->m_pd.nMaxPage;
}

UINT CPrintInfo::GetFromPage() const
{
    if (!(m_pPD->m_pd.Flags & PD_PAGENUMS))
        return GetMinPage();
    return std::max<UINT>(m_pPD->m_pd.nFromPage, GetMinPage());
}

UINT CPrintInfo::GetToPage() const
{
    if (!(m_pPD->m_pd.Flags & PD_PAGENUMS))
        return GetMaxPage();
    return std::min<UINT>(m_pPD->m_pd.nToPage, GetMaxPage());
}

bool PrintsToFile(const CPrintDialog& dialog)
{
    if (dialog.m_pd.Flags & PD_PRINTTOFILE)
        return true;
    std::string port = PortOf(dialog.m_pd.hDevNames);
    std::transform(port.begin(), port.end(), port.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    return port == "FILE:";
}

BOOL DoPreparePrinting(CPrintInfo* info, CWnd* owner)
{
    CPrintDialog* dialog = info->m_pPD;
    dialog->m_pd.hwndOwner = owner && owner->m_hWnd ? ::GetAncestor(owner->m_hWnd, GA_ROOT) : dialog->m_pd.hwndOwner;
    if (dialog->DoModal() != IDOK)
        return FALSE;
    return dialog->GetPrinterDC() != nullptr;
}

int RunPrintJob(CPrintClient& client, const char* documentName, CWnd* owner)
{
    CPrintInfo info;
    if (!client.OnPreparePrinting(&info))
        return -1;
    HDC printer = info.m_pPD->GetPrinterDC();
    if (!printer)
        return -1;
    // Without an output file a job on the FILE: port would wait for one forever.
    if (PrintsToFile(*info.m_pPD) && !AskOutputFile(&info, owner))
        return -1;
    CDC dc(printer);
    info.m_rectDraw = {0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
    client.OnBeginPrinting(&dc, &info);
    if (!info.m_bContinuePrinting) {
        client.OnEndPrinting(&dc, &info);
        return -1;
    }
    DOCINFOA document = {};
    document.cbSize = sizeof document;
    document.lpszDocName = documentName;
    document.lpszOutput = info.m_outputFile.empty() ? nullptr : info.m_outputFile.c_str();
    if (StartDocA(printer, &document) <= 0) {
        client.OnEndPrinting(&dc, &info);
        return -1;
    }
    int printed = 0;
    bool failed = false;
    for (UINT page = info.GetFromPage(); page <= info.GetToPage() && info.m_bContinuePrinting; ++page) {
        if (StartPage(printer) <= 0) {
            failed = true;
            break;
        }
        info.m_nCurPage = page;
        client.OnPrint(&dc, &info);
        if (EndPage(printer) <= 0) {
            failed = true;
            break;
        }
        ++printed;
    }
    if (failed)
        AbortDoc(printer);
    else
        EndDoc(printer);
    client.OnEndPrinting(&dc, &info);
    return failed ? -1 : printed;
}
