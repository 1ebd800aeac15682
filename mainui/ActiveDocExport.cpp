// Save as text of a report window: the document's export and its Save as command.
#include "ActiveDoc.h"

#include <vector>

#include "ActiveView.h"
#include "ReportExport.h"
#include "ResourceIds.h"

std::string SaveAsFileName(const std::string& title)
{
    return title.substr(0, title.find_first_of(":/\\"));
}

BOOL CActiveDoc::OnSaveDocument(const char* path)
{
    CActiveView* view = GetReportView();
    if (!view || !view->m_hWnd)
        return FALSE;
    std::vector<const BackupRecord*> rows;
    const int count = view->RowCount();
    rows.reserve(count > 0 ? count : 0);
    for (int row = 0; row < count; ++row)
        rows.push_back(view->RecordAt(row));
    CWinApp* app = AfxGetApp();
    const std::string caption = app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd ? app->m_pMainWnd->GetWindowText() : "";
    return ExportReportText(path, caption, rows) ? TRUE : FALSE;
}

void CActiveDoc::OnFileSaveAs()
{
    const std::string filter = LoadText(IDS_SAVE_AS_FILTER);
    const std::string name = SaveAsFileName(GetTitle());
    CWinApp* app = AfxGetApp();
    CFileDialog dialog(FALSE, "txt", name.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(),
                       app ? app->m_pMainWnd : nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    if (!OnSaveDocument(path.c_str()))
        ShowErrorBox(ReplaceFirst(LoadText(IDS_ERR_WRITE_FILE), "%1", path));
}

BOOL CActiveDoc::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI)
{
    if (id != CMD_FILE_SAVE_AS)
        return CDocument::OnCmdMsg(id, code, cmdUI);
    if (code == CN_UPDATE_COMMAND_UI && cmdUI)
        cmdUI->Enable(TRUE);
    else if (code == CN_COMMAND)
        OnFileSaveAs();
    return TRUE;
}
