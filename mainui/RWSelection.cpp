#include "RWSelection.h"

#include <cstdio>
#include <ctime>

#include "ActiveView.h"
#include "AppDialogsBase.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "ItemRoutines.h"
#include "ReportLookup.h"
#include "ResourceIds.h"
#include "RestoreWizard.h"
#include "RestoreWizardIds.h"
#include "TessaromApp.h"
#include "UISettings.h"

namespace {

constexpr COLORREF MASK_RED = RGB(255, 0, 0);
constexpr UINT STATE_MASK = 0xF000;  // LVIS_STATEIMAGEMASK, TVIS_STATEIMAGEMASK

struct ColumnSpec {
    UINT header;
    int format;
};
const ColumnSpec kColumns[REPORT_COLUMN_COUNT] = {
    {IDS_COLUMN_TYPE, LVCFMT_CENTER},      {IDS_COLUMN_FILE_NAME, LVCFMT_LEFT}, {IDS_COLUMN_LAST_BACKUP, LVCFMT_LEFT},
    {IDS_COLUMN_REV, LVCFMT_RIGHT},        {IDS_COLUMN_SIZE, LVCFMT_RIGHT},     {IDS_COLUMN_COMPRESSED, LVCFMT_CENTER},
    {IDS_COLUMN_STATE, LVCFMT_LEFT},
};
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

std::string BackupTimeText(const FILETIME& time)
{
    FILETIME local = {};
    SYSTEMTIME parts = {};
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts))
        return std::string();
    std::tm moment = {};
    moment.tm_year = parts.wYear - 1900;
    moment.tm_mon = parts.wMonth - 1;
    moment.tm_mday = parts.wDay;
    moment.tm_wday = parts.wDayOfWeek;
    moment.tm_hour = parts.wHour;
    moment.tm_min = parts.wMinute;
    moment.tm_sec = parts.wSecond;
    char text[256] = {};
    std::strftime(text, sizeof text, LoadText(IDS_FMT_DATE_TIME).c_str(), &moment);
    return text;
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
    if (m_rowDC) {
        if (m_replacedBitmap)
            SelectObject(m_rowDC, m_replacedBitmap);
        DeleteDC(m_rowDC);
    }
    if (m_rowBitmap)
        DeleteObject(m_rowBitmap);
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
    // A report view's list: the seven columns at the Current activity widths, the header
    // pictures, the program's small icons and the page's two fonts.
    const int* widths = UISettings().CurrentAct;
    for (int column = 0; column < REPORT_COLUMN_COUNT; ++column) {
        std::string header = LoadText(kColumns[column].header);
        m_list.InsertColumn(column, header.c_str(), kColumns[column].format, widths[column], column);
    }
    if (HWND header = m_list.GetHeaderCtrl()) {
        const struct {
            int column;
            HBITMAP bitmap;
        } pictures[2] = {{0, FileTypeHeaderBitmap()}, {5, CompressedHeaderBitmap()}};
        for (const auto& picture : pictures) {
            if (!picture.bitmap)
                continue;
            HDITEMA item = {};
            item.mask = HDI_FORMAT | HDI_BITMAP;
            item.fmt = HDF_BITMAP | HDF_CENTER;
            item.hbm = picture.bitmap;
            ::SendMessageA(header, HDM_SETITEMA, picture.column, reinterpret_cast<LPARAM>(&item));
        }
    }
    if (HIMAGELIST icons = SmallIconImages()) {
        m_list.SetImageList(icons, LVSIL_SMALL);
        m_smallIcon = ImageListIconSize(icons);
    }
    MakeFonts();
    if (m_stateImages.GetSafeHandle())
        m_list.SetImageList(m_stateImages, LVSIL_STATE);
    m_list.SetColumnWidth(0, m_list.GetColumnWidth(0) + CHECK_BOX_ROOM);
    m_list.ModifyStyle(0, LVS_SINGLESEL);
    // The rows take their height again now that the images are known.
    m_list.SetFont(m_list.GetFont(), FALSE);
}

void CRWSelection::MakeFonts()
{
    HFONT listFont = m_list.GetFont();
    if (!listFont)
        listFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA face = {};
    GetObjectA(listFont, sizeof face, &face);
    face.lfWeight = FW_NORMAL;
    m_normalFont = CreateFontIndirectA(&face);
    face.lfWeight = FW_BOLD;
    m_boldFont = CreateFontIndirectA(&face);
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
            text = BackupTimeText(record->lastBackup);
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
    if (!item || static_cast<int>(item->itemID) < 0)
        return;
    const int row = static_cast<int>(item->itemID);
    const auto* record = reinterpret_cast<const BackupRecord*>(m_list.GetItemData(row));
    RECT bounds = {};
    m_list.GetItemRect(row, &bounds, LVIR_BOUNDS);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0)
        return;
    // One row image (twice the screen width by one row) kept for the page's life.
    if (!m_rowDC) {
        m_rowDC = CreateCompatibleDC(item->hDC);
        m_rowBitmap = CreateCompatibleBitmap(item->hDC, 2 * GetSystemMetrics(SM_CXSCREEN), height);
        if (m_rowDC && m_rowBitmap)
            m_replacedBitmap = SelectObject(m_rowDC, m_rowBitmap);
    }
    HDC dc = m_rowDC && m_rowBitmap ? m_rowDC : item->hDC;
    const int top = dc == item->hDC ? bounds.top : 0;
    RECT area = {bounds.left, top, bounds.right, top + height};

    const bool focus = ::GetFocus() == m_list.m_hWnd;
    const bool enabled = m_list.IsWindowEnabled() != FALSE;
    const UINT state = m_list.GetItemState(row, LVIS_SELECTED | LVIS_FOCUSED | STATE_MASK);
    const bool selected = (state & LVIS_SELECTED) != 0;
    int background = selected ? (focus || !enabled ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                              : (enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    FillRect(dc, &area, GetSysColorBrush(background));
    if (record) {
        SetTextColor(dc, GetSysColor(selected ? (focus || !enabled ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                                              : (enabled ? COLOR_WINDOWTEXT : COLOR_BTNTEXT)));
        LVITEMA image = {};
        image.mask = LVIF_IMAGE;
        image.iItem = row;
        m_list.GetItem(&image);
        DrawCells(dc, area, record, image.iImage);
    }
    if ((state & LVIS_FOCUSED) && focus && enabled) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        DrawFocusRect(dc, &area);
    }
    if (dc != item->hDC)
        BitBlt(item->hDC, bounds.left, bounds.top, width, height, dc, bounds.left, 0, SRCCOPY);
}

void CRWSelection::DrawCells(HDC dc, const RECT& row, const BackupRecord* record, int image)
{
    HGDIOBJ oldFont = SelectObject(dc, (record->flags & RF_BACKED_UP) ? m_normalFont : m_boldFont);
    SetBkMode(dc, TRANSPARENT);
    int x = row.left;
    const int height = row.bottom - row.top;
    for (int column = 0; column < REPORT_COLUMN_COUNT; ++column) {
        const int width = m_list.GetColumnWidth(column);
        RECT cell = {x, row.top, x + width, row.bottom};
        if (column == 0) {
            // The check box where the click test looks for it, then the icon after it.
            const RECT box = ListCheckBoxRect(cell, width, m_smallIcon, m_checkImage);
            const int stateImage = StateImageFromFlags(record->flags);
            if (m_stateImages.GetSafeHandle())
                m_stateImages.Draw(dc, stateImage, box.left, box.top, ILD_TRANSPARENT);
            HIMAGELIST icons = m_list.GetImageList(LVSIL_SMALL);
            if (icons && image >= 0)
                ImageList_Draw(icons, image, dc, box.right, row.top + (height - m_smallIcon.cy) / 2, ILD_TRANSPARENT);
        } else if (column == 5) {
            HIMAGELIST icons = SmallIconImages();
            const SIZE size = ImageListIconSize(icons);
            if (icons)
                ImageList_Draw(icons, (record->flags & RF_COMPRESSED) ? 1 : 0, dc, x + (width - size.cx) / 2,
                               row.top + (height - size.cy) / 2, ILD_TRANSPARENT);
        } else {
            NMLVDISPINFOA info = {};
            char text[MAX_PATH] = {};
            info.item.mask = LVIF_TEXT;
            info.item.iSubItem = column;
            info.item.lParam = reinterpret_cast<LPARAM>(record);
            info.item.pszText = text;
            info.item.cchTextMax = sizeof text;
            OnGetDisplayInfo(&info);
            RECT textArea = {cell.left + 2, cell.top, cell.right - 2, cell.bottom};
            const UINT align = kColumns[column].format == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
            DrawTextA(dc, text, -1, &textArea, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        x += width;
    }
    SelectObject(dc, oldFont);
}
