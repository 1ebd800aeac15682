// The report view's own engine requests: the Backed up files window's folder listings, the
// Similar name search results window's search, and "Backup selected file(s)"; with the walk over
// the selected rows that the commands share.
#include "ActiveView.h"

#include <new>

#include "ActiveDoc.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "FileNameList.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "ReportLookup.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UIState.h"

int CActiveView::SelectedCount() const
{
    return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

BackupRecord* CActiveView::GetSingleSelection() const
{
    if (SelectedCount() != 1)
        return nullptr;
    const int row = static_cast<int>(::SendMessageA(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 ? RecordAt(row) : nullptr;
}

void CActiveView::BringFrameForward()
{
    HWND child = ::GetParent(m_hWnd);
    HWND client = child ? ::GetParent(child) : nullptr;
    if (!client)
        return;
    if (::IsIconic(child))
        ::SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
    else
        ::SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child), 0);
}

void CActiveView::DestroyFrame()
{
    HWND child = ::GetParent(m_hWnd);
    HWND client = child ? ::GetParent(child) : nullptr;
    if (client)
        ::SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
}

void CActiveView::ShowFolder(const BackupRecord* folder, bool namesOnly, int sortKey)
{
    CBackupEngine* engine = TheEngine();
    CActiveDoc* document = GetDocument();
    if (!engine || !document || !m_hWnd)
        return;
    m_folderText = folder ? ItemPathForBox(folder) : std::string();
    document->SetPathName((ReportTitle(LIST_BACKED_UP) + ": " + m_folderText).c_str(), FALSE);
    CloseItemDialogsOfView(this);
    if (RowCount() > 0)
        ::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    BringFrameForward();
    m_sortKey = sortKey;
    m_namesOnly = namesOnly;
    // From here until the read's start the list's queued announcements name freed records.
    RefillPending[LIST_BACKED_UP] = true;
    if (engine->RequestReadFolder(folder, namesOnly ? 0 : 1) == 0)
        return;
    RefillPending[LIST_BACKED_UP] = false;
    ShowErrorBox(LoadText(IDS_ERR_START_READ_DIR));
    DestroyFrame();
}

void CActiveView::ShowSimilarFiles(const BackupRecord* record)
{
    CBackupEngine* engine = TheEngine();
    CActiveDoc* document = GetDocument();
    if (!engine || !document || !m_hWnd || !record)
        return;
    m_folderText = ItemPathForBox(record);
    document->SetPathName((ReportTitle(LIST_SIMILAR) + ": " + m_folderText).c_str(), FALSE);
    if (RowCount() > 0)
        ::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    CloseItemDialogsOfView(this);
    BringFrameForward();
    RefillPending[LIST_SIMILAR] = true;
    if (engine->RequestFindSimilar(record) == 0)
        return;
    RefillPending[LIST_SIMILAR] = false;
    ShowErrorBox(LoadText(IDS_ERR_START_FIND_SIMILAR));
    DestroyFrame();
}

namespace {

void PostOutOfMemory()
{
    if (CMainFrame* frame = TheMainFrame())
        ::PostMessageA(frame->m_hWnd, WM_ENGINE_ERROR, ERR_OUT_OF_MEMORY, 0);
}

}  // namespace

void CActiveView::BackupSelected()
{
    CBackupEngine* engine = TheEngine();
    if (!engine || !m_hWnd)
        return;
    CFileNameList* names = nullptr;
    CFileNameList** lists = nullptr;
    bool failed = false;
    for (int row = static_cast<int>(::SendMessageA(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0 && !failed; row = static_cast<int>(::SendMessageA(m_hWnd, LVM_GETNEXTITEM, row, LVNI_SELECTED))) {
        const BackupRecord* record = RecordAt(row);
        if (!record || (record->flags & RF_DIRECTORY))
            continue;
        if (!names) {
            names = new (std::nothrow) CFileNameList(nullptr, 0, 0, 1024);
            lists = new (std::nothrow) CFileNameList*[1];
            if (!names || !lists) {
                PostOutOfMemory();
                failed = true;
                break;
            }
        }
        // The list reports its own shortage; the walk stops and nothing is asked.
        failed = names->Append(ItemPathForBox(record).c_str(), 0) < 0;
    }
    if (!names || failed) {
        delete names;
        delete[] lists;
        return;
    }
    lists[0] = names;
    if (engine->RequestBackupFiles(lists, 1) == REQUEST_QUEUED)
        return;  // the engine frees them
    // Refused, or dropped because another request waits: the lists are still ours.
    delete names;
    delete[] lists;
    ShowErrorBox(LoadText(IDS_ERR_START_BACKUP_FILES));
}
