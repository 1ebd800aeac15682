#include "TitleTip.h"

#include <commctrl.h>

#include "BackupRecord.h"
#include "ReportTexts.h"

namespace {

const char kClassName[] = "TessaromTitleTip";

bool RegisterTipClass()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_SAVEBITS | CS_DBLCLKS;
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INFOBK + 1));
    windowClass.lpszClassName = kClassName;
    registered = ::RegisterClassA(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// The row of a report list whose full bounds hold y, or -1 (rows all have one height).
int RowAt(HWND list, int y, RECT* bounds)
{
    const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    const int top = static_cast<int>(::SendMessageA(list, LVM_GETTOPINDEX, 0, 0));
    if (count <= 0 || top < 0 || top >= count)
        return -1;
    RECT first = {};
    first.left = LVIR_BOUNDS;
    if (!::SendMessageA(list, LVM_GETITEMRECT, top, reinterpret_cast<LPARAM>(&first)))
        return -1;
    const int height = first.bottom - first.top;
    if (height <= 0 || y < first.top)
        return -1;
    const int row = top + (y - first.top) / height;
    if (row >= count)
        return -1;
    bounds->left = LVIR_BOUNDS;
    if (!::SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(bounds)))
        return -1;
    return y >= bounds->top && y < bounds->bottom ? row : -1;
}

}  // namespace

const char* CTitleTip::ClassName()
{
    return kClassName;
}

BOOL CTitleTip::Create(CWnd* parent)
{
    if (!parent || !RegisterTipClass())
        return FALSE;
    m_parent = parent->m_hWnd;
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr,
                    nullptr);
}

void CTitleTip::Show(const std::string& text, const RECT& cell, HFONT font)
{
    if (!m_hWnd || ::IsWindowVisible(m_hWnd) || ::GetFocus() != m_parent)
        return;
    m_text = text;
    m_font = font;
    m_cell = cell;
    SIZE size = {};
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);

    RECT place = {cell.left - 3, (cell.top + cell.bottom) / 2 - (size.cy + 4) / 2, cell.left + size.cx + 3, 0};
    place.bottom = place.top + size.cy + 4;
    ::MapWindowPoints(m_parent, nullptr, reinterpret_cast<POINT*>(&place), 2);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    if (place.right > screenWidth) {
        place.left -= place.right - screenWidth;
        place.right = screenWidth;
    }
    if (place.left < 0) {
        place.right -= place.left;
        place.left = 0;
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_NOACTIVATE);
    m_foreground = ::GetForegroundWindow();
    ::GetCursorPos(&m_cursor);
    m_armed = true;
    SetTimer(TIMER_ID, DELAY_MS);
}

void CTitleTip::Hide()
{
    if (!m_hWnd)
        return;
    if (::IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
        ::ReleaseCapture();
    } else {
        KillTimer(TIMER_ID);
    }
    m_armed = false;
}

void CTitleTip::OnParentMouseMove(POINT point)
{
    if ((m_armed || ::IsWindowVisible(m_hWnd)) && !PtInRect(&m_cell, point))
        Hide();
}

void CTitleTip::OnTimer()
{
    KillTimer(TIMER_ID);
    if (!m_armed)
        return;
    POINT now = {};
    ::GetCursorPos(&now);
    if (::GetForegroundWindow() != m_foreground || ::GetFocus() != m_parent || now.x != m_cursor.x ||
        now.y != m_cursor.y) {
        m_armed = false;
        return;
    }
    ::SetCapture(m_parent);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CTitleTip::OnPaint()
{
    PAINTSTRUCT paint = {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    HGDIOBJ old = SelectObject(dc, m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT));
    TextOutA(dc, 2, 1, m_text.c_str(), static_cast<int>(m_text.size()));
    SelectObject(dc, old);
    ::EndPaint(m_hWnd, &paint);
}

LRESULT CTitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_TIMER:
        if (wParam == TIMER_ID) {
            OnTimer();
            return 0;
        }
        break;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
        POINT point = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        if (message == WM_MOUSEMOVE)
            ::MapWindowPoints(m_hWnd, m_parent, &point, 1);
        else
            ::ScreenToClient(m_parent, &point);
        OnParentMouseMove(point);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KILLFOCUS:
        Hide();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

bool ShortenedCellAt(HWND list, POINT point, std::string* text, RECT* cell, const BackupRecord** found)
{
    RECT bounds = {};
    const int row = RowAt(list, point.y, &bounds);
    if (row < 0)
        return false;
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam)
        return false;
    const auto* record = reinterpret_cast<const BackupRecord*>(item.lParam);
    HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    int x = bounds.left;
    for (int column = 0; column < columns; ++column) {
        const int width = static_cast<int>(::SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
        if (point.x >= x && point.x < x + width) {
            *cell = {x, bounds.top, x + width, bounds.bottom};
            *found = record;
            if (column == 1 && (record->flags & RF_NAME_TRUNCATED))
                *text = AnsiPathOf(record);
            else if (column == 2 && (record->flags & RF_DATE_TRUNCATED))
                *text = FormatBackupTime(record->lastBackup);
            else if (column == 6 && (record->flags & RF_STATE_TRUNCATED))
                *text = StateText(record);
            else
                return false;
            return !text->empty();
        }
        x += width;
    }
    return false;
}
