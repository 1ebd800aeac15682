// The main frame's status bar: progress and Abort panes drawn by us, used and free sizes.
#include "ProgressStatusBar.h"

#include <algorithm>
#include <initializer_list>

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "EngineTypes.h"
#include "ResourceIds.h"
#include "TessaromApp.h"
#include "UIState.h"

namespace {

// Fills a string-table format that takes unsigned numbers ("%lu", "%d") and "%%". The texts
// come from our own string table, but they are still never handed to printf as a format: the
// numbers here can be wider than the format's "long".
std::string FillNumbers(const std::string& format, std::initializer_list<uint64_t> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < format.size() && (format[end] == 'l' || format[end] == 'h'))
            ++end;
        if (end < format.size() && (format[end] == 'u' || format[end] == 'd' || format[end] == 'i')) {
            out += next != values.end() ? std::to_string(*next++) : std::string();
            i = end;
            continue;
        }
        out += format[i];
    }
    return out;
}

// Progress text of each operation kind, and the whole-storage form where there is one.
struct ProgressText {
    UINT text;
    UINT wholeStorage;  // 0: none
};
constexpr ProgressText kProgressTexts[] = {
    {IDS_PROGRESS_READ_DATABASE, 0},                               // OP_READ_DATABASE
    {IDS_PROGRESS_VALIDATE, 0},                                    // OP_VALIDATE
    {IDS_PROGRESS_MOVE, 0},                                        // OP_MOVE
    {IDS_PROGRESS_DELETE, IDS_PROGRESS_DELETE_ALL},                // OP_DELETE
    {IDS_PROGRESS_RESTORE, IDS_PROGRESS_RESTORE_ALL},              // OP_RESTORE
    {IDS_PROGRESS_READ_FOLDER, 0},                                 // OP_READ_FOLDER
    {IDS_PROGRESS_COMPACT, 0},                                     // OP_COMPACT
    {IDS_PROGRESS_DELETE_OLD_VERSIONS, 0},                         // OP_DELETE_OLD_VERSIONS
    {IDS_PROGRESS_FIND_SIMILAR, 0},                                // OP_FIND_SIMILAR
    {IDS_PROGRESS_CHANGE_PARAMETERS, 0},                           // OP_CHANGE_PARAMETERS
    {IDS_PROGRESS_BACKUP_ALL, 0},                                  // OP_BACKUP_ALL
    {IDS_PROGRESS_COMPARE, IDS_PROGRESS_COMPARE_ALL},              // OP_COMPARE
    {IDS_PROGRESS_IDLE, 0},                                        // OP_SET_STATE
    {IDS_PROGRESS_CLEAR_ACTIVITY, IDS_PROGRESS_CLEAR_ALL_ACTIVITY},  // OP_CLEAR_ACTIVITY
    {IDS_PROGRESS_RESTORE_SELECTED, 0},                            // OP_RESTORE_SELECTED
    {IDS_PROGRESS_REBUILD, 0},                                     // OP_REBUILD
    {IDS_PROGRESS_AUTO_BACKUP, 0},                                 // OP_AUTO_BACKUP
};
constexpr int kProgressKinds = static_cast<int>(sizeof(kProgressTexts) / sizeof(kProgressTexts[0]));
static_assert(kProgressKinds == OP_AUTO_BACKUP + 1);

// The sequencer works on no item and no list: the operation covers the whole storage.
bool SequenceHasNoTarget()
{
    return OperationSequence.targetItem == nullptr && OperationSequence.targetList == nullptr;
}

}  // namespace

// ---- figures ----

uint32_t ProgressFigures::Percent(uint32_t position, uint32_t total)
{
    const uint64_t t = total ? total : 1;
    return static_cast<uint32_t>((static_cast<uint64_t>(position) * 100 + t / 2) / t);
}

int ProgressFigures::BarEnd(int left, int width, uint32_t position, uint32_t total)
{
    const uint64_t t = total ? total : 1;
    const uint64_t filled = (static_cast<uint64_t>(position) * static_cast<uint64_t>(width) + t / 2) / t;
    return left + static_cast<int>(std::min<uint64_t>(filled, static_cast<uint64_t>(width)));
}

uint32_t ProgressFigures::RepaintStep(uint32_t total, uint32_t width)
{
    if (width == 0)
        return 0;
    // Summed in 64 bits so a total near the top of the range cannot wrap to a step of 0.
    const uint64_t t = total ? total : 1;
    return static_cast<uint32_t>((t + width - 1) / width);
}

uint32_t ProgressFigures::RepaintThreshold(uint32_t step, uint32_t position)
{
    if (step == 0)
        return 0;
    return step * (position / step) - step / 2;
}

UINT ProgressTextId(int kind, bool wholeStorage)
{
    if (kind < 0 || kind >= kProgressKinds)
        return IDS_PROGRESS_IDLE;
    const ProgressText& entry = kProgressTexts[kind];
    return wholeStorage && entry.wholeStorage ? entry.wholeStorage : entry.text;
}

std::string FormatProgressText(int kind, bool wholeStorage, uint32_t percent, uint32_t item,
                               uint32_t itemCount)
{
    return FillNumbers(LoadText(ProgressTextId(kind, wholeStorage)), {percent, item, itemCount});
}

std::string FormatMegabytes(uint64_t kilobytes, UINT formatId)
{
    const uint64_t tenths = (kilobytes * 10 + 512) / 1024;
    return FillNumbers(LoadText(formatId), {tenths / 10, tenths % 10});
}

uint64_t GetAvailableSpaceKB()
{
    CBackupEngine* engine = TheEngine();
    if (!engine)
        return 0;
    const CBackupSettings& settings = TheBackupSettings();
    const uint64_t free = engine->GetFreeSpaceKB(0);
    const uint64_t reserve = static_cast<uint64_t>(std::max(settings.FreeSpaceLimit, 0)) * 1024;
    const uint64_t room = free > reserve ? free - reserve : 0;
    const uint64_t limit = static_cast<uint64_t>(std::max(settings.MaxTotalSize, 0)) * 1024;
    const LONG usedKB = engine->Counters().storageUsedKB;
    const uint64_t used = usedKB > 0 ? static_cast<uint64_t>(usedKB) : 0;
    if (limit == 0 || limit >= room + used)
        return room;
    return limit > used ? limit - used : 0;
}

// ---- the bar ----

CProgressStatusBar::~CProgressStatusBar()
{
    if (m_offscreen) {
        SelectObject(m_offscreen, m_replacedBitmap);
        DeleteDC(m_offscreen);
    }
    if (m_offscreenBitmap)
        DeleteObject(m_offscreenBitmap);
}

bool CProgressStatusBar::CreateBar(CWnd* frame)
{
    static const UINT kIndicators[STATUS_PANE_COUNT] = {
        0,  // the message pane
        IDS_INDICATOR_PROGRESS,
        IDS_INDICATOR_ABORT,
        IDS_INDICATOR_USED,
        IDS_INDICATOR_FREE,
    };
    if (!Create(frame) || !SetIndicators(kIndicators, STATUS_PANE_COUNT))
        return false;
    SetPaneStyle(PANE_PROGRESS, GetPaneStyle(PANE_PROGRESS) | SBPS_OWNERDRAW);
    SetPaneText(PANE_ABORT, "", FALSE);
    SetPaneStyle(PANE_ABORT, GetPaneStyle(PANE_ABORT) | SBPS_OWNERDRAW);
    return true;
}

void CProgressStatusBar::InvalidatePanes(bool withAbortPane)
{
    if (!m_hWnd)
        return;
    RECT rect;
    if (GetItemRect(PANE_PROGRESS, &rect))
        ::InvalidateRect(m_hWnd, &rect, FALSE);
    if (withAbortPane && GetItemRect(PANE_ABORT, &rect))
        ::InvalidateRect(m_hWnd, &rect, FALSE);
    ::UpdateWindow(m_hWnd);
}

LRESULT CProgressStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_LBUTTONDOWN: {
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (PaneContains(PANE_ABORT, at)) {
            OnLeftButtonDown(at);
            return 0;
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (m_abortPressed) {
            OnMouseMove({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (m_abortPressed) {
            OnLeftButtonUp();
            return 0;
        }
        break;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a box opened): the button comes up without aborting.
        if (m_abortPressed && reinterpret_cast<HWND>(lParam) != m_hWnd) {
            m_abortPressed = false;
            SetAbortText("");
        }
        break;
    default:
        break;
    }
    return CStatusBar::WindowProc(message, wParam, lParam);
}

bool CProgressStatusBar::PaneContains(int pane, POINT at)
{
    RECT rect;
    return GetItemRect(pane, &rect) && PtInRect(&rect, at);
}

void CProgressStatusBar::SetAbortText(const char* text)
{
    if (GetPaneText(PANE_ABORT) == text)
        return;
    SetPaneText(PANE_ABORT, text, FALSE);
    InvalidatePanes(true);
}

void CProgressStatusBar::OnLeftButtonDown(POINT /*at*/)
{
    ::SetCapture(m_hWnd);
    m_abortPressed = true;
    SetAbortText("1");
}

void CProgressStatusBar::OnMouseMove(POINT at)
{
    SetAbortText(PaneContains(PANE_ABORT, at) ? "1" : "");
}

void CProgressStatusBar::OnLeftButtonUp()
{
    // Released anywhere: the press counts, so the user is never left without a way to stop.
    if (CBackupEngine* engine = TheEngine())
        engine->Abort();
    m_abortPressed = false;
    ReleaseCapture();
    if (!GetPaneText(PANE_ABORT).empty())
        SetAbortText("");
    OperationSequence.cancel = true;
}

void CProgressStatusBar::OnPaint()
{
    // The two panes are drawn by us straight after the control paints the rest, so the control's
    // own drawing never shows through them.
    RECT progress = {}, abort = {};
    const bool haveProgress = GetItemRect(PANE_PROGRESS, &progress) != FALSE;
    const bool haveAbort = GetItemRect(PANE_ABORT, &abort) != FALSE;
    if (haveProgress)
        ::ValidateRect(m_hWnd, &progress);
    if (haveAbort)
        ::ValidateRect(m_hWnd, &abort);
    Default();
    HDC dc = ::GetDC(m_hWnd);
    if (!dc)
        return;
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.hwndItem = m_hWnd;
    item.hDC = dc;
    if (haveProgress) {
        item.itemID = PANE_PROGRESS;
        item.rcItem = progress;
        DrawItem(&item);
    }
    if (haveAbort) {
        const std::string text = GetPaneText(PANE_ABORT);
        item.itemID = PANE_ABORT;
        item.rcItem = abort;
        item.itemData = reinterpret_cast<ULONG_PTR>(text.c_str());
        DrawItem(&item);
    }
    ::ReleaseDC(m_hWnd, dc);
}

bool CProgressStatusBar::EnsureOffscreen(HDC screen)
{
    if (m_offscreen)
        return true;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    m_offscreenWidth = GetSystemMetrics(SM_CXSCREEN);
    m_offscreenHeight = std::max<LONG>(client.bottom - client.top, 1);
    m_offscreen = CreateCompatibleDC(screen);
    if (!m_offscreen)
        return false;
    m_offscreenBitmap = CreateCompatibleBitmap(screen, m_offscreenWidth, m_offscreenHeight);
    if (!m_offscreenBitmap) {
        DeleteDC(m_offscreen);
        m_offscreen = nullptr;
        return false;
    }
    m_replacedBitmap = SelectObject(m_offscreen, m_offscreenBitmap);
    return true;
}

void CProgressStatusBar::DrawItem(LPDRAWITEMSTRUCT item)
{
    const int pane = static_cast<int>(item->itemID);
    if (pane != PANE_PROGRESS && pane != PANE_ABORT)
        return;
    if (!EnsureOffscreen(item->hDC))
        return;
    const RECT target = item->rcItem;
    const int width = std::min<int>(target.right - target.left, m_offscreenWidth);
    const int height = std::min<int>(target.bottom - target.top, m_offscreenHeight);
    if (width <= 0 || height <= 0)
        return;

    HGDIOBJ oldFont = nullptr;
    if (HFONT font = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)))
        oldFont = SelectObject(m_offscreen, font);
    RECT frame = {0, 0, width, height};
    FillRect(m_offscreen, &frame, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(m_offscreen, &frame, BDR_SUNKENOUTER, BF_RECT);
    RECT inner = frame;
    InflateRect(&inner, -1, -1);
    if (pane == PANE_PROGRESS) {
        DrawProgressPane(m_offscreen, inner);
    } else {
        const char* text = reinterpret_cast<const char*>(item->itemData);
        DrawAbortPane(m_offscreen, inner, text && text[0]);
    }
    if (oldFont)
        SelectObject(m_offscreen, oldFont);
    BitBlt(item->hDC, target.left, target.top, width, height, m_offscreen, 0, 0, SRCCOPY);
}

void CProgressStatusBar::DrawProgressPane(HDC dc, RECT inner)
{
    const int width = inner.right - inner.left;
    ProgressStateRecord& progress = ProgressState;
    if (width > 0 && OperationRunning) {
        progress.repaintStep = ProgressFigures::RepaintStep(progress.total, static_cast<uint32_t>(width));
        progress.repaintThreshold = ProgressFigures::RepaintThreshold(progress.repaintStep, progress.position);
    }
    const bool wholeStorage = SequenceHasNoTarget();
    const UINT textId = ProgressTextId(progress.kind, wholeStorage);
    SetBkMode(dc, TRANSPARENT);
    if (UserInterfaceIdle() || textId == IDS_PROGRESS_IDLE) {
        FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        std::string text = LoadText(IDS_PROGRESS_IDLE);
        DrawTextA(dc, text.c_str(), -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }
    const std::string text =
        FormatProgressText(progress.kind, wholeStorage, ProgressFigures::Percent(progress.position, progress.total),
                           progress.item, progress.itemCount);
    RECT bar = inner;
    bar.right = ProgressFigures::BarEnd(inner.left, width, progress.position, progress.total);
    RECT rest = inner;
    rest.left = bar.right;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    FillRect(dc, &rest, GetSysColorBrush(COLOR_BTNFACE));

    // The text once over the bar in its colours and once over the rest, each clipped to its part.
    const struct {
        const RECT* clip;
        int colour;
    } parts[] = {{&bar, COLOR_HIGHLIGHTTEXT}, {&rest, COLOR_BTNTEXT}};
    for (const auto& part : parts) {
        if (part.clip->right <= part.clip->left)
            continue;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, part.clip->left, part.clip->top, part.clip->right, part.clip->bottom);
        SetTextColor(dc, GetSysColor(part.colour));
        RECT whole = inner;
        DrawTextA(dc, text.c_str(), -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, saved);
    }
}

void CProgressStatusBar::DrawAbortPane(HDC dc, RECT inner, bool pushed)
{
    if (UserInterfaceIdle()) {
        FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    RECT button = inner;
    DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    RECT caption = inner;
    if (pushed)
        OffsetRect(&caption, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const std::string text = LoadText(IDS_ABORT_CAPTION);
    DrawTextA(dc, text.c_str(), -1, &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
