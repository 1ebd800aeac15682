#include "ActiveView.h"

#include <algorithm>
#include <cwctype>

#include "ActiveDoc.h"
#include "BackupEngine.h"
#include "BackupRecord.h"
#include "EngineTypes.h"
#include "ItemDialogs.h"
#include "ItemRoutines.h"
#include "MainFrame.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UISettings.h"
#include "UIState.h"

namespace {

struct ColumnSpec {
    UINT header;  // string id
    int format;
};

const ColumnSpec kColumns[REPORT_COLUMN_COUNT] = {
    {IDS_COLUMN_TYPE, LVCFMT_CENTER},         {IDS_COLUMN_FILE_NAME, LVCFMT_LEFT},
    {IDS_COLUMN_LAST_BACKUP, LVCFMT_LEFT},    {IDS_COLUMN_REV, LVCFMT_RIGHT},
    {IDS_COLUMN_SIZE, LVCFMT_RIGHT},          {IDS_COLUMN_COMPRESSED, LVCFMT_CENTER},
    {IDS_COLUMN_STATE, LVCFMT_LEFT},
};
constexpr int FILE_NAME_COLUMN = 1;
constexpr int TYPE_COLUMN = 0;
constexpr int COMPRESSED_COLUMN = 5;
// Child-window ids of the two store views in the main frame.
constexpr UINT STORE_VIEW_FIRST_ID = IDW_PANE_FIRST + 0x10;
// The timer that inserts the rows announced to a shown list within a short while together.
constexpr UINT_PTR kInsertionTimerId = 0x7E51;
constexpr ULONGLONG kInsertionPauseMs = 100;

// The file name of a path: the text after its last "\".
const WCHAR* FileNameOf(const BackupRecord* record, size_t* length)
{
    const WCHAR* path = record->path;
    size_t start = 0;
    for (size_t i = 0; i < record->length; ++i)
        if (path[i] == L'\\')
            start = i + 1;
    *length = record->length - start;
    return path + start;
}

// The extension of a path's file name: the text after its last "." (empty without one).
const WCHAR* ExtensionOf(const BackupRecord* record, size_t* length)
{
    size_t nameLength = 0;
    const WCHAR* name = FileNameOf(record, &nameLength);
    for (size_t i = nameLength; i > 0; --i) {
        if (name[i - 1] == L'.') {
            *length = nameLength - i;
            return name + i;
        }
    }
    *length = 0;
    return name + nameLength;
}

// Case-insensitive under the run-time library's locale (the user's) over the shorter length;
// when that part is equal, the shorter text first.
int CompareTexts(const WCHAR* a, size_t aLength, const WCHAR* b, size_t bLength)
{
    const size_t common = aLength < bLength ? aLength : bLength;
    for (size_t i = 0; i < common; ++i) {
        const wint_t x = towupper(a[i]);
        const wint_t y = towupper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (aLength == bLength)
        return 0;
    return aLength < bLength ? -1 : 1;
}

int CompareNames(const BackupRecord* a, const BackupRecord* b, bool namesOnly)
{
    if (!namesOnly)
        return CompareTexts(a->path, a->length, b->path, b->length);
    size_t aLength = 0, bLength = 0;
    const WCHAR* aName = FileNameOf(a, &aLength);
    const WCHAR* bName = FileNameOf(b, &bLength);
    return CompareTexts(aName, aLength, bName, bLength);
}

// Local time in whole seconds, as the column shows it.
uint64_t LocalSeconds(const FILETIME& time)
{
    FILETIME local = {};
    if (!FileTimeToLocalFileTime(&time, &local))
        local = time;
    return ((static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime) / 10000000u;
}

int Sign(int64_t value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM sortParam)
{
    return CompareItems(reinterpret_cast<const BackupRecord*>(a), reinterpret_cast<const BackupRecord*>(b),
                        sortParam);
}

LPARAM RowData(HWND list, int row)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return item.lParam;
}

}  // namespace

// ---- sort order ----

LPARAM MakeSortParam(int sortKey, bool namesOnly)
{
    LPARAM param = sortKey > 0 ? (sortKey & SORT_PARAM_KEY_MASK) : ((-sortKey & SORT_PARAM_KEY_MASK) | SORT_PARAM_DESCENDING);
    if (namesOnly)
        param |= SORT_PARAM_NAMES_ONLY;
    return param;
}

int CompareItems(const BackupRecord* a, const BackupRecord* b, LPARAM sortParam)
{
    // Rows without a record last, folders first, drive folders before network folders: in
    // both directions.
    if (!a)
        return b ? 1 : 0;
    if (!b)
        return -1;
    const bool aFolder = (a->flags & RF_DIRECTORY) != 0;
    const bool bFolder = (b->flags & RF_DIRECTORY) != 0;
    if (aFolder != bFolder)
        return aFolder ? -1 : 1;
    if (aFolder) {
        const bool aNetwork = a->length > 0 && a->path[0] == L'\\';
        const bool bNetwork = b->length > 0 && b->path[0] == L'\\';
        if (aNetwork != bNetwork)
            return aNetwork ? 1 : -1;
    }

    const int key = static_cast<int>(sortParam & SORT_PARAM_KEY_MASK);
    const bool namesOnly = (sortParam & SORT_PARAM_NAMES_ONLY) != 0;
    int result = 0;
    switch (key) {
    case SORT_BY_EXTENSION: {
        size_t aLength = 0, bLength = 0;
        const WCHAR* aExtension = ExtensionOf(a, &aLength);
        const WCHAR* bExtension = ExtensionOf(b, &bLength);
        result = CompareTexts(aExtension, aLength, bExtension, bLength);
        break;
    }
    case SORT_BY_NAME:
        result = CompareNames(a, b, namesOnly);
        break;
    case SORT_BY_LAST_BACKUP: {
        const uint64_t x = LocalSeconds(a->lastBackup);
        const uint64_t y = LocalSeconds(b->lastBackup);
        result = x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    // The differences are 32-bit in the stored form; only their sign counts.
    case SORT_BY_VERSIONS:
        result = Sign(static_cast<int32_t>(a->versionCount - b->versionCount));
        break;
    case SORT_BY_SIZE:
        result = Sign(static_cast<int32_t>(a->sizeKB - b->sizeKB));
        break;
    case SORT_BY_COMPRESSED:
        result = Sign(static_cast<int>(a->flags & RF_COMPRESSED) - static_cast<int>(b->flags & RF_COMPRESSED));
        break;
    case SORT_BY_STATE:
        // The painter's shortening marks (above 0x7FF) never count.
        result = Sign(static_cast<int>(a->flags & 0x7FF) - static_cast<int>(b->flags & 0x7FF));
        break;
    default:
        break;
    }
    if (result == 0 && key != SORT_BY_NAME)
        result = CompareNames(a, b, namesOnly);
    return (sortParam & SORT_PARAM_DESCENDING) ? -result : result;
}

int FindInsertPosition(HWND list, LPARAM sortParam, const BackupRecord* record)
{
    int low = 0;
    int high = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    while (low < high) {
        const int middle = (low + high) / 2;
        const int order = CompareItems(record, reinterpret_cast<const BackupRecord*>(RowData(list, middle)), sortParam);
        if (order < 0)
            high = middle;
        else if (order > 0)
            low = middle + 1;
        else
            return middle + 1;
    }
    return low;
}

// ---- the view ----

CView* CActiveView::NewView()
{
    return new CActiveView;
}

CActiveView* CActiveView::CreateStoreView(CActiveDoc* document, CWnd* parent)
{
    auto* view = new CActiveView;
    view->m_storeView = true;
    CCreateContext context;
    context.m_pCurrentDoc = document;
    // Hidden (no WS_VISIBLE): it only keeps rows. Its id keeps it apart from the MDI client.
    const RECT none = {0, 0, 0, 0};
    const UINT id = STORE_VIEW_FIRST_ID + static_cast<UINT>(document->GetKind());
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_BORDER, none, parent, id, &context)) {
        delete view;
        return nullptr;
    }
    return view;
}

CActiveView::~CActiveView()
{
    if (m_normalFont)
        DeleteObject(m_normalFont);
    if (m_boldFont)
        DeleteObject(m_boldFont);
    m_rowImage.Release();
}

CActiveDoc* CActiveView::GetDocument() const
{
    return static_cast<CActiveDoc*>(CListView::GetDocument());
}

int CActiveView::GetKind() const
{
    const CActiveDoc* document = GetDocument();
    return document ? document->GetKind() : REPORT_KIND_NOT_SET;
}

BOOL CActiveView::PreCreateWindow(CREATESTRUCTA& cs)
{
    return CListView::PreCreateWindow(cs);
}

namespace {

// A normal and a bold font of the list's face and height.
void MakeReportFonts(HWND list, HFONT* normalFont, HFONT* boldFont)
{
    HFONT listFont = reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0));
    if (!listFont)
        listFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA face = {};
    GetObjectA(listFont, sizeof face, &face);
    HDC dc = ::GetDC(list);
    HGDIOBJ old = SelectObject(dc, listFont);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ::ReleaseDC(list, dc);

    LOGFONTA made = {};
    made.lfHeight = metrics.tmHeight;
    made.lfItalic = metrics.tmItalic;
    made.lfUnderline = metrics.tmUnderlined;
    made.lfStrikeOut = metrics.tmStruckOut;
    made.lfCharSet = metrics.tmCharSet;
    lstrcpynA(made.lfFaceName, face.lfFaceName, LF_FACESIZE);
    made.lfWeight = FW_NORMAL;
    *normalFont = CreateFontIndirectA(&made);
    made.lfWeight = FW_BOLD;
    *boldFont = CreateFontIndirectA(&made);
}

}  // namespace

void SetUpReportList(HWND list, HFONT* normalFont, HFONT* boldFont)
{
    // Report rows drawn by the view; the selection stays visible when another window has the
    // focus; the image lists belong to the application or the shell, not to the list.
    LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    style = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_SHAREIMAGELISTS;
    SetWindowLongPtrA(list, GWL_STYLE, style);

    const int* widths = UISettings().CurrentAct;
    for (int column = 0; column < REPORT_COLUMN_COUNT; ++column) {
        std::string header = LoadText(kColumns[column].header);
        LVCOLUMNA heading = {};
        heading.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        heading.fmt = kColumns[column].format;
        heading.cx = widths[column];
        heading.pszText = header.data();
        heading.iSubItem = column;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading));
    }
    // Columns 0 and 5 show the application's header bitmaps in place of their letters.
    HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
    const struct {
        int column;
        HBITMAP bitmap;
    } pictures[2] = {{TYPE_COLUMN, FileTypeHeaderBitmap()}, {COMPRESSED_COLUMN, CompressedHeaderBitmap()}};
    for (const auto& picture : pictures) {
        if (!header || !picture.bitmap)
            continue;
        HDITEMA item = {};
        item.mask = HDI_FORMAT | HDI_BITMAP;
        item.fmt = HDF_BITMAP | HDF_CENTER;
        item.hbm = picture.bitmap;
        ::SendMessageA(header, HDM_SETITEMA, picture.column, reinterpret_cast<LPARAM>(&item));
    }
    if (HIMAGELIST images = SmallIconImages())
        ::SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    MakeReportFonts(list, normalFont, boldFont);
}

int CActiveView::OnCreate()
{
    SetUpReportList(m_hWnd, &m_normalFont, &m_boldFont);
    CreateTitleTip();
    return 0;
}

void CActiveView::OnInitialUpdate()
{
    CListView::OnInitialUpdate();
}

void CActiveView::OnUpdate(CView*, LPARAM, CObject*)
{
    RestorePlacement();
}

void CActiveView::RestorePlacement()
{
    // The Current activity window takes the saved place once, when its title first names it.
    if (!m_placementPending || m_storeView || GetKind() != LIST_ACTIVITY)
        return;
    m_placementPending = 0;
    CFrameWnd* frame = GetParentFrame();
    if (!frame || !frame->m_hWnd)
        return;
    const RECT& r = UISettings().MDIChild;
    ::MoveWindow(frame->m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (UISettings().MDIChildMaximized) {
        if (CMainFrame* main = TheMainFrame())
            main->MDIMaximize(frame);
    }
}

void CActiveView::OnDraw(CDC*)
{
}

void CActiveView::SaveLayout()
{
    if (m_storeView || GetKind() != LIST_ACTIVITY || !m_hWnd)
        return;
    // A window that was never shown keeps the stored layout.
    CMainFrame* main = TheMainFrame();
    if (!main || main->FirstShowPending())
        return;
    UISettingsRecord& settings = UISettings();
    for (int column = 0; column < REPORT_COLUMN_COUNT; ++column) {
        const int width = static_cast<int>(::SendMessageA(m_hWnd, LVM_GETCOLUMNWIDTH, column, 0));
        if (width > 0)
            settings.CurrentAct[column] = width;
    }
    CFrameWnd* frame = GetParentFrame();
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!frame || !frame->m_hWnd || !frame->GetWindowPlacement(&placement))
        return;
    settings.MDIChild = placement.rcNormalPosition;
    settings.MDIChildMaximized = MaximizedFlagOf(placement, settings.MDIChildMaximized);
}

BackupRecord* CActiveView::RecordAt(int row) const
{
    return reinterpret_cast<BackupRecord*>(RowData(m_hWnd, row));
}

int CActiveView::RowOf(const BackupRecord* record) const
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(record);
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

int CActiveView::RowCount() const
{
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

int CActiveView::AddItem(BackupRecord* record, const WCHAR*)
{
    // The icon is the shell's for the item's latest version when the row is first drawn: a row
    // that is never drawn costs no shell lookup.
    const int position = FindInsertPosition(m_hWnd, MakeSortParam(m_sortKey, m_namesOnly), record);
    LVITEMA item = {};
    item.mask = LVIF_PARAM | LVIF_TEXT | LVIF_IMAGE;
    item.iItem = position;
    item.lParam = reinterpret_cast<LPARAM>(record);
    item.iImage = I_IMAGECALLBACK;
    item.pszText = LPSTR_TEXTCALLBACKA;
    const int row = static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // The row the sequencer works on next keeps pointing at the same record.
    if (row >= 0 && OperationSequence.active && OperationSequence.targetList == m_hWnd &&
        OperationSequence.rowCursor >= row)
        ++OperationSequence.rowCursor;
    return row;
}

void CActiveView::TakeNewItem(BackupRecord* record)
{
    // A sequence's cursor counts rows, so its list takes them at once.
    if (OperationSequence.active && OperationSequence.targetList == m_hWnd) {
        AddItem(record, nullptr);
        return;
    }
    const bool first = m_waitingRows.empty();
    m_waitingRows.push_back(record);
    // A list on the screen takes the rows that came within a short while together, so that it
    // is redrawn once for them rather than scrolled and redrawn for each; one nobody sees takes
    // them when it is next painted or read.
    if (first && CanBeSeen()) {
        const ULONGLONG since = GetTickCount64() - m_lastInsertion;
        const UINT delay = since >= kInsertionPauseMs ? 1 : static_cast<UINT>(kInsertionPauseMs - since);
        m_insertionTimer = ::SetTimer(m_hWnd, kInsertionTimerId, delay, nullptr) != 0;
        if (!m_insertionTimer)
            InsertWaitingRows();
    }
}

void CActiveView::StopInsertionTimer()
{
    if (m_insertionTimer) {
        ::KillTimer(m_hWnd, kInsertionTimerId);
        m_insertionTimer = false;
    }
}

void CActiveView::InsertWaitingRows()
{
    StopInsertionTimer();
    if (m_waitingRows.empty() || m_quietAccess || !m_hWnd)
        return;
    std::vector<BackupRecord*> waiting;
    waiting.swap(m_waitingRows);
    ++m_quietAccess;
    // On the screen the list is drawn once afterwards instead of scrolling for every new row.
    const bool freeze = waiting.size() > 1 && CanBeSeen();
    if (freeze)
        ::SendMessageA(m_hWnd, WM_SETREDRAW, FALSE, 0);
    for (BackupRecord* record : waiting)
        AddItem(record, nullptr);
    if (freeze) {
        ::SendMessageA(m_hWnd, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
    --m_quietAccess;
    m_lastInsertion = GetTickCount64();
}

std::vector<BackupRecord*> CActiveView::TakeWaitingRows()
{
    StopInsertionTimer();
    std::vector<BackupRecord*> waiting;
    waiting.swap(m_waitingRows);
    return waiting;
}

void CActiveView::AdoptWaitingRows(const std::vector<BackupRecord*>& records)
{
    // Inserted when the list is next read or painted.
    m_waitingRows.insert(m_waitingRows.end(), records.begin(), records.end());
}

bool CActiveView::CanBeSeen() const
{
    // Shown, and not inside a minimized main window (whose windows are not painted).
    return ::IsWindowVisible(m_hWnd) && !::IsIconic(::GetAncestor(m_hWnd, GA_ROOT));
}

bool CActiveView::IsWaiting(const BackupRecord* record) const
{
    return std::find(m_waitingRows.begin(), m_waitingRows.end(), record) != m_waitingRows.end();
}

LRESULT CActiveView::SendQuietly(UINT message, WPARAM wParam, LPARAM lParam)
{
    ++m_quietAccess;
    const LRESULT result = ::SendMessageA(m_hWnd, message, wParam, lParam);
    --m_quietAccess;
    return result;
}

int CActiveView::QuietRowOf(const BackupRecord* record)
{
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    find.lParam = reinterpret_cast<LPARAM>(record);
    return static_cast<int>(SendQuietly(LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
}

void CActiveView::UpdateItem(BackupRecord* record)
{
    // A waiting record takes its place by what it holds when it is inserted.
    if (IsWaiting(record))
        return;
    const int row = QuietRowOf(record);
    if (row < 0)
        return;
    // A list nobody can see has nothing to redraw.
    if (CanBeSeen()) {
        ::SendMessageA(m_hWnd, LVM_REDRAWITEMS, row, row);
        ::UpdateWindow(m_hWnd);
    }
    // Rows do not move while an operation runs.
    m_resortNeeded = 1;
}

void CActiveView::RemoveItem(BackupRecord* record)
{
    // The record may already be freed: only its pointer is compared.
    const auto waiting = std::find(m_waitingRows.begin(), m_waitingRows.end(), record);
    if (waiting != m_waitingRows.end()) {
        m_waitingRows.erase(waiting);
        return;
    }
    const int row = QuietRowOf(record);
    if (row < 0)
        return;
    SendQuietly(LVM_DELETEITEM, row, 0);
    // A row deleted above the sequencer's cursor moves the rows below it up by one.
    if (OperationSequence.active && OperationSequence.targetList == m_hWnd && row < OperationSequence.rowCursor)
        --OperationSequence.rowCursor;
}

void CActiveView::ResortIfDirty()
{
    if (!m_resortNeeded)
        return;
    SortRows();
}

void CActiveView::SortRows()
{
    // Waiting records are not part of it: they are inserted at their places under the key then.
    SendQuietly(LVM_SORTITEMS, static_cast<WPARAM>(MakeSortParam(m_sortKey, m_namesOnly)),
                reinterpret_cast<LPARAM>(CompareRows));
    m_resortNeeded = 0;
}

void CActiveView::SetSortKey(int sortKey)
{
    m_sortKey = sortKey;
    if (m_hWnd && RowCount() > 1)
        SortRows();
}

void CActiveView::OnColumnClick(int column)
{
    const int key = column + 1;
    m_sortKey = (m_sortKey == key || m_sortKey == -key) ? -m_sortKey : key;
    SortRows();
}

void CActiveView::OnGetDisplayInfo(NMLVDISPINFOA* info)
{
    AnswerRowImage(info->item);
    // Until the rows are painted from their records, the File name column shows the path (or
    // the file name) as text.
    if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0)
        return;
    info->item.pszText[0] = 0;
    const BackupRecord* record = reinterpret_cast<const BackupRecord*>(info->item.lParam);
    if (!record)
        record = RecordAt(info->item.iItem);
    if (!record || info->item.iSubItem != FILE_NAME_COLUMN)
        return;
    size_t length = record->length;
    const WCHAR* text = record->path;
    if (m_namesOnly)
        text = FileNameOf(record, &length);
    const int written = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), info->item.pszText,
                                            info->item.cchTextMax - 1, nullptr, nullptr);
    info->item.pszText[written > 0 ? written : 0] = 0;
}

void CActiveView::AnswerRowImage(LVITEMA& item)
{
    if (!(item.mask & LVIF_IMAGE) || item.iSubItem != 0)
        return;
    // A store view's rows are never drawn; moved rows are looked up where they are drawn.
    item.iImage = I_IMAGECALLBACK;
    if (m_storeView || m_iconLookupsHeld > 0)
        return;
    const BackupRecord* record = reinterpret_cast<const BackupRecord*>(item.lParam);
    if (!record)
        record = RecordAt(item.iItem);
    if (!record)
        return;
    item.iImage = LookUpRowIcon(record);
    item.mask |= LVIF_DI_SETITEM;  // the list keeps it: one lookup per row
}

int CActiveView::LookUpRowIcon(const BackupRecord* record)
{
    CBackupEngine* engine = TheEngine();
    const WCHAR* versionPath = engine ? engine->GetVersionPath(record, 0) : nullptr;
    const ShellIcon icon = GetItemIcon(versionPath, record, true, false);
    if (icon.imageList &&
        icon.imageList != reinterpret_cast<HIMAGELIST>(SendQuietly(LVM_GETIMAGELIST, LVSIL_SMALL, 0)))
        SendQuietly(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icon.imageList));
    return icon.imageList && icon.iconIndex >= 0 ? icon.iconIndex : I_IMAGENONE;
}

BOOL CActiveView::OnEraseBackground(HDC dc)
{
    // Only the part that no row covers: right of the rows and below them.
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    HBRUSH brush = GetSysColorBrush(::IsWindowEnabled(m_hWnd) ? COLOR_WINDOW : COLOR_BTNFACE);
    const int rows = RowCount();
    if (rows == 0) {
        FillRect(dc, &client, brush);
        return TRUE;
    }
    RECT last = {};
    last.left = LVIR_BOUNDS;
    ::SendMessageA(m_hWnd, LVM_GETITEMRECT, rows - 1, reinterpret_cast<LPARAM>(&last));
    RECT right = {last.right, client.top, client.right, client.bottom};
    RECT below = {client.left, last.bottom, client.right, client.bottom};
    if (right.left < right.right)
        FillRect(dc, &right, brush);
    if (below.top < below.bottom)
        FillRect(dc, &below, brush);
    return TRUE;
}

void CActiveView::OnDestroy()
{
    DestroyTitleTip();
    if (!m_storeView) {
        CloseItemDialogsOfView(this);
        // The engine empties the lists that only this window showed (without item messages).
        if (CBackupEngine* engine = TheEngine()) {
            if (GetKind() == LIST_BACKED_UP)
                engine->ClearBrowseList();
            else if (GetKind() == LIST_SIMILAR)
                engine->ClearSimilarList();
        }
        SaveLayout();
    }
}

LRESULT CActiveView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Whoever reads or changes the rows meets the waiting records in their places, and so does
    // the first painting after the list was hidden; rows that came while it was shown wait for
    // their timer.
    const bool listMessage = message >= LVM_FIRST && message < LVM_FIRST + 0x100;
    const bool painting = message == WM_PAINT || message == WM_PRINTCLIENT;
    if (!m_waitingRows.empty() && (listMessage || (painting && !m_insertionTimer)))
        InsertWaitingRows();
    switch (message) {
    case WM_TIMER:
        if (wParam == kInsertionTimerId) {
            InsertWaitingRows();
            return 0;
        }
        break;
    case WM_CREATE: {
        const LRESULT created = CListView::WindowProc(message, wParam, lParam);
        if (created == -1)
            return -1;
        return OnCreate();
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_ERASEBKGND:
        return OnEraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // The selection's colours depend on the focus.
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        break;
    case WM_MOUSEMOVE: {
        const LRESULT handled = CListView::WindowProc(message, wParam, lParam);
        OnMouseMoveTip(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
        return handled;
    }
    default:
        break;
    }
    return CListView::WindowProc(message, wParam, lParam);
}

BOOL CActiveView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        switch (header->code) {
        case LVN_GETDISPINFOA:
            OnGetDisplayInfo(reinterpret_cast<NMLVDISPINFOA*>(lParam));
            *result = 0;
            return TRUE;
        case LVN_GETDISPINFOW:
            // Only the image: the text is asked for in the list's ANSI form.
            AnswerRowImage(reinterpret_cast<NMLVDISPINFOA*>(lParam)->item);
            *result = 0;
            return TRUE;
        case LVN_COLUMNCLICK:
            OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            *result = 0;
            return TRUE;
        case NM_RCLICK:
            ShowContextMenu();
            *result = 0;
            return TRUE;
        case NM_DBLCLK:
        case NM_RETURN:
            OnOpenRow();
            *result = 0;
            return TRUE;
        case LVN_ITEMCHANGED: {
            // A row that becomes selected in the Similar name search results window fills an
            // open rename-or-move dialog.
            const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
                !(change->uOldState & LVIS_SELECTED) && !m_storeView)
                OnSimilarRowSelected(this);
            *result = 0;
            return TRUE;
        }
        case LVN_KEYDOWN:
            if (reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                RunViewCommand(ID_DELETE_SELECTED);
            *result = 0;
            return TRUE;
        default:
            break;
        }
    }
    return CListView::OnChildNotify(message, wParam, lParam, result);
}

void CActiveView::PostNcDestroy()
{
    // Store views live as long as the program; a window's view goes with its window.
    if (!m_storeView)
        CListView::PostNcDestroy();
}
