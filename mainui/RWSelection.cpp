#include "RWSelection.h"

#include <cstdio>

#include "ActiveView.h"
#include "AppDialogsBase.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "ItemRoutines.h"
#include "ReportLookup.h"
#include "ReportPainter.h"
#include "ReportTexts.h"
#include "ResourceIds.h"
#include "RestoreWizard.h"
#include "RestoreWizardIds.h"
#include "TessaromApp.h"

namespace {

constexpr COLORREF MASK_RED = RGB(255, 0, 0);
constexpr UINT STATE_MASK = 0xF000;  // LVIS_STATEIMAGEMASK, TVIS_STATEIMAGEMASK

constexpr int CHECK_BOX_ROOM = 16;  // column 0 is widened by this for the check box

// The part of a path after its last backslash (the whole path without one).
const WCHAR* LastPart(const BackupRecord* record, int* length)
{
    int start = 0;
    for (int i = 0; i < record->length; ++i)
        if (record->path[i] == L'\\')
            start = i + 1;
    *length = record->length - start;
    return record->path + start;
}

// ANSI text of UTF-16 characters, at most 259 bytes.
std::string AnsiOf(const WCHAR* text, int length)
{
    char buffer[MAX_PATH] = {};
    const int written = WideCharToMultiByte(CP_ACP, 0, text, length, buffer, MAX_PATH - 1, nullptr, nullptr);
    buffer[written > 0 ? written : 0] = '\0';
    buffer[MAX_PATH - 1] = '\0';
    return buffer;
}

int CALLBACK CompareRoots(LPARAM a, LPARAM b, LPARAM)
{
    return CompareTreeRoots(reinterpret_cast<const BackupRecord*>(a), reinterpret_cast<const BackupRecord*>(b));
}

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM sortParam)
{
    return CompareItems(reinterpret_cast<const BackupRecord*>(a), reinterpret_cast<const BackupRecord*>(b), sortParam);
}

void ShowRequestRefused(UINT textId)
{
    ShowErrorBox(LoadText(textId));
}

}  // namespace

CRWSelection::CRWSelection(CRestoreWizard* wizard)
    : CRestoreWizardPage(IDD_RW_SELECTION, HELP_RW_SELECTION, wizard, false)
{
}

CRWSelection::~CRWSelection()
{
    m_rowImage.Release();
    if (m_normalFont)
        DeleteObject(m_normalFont);
    if (m_boldFont)
        DeleteObject(m_boldFont);
}

// ---- first activation ----

BOOL CRWSelection::OnInitDialog()
{
    CRestoreWizardPage::OnInitDialog();
    m_tree.Attach(GetDlgItem(IDC_RW_TREE));
    m_list.Attach(GetDlgItem(IDC_RW_LIST));
    m_nodes.clear();
    m_openIcons.clear();
    m_ready = false;
    m_openContentScans = 0;
    if (m_stateImages.CreateFromBitmap(AfxGetResourceHandle(), IDB_TREE_STATES, 16, MASK_RED)) {
        m_tree.SetImageList(m_stateImages, TVSIL_STATE);
        m_checkImage = m_stateImages.GetIconSize();
    }
    if (HIMAGELIST icons = SmallIconImages())
        m_tree.SetImageList(icons, TVSIL_NORMAL);
    SetUpList();
    EnableControls(false);
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestScanTree(m_hWnd) != 0)
        ShowRequestRefused(IDS_ERR_START_SCAN_TREE);
    return TRUE;
}

void CRWSelection::SetUpList()
{
    SetUpReportList(m_list.m_hWnd, &m_normalFont, &m_boldFont);
    if (HIMAGELIST icons = SmallIconImages())
        m_smallIcon = ImageListIconSize(icons);
    if (m_stateImages.GetSafeHandle())
        m_list.SetImageList(m_stateImages, LVSIL_STATE);
    m_list.SetColumnWidth(0, m_list.GetColumnWidth(0) + CHECK_BOX_ROOM);
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    // The rows take their height again now that the images are known.
    m_list.SetFont(m_list.GetFont(), FALSE);
}

void CRWSelection::EnableControls(bool enable)
{
    m_list.EnableWindow(enable);
    m_tree.EnableWindow(enable);
    ::EnableWindow(GetDlgItem(IDC_RW_INSTRUCTION), enable);
}

BOOL CRWSelection::OnSetActive()
{
    SetWizardButtons(m_list.IsWindowEnabled() ? PSWIZB_BACK | PSWIZB_NEXT : 0);
    return CRestoreWizardPage::OnSetActive();
}

LRESULT CRWSelection::OnWizardBack()
{
    return RestoreWizardBackTarget(IDD_RW_SELECTION, *m_wizard);
}

LRESULT CRWSelection::OnWizardNext()
{
    CBackupEngine* engine = TheEngine();
    int several = 0;
    DWORD count = 0;
    if (!engine || engine->CheckSelectedVersions(&several) != 0)
        ShowRequestRefused(IDS_ERR_START_VERSION_CHECK);
    m_wizard->VersionsDiffer = several ? 1 : 0;
    if (!engine || engine->CountSelected(&count) != 0)
        ShowRequestRefused(IDS_ERR_START_COUNT_SELECTED);
    m_wizard->SelectedCount = count;
    const LRESULT target = RestoreWizardNextTarget(IDD_RW_SELECTION, *m_wizard, 0);
    if (target == -1)
        MessageBeep(static_cast<UINT>(-1));
    return target;
}

void CRWSelection::OnCancel()
{
    // The tree scan has not finished (or never started): stop it, and tell the main window
    // that it ended, as the engine's own finished message goes to this page, which ends now.
    if (m_ready)
        return;
    if (CBackupEngine* engine = TheEngine())
        engine->Abort();
    RelayToMainWindow(WM_ENGINE_OP_FINISHED, OP_READ_FOLDER, 1);
}

void CRWSelection::OnDestroy()
{
    // A contents scan whose start the main window was told of still runs: stop it and end it
    // there, so the main window does not stay busy.
    if (m_openContentScans > 0) {
        if (CBackupEngine* engine = TheEngine())
            engine->Abort();
        for (; m_openContentScans > 0; --m_openContentScans)
            RelayToMainWindow(WM_ENGINE_OP_FINISHED, OP_SCAN_TREE_CONTENTS, 0);
    }
    m_tree.SetImageList(nullptr, TVSIL_NORMAL);
    m_tree.SetImageList(nullptr, TVSIL_STATE);
    m_list.SetImageList(nullptr, LVSIL_STATE);
    m_tree.Detach();
    m_list.Detach();
    m_nodes.clear();
}

// ---- messages ----

LRESULT CRWSelection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ENGINE_TREE_NODE_FOUND:
        OnTreeNodeFound(reinterpret_cast<const BackupRecord*>(wParam), reinterpret_cast<BackupRecord*>(lParam));
        return 0;
    case WM_ENGINE_TREE_ITEM_FOUND:
        OnTreeItemFound(reinterpret_cast<BackupRecord*>(lParam));
        return 0;
    case WM_ENGINE_TREE_ITEM_STATE:
        OnTreeItemState(reinterpret_cast<BackupRecord*>(lParam));
        return 0;
    case WM_ENGINE_OP_STARTED:
        OnOperationStart(wParam, lParam);
        return 0;
    case WM_ENGINE_OP_PROGRESS:
        OnOperationProgress(wParam, lParam);
        return 0;
    case WM_ENGINE_OP_FINISHED:
        OnOperationEnd(wParam, lParam);
        return 0;
    case WM_DRAWITEM:
        if (wParam == IDC_RW_LIST) {
            DrawRow(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_MEASUREITEM:
        if (wParam == IDC_RW_LIST) {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            const LONG images = m_smallIcon.cy > m_checkImage.cy ? m_smallIcon.cy : m_checkImage.cy;
            if (measure->itemHeight < static_cast<UINT>(images + 2))
                measure->itemHeight = static_cast<UINT>(images + 2);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        break;
    }
    return CRestoreWizardPage::WindowProc(message, wParam, lParam);
}

void CRWSelection::RelayToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (CWnd* main = AppMainWindow())
        main->PostMessage(message, wParam, lParam);
}

void CRWSelection::OnOperationStart(WPARAM kind, LPARAM total)
{
    if (kind == OP_SCAN_TREE_CONTENTS) {
        m_list.DeleteAllItems();
        ++m_openContentScans;
    }
    RelayToMainWindow(WM_ENGINE_OP_STARTED, kind, total);
}

void CRWSelection::OnOperationProgress(WPARAM kind, LPARAM position)
{
    RelayToMainWindow(WM_ENGINE_OP_PROGRESS, kind, position);
}

void CRWSelection::OnOperationEnd(WPARAM kind, LPARAM total)
{
    if (kind == OP_READ_FOLDER && !m_ready) {
        m_ready = true;
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        EnableControls(true);
        TVSORTCB sort = {};
        sort.hParent = TVI_ROOT;
        sort.lpfnCompare = CompareRoots;
        m_tree.SortChildrenCB(&sort);
        if (HTREEITEM first = m_tree.GetRootItem())
            m_tree.SelectItem(first);
    } else if (kind == OP_SCAN_TREE_CONTENTS) {
        if (m_openContentScans > 0)
            --m_openContentScans;
        if (m_list.GetItemCount() > 0)
            m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    RelayToMainWindow(WM_ENGINE_OP_FINISHED, kind, total);
}

HTREEITEM CRWSelection::FindTreeItem(const BackupRecord* record) const
{
    if (!record)
        return nullptr;
    const auto found = m_nodes.find(record);
    return found == m_nodes.end() ? nullptr : found->second;
}

void CRWSelection::OnTreeNodeFound(const BackupRecord* parent, BackupRecord* folder)
{
    if (!folder || !m_tree.m_hWnd)
        return;
    HTREEITEM parentItem = parent ? FindTreeItem(parent) : nullptr;
    int length = 0;
    const WCHAR* name = LastPart(folder, &length);
    if (length == 0) {
        name = folder->path;
        length = folder->length;
    }
    std::string text = AnsiOf(name, length);

    CBackupEngine* engine = TheEngine();
    const WCHAR* storagePath = engine ? engine->GetVersionPath(folder, 0) : nullptr;
    // The open icon goes with the closed one (a folder's icons come in pairs in the shell's
    // list), so it is asked for only the first time a closed icon shows up.
    ShellIcon icon = GetItemIcon(storagePath, folder, true, false);
    const auto pair = m_openIcons.find(icon.iconIndex);
    if (pair != m_openIcons.end()) {
        icon.openIconIndex = pair->second;
    } else {
        icon = GetItemIcon(storagePath, folder, true, true);
        m_openIcons[icon.iconIndex] = icon.openIconIndex;
    }
    if (icon.imageList && icon.imageList != m_tree.GetImageList(TVSIL_NORMAL))
        m_tree.SetImageList(icon.imageList, TVSIL_NORMAL);

    TVINSERTSTRUCTA insert = {};
    insert.hParent = parentItem ? parentItem : TVI_ROOT;
    insert.hInsertAfter = TVI_SORT;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = text.data();
    insert.item.iImage = icon.iconIndex >= 0 ? icon.iconIndex : 0;
    insert.item.iSelectedImage = icon.openIconIndex >= 0 ? icon.openIconIndex : insert.item.iImage;
    insert.item.lParam = reinterpret_cast<LPARAM>(folder);
    insert.item.state = INDEXTOSTATEIMAGEMASK(StateImageFromFlags(folder->flags));
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    if (HTREEITEM item = m_tree.InsertItem(&insert))
        m_nodes[folder] = item;
}

void CRWSelection::OnTreeItemFound(BackupRecord* record)
{
    if (!record || !m_list.m_hWnd)
        return;
    CBackupEngine* engine = TheEngine();
    const WCHAR* storagePath = engine ? engine->GetVersionPath(record, 0) : nullptr;
    const ShellIcon icon = GetItemIcon(storagePath, record, true, false);
    if (icon.imageList && icon.imageList != m_list.GetImageList(LVSIL_SMALL))
        m_list.SetImageList(icon.imageList, LVSIL_SMALL);
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = FindInsertPosition(m_list.m_hWnd, MakeSortParam(m_sortKey, true), record);
    item.lParam = reinterpret_cast<LPARAM>(record);
    item.pszText = LPSTR_TEXTCALLBACKA;
    item.iImage = icon.iconIndex >= 0 ? icon.iconIndex : 0;
    item.state = INDEXTOSTATEIMAGEMASK(StateImageFromFlags(record->flags));
    item.stateMask = STATE_MASK;
    m_list.InsertItem(&item);
}

void CRWSelection::SetRowState(int row, const BackupRecord* record)
{
    m_list.SetItemState(row, INDEXTOSTATEIMAGEMASK(StateImageFromFlags(record->flags)), STATE_MASK);
}

void CRWSelection::OnTreeItemState(BackupRecord* record)
{
    if (!record || !m_list.m_hWnd)
        return;
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(record);
    const int row = m_list.FindItem(&find);
    if (row >= 0) {
        SetRowState(row, record);
        m_list.RedrawItems(row, row);
        m_list.UpdateWindow();
    }
    if (record->flags & RF_DIRECTORY) {
        if (HTREEITEM item = FindTreeItem(record))
            m_tree.SetItemState(item, INDEXTOSTATEIMAGEMASK(StateImageFromFlags(record->flags)), TVIS_STATEIMAGEMASK);
    }
}

// ---- toggles ----

void CRWSelection::ToggleTreeItem(HTREEITEM item)
{
    const auto* record = item ? reinterpret_cast<const BackupRecord*>(m_tree.GetItemData(item)) : nullptr;
    if (!record)
        return;
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestToggleItem(m_hWnd, record) != 0)
        ShowRequestRefused(IDS_ERR_START_TOGGLE_ITEM);
}

void CRWSelection::ToggleListItem(int row)
{
    const auto* record = row >= 0 ? reinterpret_cast<const BackupRecord*>(m_list.GetItemData(row)) : nullptr;
    if (!record)
        return;
    CBackupEngine* engine = TheEngine();
    if (!engine || engine->RequestToggleItem(m_hWnd, record) != 0)
        ShowRequestRefused(IDS_ERR_START_TOGGLE_ITEM);
}

void CRWSelection::OpenFolderItem()
{
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    const auto* record = row >= 0 ? reinterpret_cast<const BackupRecord*>(m_list.GetItemData(row)) : nullptr;
    if (!record || !(record->flags & RF_DIRECTORY))
        return;
    if (HTREEITEM item = FindTreeItem(record)) {
        m_tree.EnsureVisible(item);
        m_tree.SelectItem(item);
    }
}

// ---- notifications ----

BOOL CRWSelection::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_RW_OPEN_FOLDER && HIWORD(wParam) == BN_CLICKED) {
        OpenFolderItem();
        return TRUE;
    }
    return CRestoreWizardPage::OnCommand(wParam, lParam);
}

BOOL CRWSelection::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && m_tree.m_hWnd && header->hwndFrom == m_tree.m_hWnd)
        return OnTreeNotify(header, result);
    if (header && m_list.m_hWnd && header->hwndFrom == m_list.m_hWnd)
        return OnListNotify(header, result);
    return CRestoreWizardPage::OnNotify(wParam, lParam, result);
}

BOOL CRWSelection::OnTreeNotify(const NMHDR* header, LRESULT* result)
{
    switch (header->code) {
    case NM_CLICK: {
        const DWORD position = GetMessagePos();
        TVHITTESTINFO hit = {};
        hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        m_tree.ScreenToClient(&hit.pt);
        HTREEITEM item = m_tree.HitTest(&hit);
        if (item && (hit.flags & TVHT_ONITEMSTATEICON)) {
            ToggleTreeItem(item);
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    case TVN_KEYDOWN: {
        const WORD key = reinterpret_cast<const NMTVKEYDOWN*>(header)->wVKey;
        if (key != VK_SPACE && key != VK_INSERT)
            return FALSE;
        HTREEITEM selected = m_tree.GetSelectedItem();
        ToggleTreeItem(selected);
        if (key == VK_INSERT && selected) {
            if (HTREEITEM next = m_tree.GetNextSiblingItem(selected))
                m_tree.SelectItem(next);
        }
        *result = 1;
        return TRUE;
    }
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW: {
        const auto* change = reinterpret_cast<const NMTREEVIEWA*>(header);
        const auto* record = reinterpret_cast<const BackupRecord*>(change->itemNew.lParam);
        CBackupEngine* engine = TheEngine();
        if (!engine || engine->RequestScanTreeContents(m_hWnd, record) != 0)
            ShowRequestRefused(IDS_ERR_START_SCAN_TREE_CONTENTS);
        *result = 0;
        return TRUE;
    }
    case NM_SETFOCUS:
        // Also gives the default back to Next.
        SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CRWSelection::OnListNotify(const NMHDR* header, LRESULT* result)
{
    switch (header->code) {
    case NM_CLICK:
        if (OnListClick()) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    case LVN_KEYDOWN: {
        const WORD key = reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey;
        if (key != VK_SPACE && key != VK_INSERT)
            return FALSE;
        const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
        ToggleListItem(row);
        if (key == VK_INSERT && row >= 0) {
            const int next = row + 1 < m_list.GetItemCount() ? row + 1 : row;
            m_list.SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_list.EnsureVisible(next, FALSE);
        }
        *result = 1;
        return TRUE;
    }
    case NM_DBLCLK:
        OpenFolderItem();
        *result = 0;
        return TRUE;
    case LVN_COLUMNCLICK:
        OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem);
        *result = 0;
        return TRUE;
    case LVN_GETDISPINFOA:
        OnGetDisplayInfo(reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(header)));
        *result = 0;
        return TRUE;
    case NM_SETFOCUS:
        SetDefID(IDC_RW_OPEN_FOLDER);
        m_list.Invalidate(FALSE);
        return FALSE;
    case NM_KILLFOCUS:
        m_list.Invalidate(FALSE);
        return FALSE;
    default:
        return FALSE;
    }
}

bool CRWSelection::OnListClick()
{
    const DWORD position = GetMessagePos();
    LVHITTESTINFO hit = {};
    hit.pt = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    m_list.ScreenToClient(&hit.pt);
    const int row = m_list.HitTest(&hit);
    if (row < 0)
        return false;
    RECT bounds = {};
    m_list.GetItemRect(row, &bounds, LVIR_BOUNDS);
    const RECT box = ListCheckBoxRect(bounds, m_list.GetColumnWidth(0), m_smallIcon, m_checkImage);
    if (!PtInRect(&box, hit.pt))
        return false;
    ToggleListItem(row);
    return true;
}

void CRWSelection::OnColumnClick(int column)
{
    const int key = column + 1;
    m_sortKey = (m_sortKey == key || m_sortKey == -key) ? -m_sortKey : key;
    m_list.SortItems(CompareRows, MakeSortParam(m_sortKey, true));
}

void CRWSelection::OnGetDisplayInfo(NMLVDISPINFOA* info)
{
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
        return;
    const auto* record = reinterpret_cast<const BackupRecord*>(info->item.lParam);
    std::string text;
    if (record) {
        switch (info->item.iSubItem) {
        case 1: {
            int length = 0;
            const WCHAR* name = LastPart(record, &length);
            text = AnsiOf(name, length);
            break;
        }
        case 2:
            text = FormatBackupTime(record->lastBackup);
            break;
        case 3:
            text = FormatStringText(IDS_FMT_VERSION_COUNT, static_cast<unsigned long>(record->versionCount));
            break;
        case 4:
            text = std::to_string(record->sizeKB) + "K";
            break;
        default:
            break;
        }
    }
    lstrcpynA(info->item.pszText, text.c_str(), info->item.cchTextMax);
}

// ---- the row painter ----

void CRWSelection::DrawRow(const DRAWITEMSTRUCT* item)
{
    // The report windows' painter, names only; with the list's check images it draws each row's
    // check box where the click test looks for it.
    if (item && m_list.m_hWnd)
        DrawItemRow(*item, m_list.m_hWnd, m_normalFont, m_boldFont, &m_rowImage, true, nullptr);
}
