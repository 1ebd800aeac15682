// The report view's rows on screen and paper: owner drawing through the row painter, the title
// tip over shortened cells, and the printing overrides of the framework's print job.
#include "ActiveView.h"

#include "ActiveDoc.h"
#include "ReportTexts.h"
#include "TitleTip.h"

void CActiveView::DrawItem(LPDRAWITEMSTRUCT item)
{
    DrawItemRow(*item, m_hWnd, m_normalFont, m_boldFont, &m_rowImage, m_namesOnly, nullptr);
}

void CActiveView::CreateTitleTip()
{
    auto* tip = new CTitleTip;
    if (!tip->Create(this)) {
        delete tip;
        return;
    }
    m_titleTip = tip;
}

void CActiveView::DestroyTitleTip()
{
    if (!m_titleTip)
        return;
    m_titleTip->DestroyWindow();
    delete m_titleTip;
    m_titleTip = nullptr;
}

void CActiveView::OnMouseMoveTip(POINT point)
{
    std::string text;
    RECT cell = {};
    const BackupRecord* record = nullptr;
    if (!m_titleTip || !ShortenedCellAt(m_hWnd, point, &text, &cell, &record))
        return;
    m_titleTip->Show(text, cell, DrawnBold(record) ? m_boldFont : m_normalFont);
}

BOOL CActiveView::PreTranslateMessage(MSG* msg)
{
    if (m_titleTip && msg->hwnd == m_hWnd) {
        switch (msg->message) {
        case WM_MOUSEMOVE:
            m_titleTip->OnParentMouseMove(POINT{static_cast<SHORT>(LOWORD(msg->lParam)),
                                                static_cast<SHORT>(HIWORD(msg->lParam))});
            break;
        case WM_KILLFOCUS:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            m_titleTip->Hide();
            break;
        default:
            break;
        }
    }
    return CListView::PreTranslateMessage(msg);
}

BOOL CActiveView::OnPreparePrinting(CPrintInfo* info)
{
    return DoPreparePrinting(info);
}

void CActiveView::OnBeginPrinting(CDC* dc, CPrintInfo* info)
{
    m_printer.Begin(*dc, ReadPrinterCaps(*dc), m_hWnd, m_normalFont, m_boldFont, info);
}

void CActiveView::OnPrint(CDC* dc, CPrintInfo* info)
{
    CWinApp* app = AfxGetApp();
    const std::string caption = app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd ? app->m_pMainWnd->GetWindowText() : "";
    // The footer counts the document's pages, whatever range was chosen.
    m_printer.PrintPage(*dc, info->m_nCurPage, info->GetMaxPage() - info->GetMinPage() + 1, caption, m_hWnd,
                        m_namesOnly);
}

void CActiveView::OnEndPrinting(CDC*, CPrintInfo*)
{
    m_printer.End();
}
