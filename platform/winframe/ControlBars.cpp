#include "ControlBars.h"

#include <algorithm>

#include "CmdUI.h"
#include "FrameWnd.h"
#include "Strings.h"

namespace {

// Space a pane takes beyond its text: the control's borders and a little air on each side.
int PaneInset()
{
    return 2 * ::GetSystemMetrics(SM_CXEDGE) + 4;
}

}  // namespace

// ---- control bars ----

CControlBar::~CControlBar()
{
    LeaveFrame();
}

void CControlBar::JoinFrame(CWnd* parent, DWORD style)
{
    m_barStyle = style & CBRS_BAR_STYLE_MASK;
    m_frame = dynamic_cast<CFrameWnd*>(parent);
    if (!m_frame && parent)
        m_frame = parent->GetParentFrame();
    if (m_frame)
        m_frame->AddControlBar(this);
}

void CControlBar::LeaveFrame()
{
    if (m_frame)
        m_frame->RemoveControlBar(this);
    m_frame = nullptr;
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL)
{
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY)
        LeaveFrame();
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- the toolbar ----

CToolBar::~CToolBar()
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id)
{
    DWORD windowStyle = (style & ~CBRS_BAR_STYLE_MASK) | ctrlStyle | CCS_NODIVIDER;
    windowStyle |= (style & CBRS_BOTTOM) ? CCS_BOTTOM : CCS_TOP;
    if (style & CBRS_TOOLTIPS)
        windowStyle |= TBSTYLE_TOOLTIPS;
    const RECT none = {0, 0, 0, 0};
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, windowStyle | WS_CHILD, none, parent, id))
        return FALSE;
    ::SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    JoinFrame(parent, style);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT id)
{
    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_RCDATA));
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    const auto* words = loaded ? static_cast<const WORD*>(::LockResource(loaded)) : nullptr;
    const DWORD size = found ? ::SizeofResource(resources, found) : 0;
    if (!words || size < sizeof(WORD) || size < sizeof(WORD) * (1 + static_cast<DWORD>(words[0])))
        return FALSE;
    const WORD count = words[0];

    HBITMAP bitmap = ::CreateMappedBitmap(resources, static_cast<INT_PTR>(id), 0, nullptr, 0);
    if (!bitmap)
        return FALSE;
    BITMAP info = {};
    ::GetObjectA(bitmap, sizeof(info), &info);
    const int images = info.bmWidth / 16;

    std::vector<TBBUTTON> buttons(count);
    int image = 0;
    for (WORD i = 0; i < count; ++i) {
        const WORD command = words[1 + i];
        TBBUTTON& button = buttons[i];
        button.idCommand = command;
        if (command == 0) {
            button.fsStyle = BTNS_SEP;
        } else {
            button.iBitmap = image++;
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_BUTTON;
        }
    }
    if (image > images) {
        ::DeleteObject(bitmap);
        return FALSE;
    }
    ::SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    TBADDBITMAP strip = {nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
    ::SendMessageA(m_hWnd, TB_ADDBITMAP, static_cast<WPARAM>(images), reinterpret_cast<LPARAM>(&strip));
    if (count)
        ::SendMessageA(m_hWnd, TB_ADDBUTTONSA, count, reinterpret_cast<LPARAM>(buttons.data()));
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    Reposition();
    return TRUE;
}

UINT CToolBar::GetItemID(int index) const
{
    TBBUTTON button = {};
    if (!::SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return 0;
    return (button.fsStyle & BTNS_SEP) ? 0 : static_cast<UINT>(button.idCommand);
}

void CToolBar::Reposition()
{
    ::SendMessageA(m_hWnd, TB_AUTOSIZE, 0, 0);
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    const int count = GetButtonCount();
    for (int index = 0; index < count; ++index) {
        const UINT id = GetItemID(index);
        if (id == 0)
            continue;
        CCmdUI(id, static_cast<UINT>(index), nullptr, m_hWnd).DoUpdate(target, disableIfNoHandler);
    }
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY) {
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        if (m_bitmap)
            ::DeleteObject(m_bitmap);
        m_bitmap = nullptr;
        return result;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

// ---- the status bar ----

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    DWORD windowStyle = (style & ~CBRS_BAR_STYLE_MASK) | ((style & CBRS_TOP) ? CCS_TOP : CCS_BOTTOM);
    if (parent && (::GetWindowLongPtrA(parent->m_hWnd, GWL_STYLE) & WS_THICKFRAME) &&
        !(::GetWindowLongPtrA(parent->m_hWnd, GWL_STYLE) & WS_CHILD))
        windowStyle |= SBARS_SIZEGRIP;
    const RECT none = {0, 0, 0, 0};
    if (!CWnd::CreateEx(0, STATUSCLASSNAMEA, nullptr, windowStyle | WS_CHILD, none, parent, id))
        return FALSE;
    // A known font, so that the panes measured from it fit their texts.
    SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    JoinFrame(parent, (style & CBRS_TOP) ? style : (style | CBRS_BOTTOM));
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    BOOL allFound = TRUE;
    for (int i = 0; ids && i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        if (pane.id == ID_SEPARATOR) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
        } else {
            pane.text = LoadText(pane.id);
            if (pane.text.empty())
                allFound = FALSE;
            pane.width = TextWidth(pane.text);
        }
        m_panes.push_back(pane);
    }
    UpdateParts();
    return allFound;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (m_panes[static_cast<size_t>(i)].id == id)
            return i;
    }
    return -1;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_panes[static_cast<size_t>(index)].text = text;
    ApplyPaneText(index);
    if (update && m_hWnd)
        ::UpdateWindow(m_hWnd);
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = std::max(0, width);
    UpdateParts();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    const Pane pane = index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)] : Pane();
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[static_cast<size_t>(index)].style = style;
    UpdateParts();
}

BOOL CStatusBar::GetItemRect(int index, RECT* rect) const
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    return static_cast<BOOL>(::SendMessageA(m_hWnd, SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CStatusBar::TextWidth(const std::string& text) const
{
    HDC dc = ::GetDC(m_hWnd);
    HFONT font = GetFont();
    HGDIOBJ old = ::SelectObject(dc, font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
    SIZE extent = {0, 0};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return extent.cx;
}

void CStatusBar::UpdateParts()
{
    if (!m_hWnd || m_panes.empty())
        return;
    RECT client;
    GetClientRect(&client);
    const bool grip = (GetStyle() & SBARS_SIZEGRIP) != 0;
    const int available = client.right - client.left - (grip ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
    int fixed = 0;
    for (const Pane& pane : m_panes) {
        if (!(pane.style & SBPS_STRETCH))
            fixed += pane.width + PaneInset();
    }
    const int stretch = std::max(0, available - fixed);
    std::vector<int> rights(m_panes.size());
    int x = 0;
    for (size_t i = 0; i < m_panes.size(); ++i) {
        x += (m_panes[i].style & SBPS_STRETCH) ? stretch : m_panes[i].width + PaneInset();
        rights[i] = x;
    }
    if (grip)
        rights.back() = -1;   // the last pane runs under the size grip
    ::SendMessageA(m_hWnd, SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
    for (int i = 0; i < GetCount(); ++i)
        ApplyPaneText(i);
}

void CStatusBar::ApplyPaneText(int index)
{
    if (!m_hWnd)
        return;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    const UINT type = pane.style & (SBPS_NOBORDERS | SBPS_POPOUT | SBPS_OWNERDRAW);
    // An owner-drawn pane hands its text to DrawItem as item data; the others show it.
    const char* text = (pane.style & SBPS_DISABLED) ? "" : pane.text.c_str();
    ::SendMessageA(m_hWnd, SB_SETTEXTA, static_cast<WPARAM>(index) | type, reinterpret_cast<LPARAM>(text));
}

void CStatusBar::Reposition()
{
    ::SendMessageA(m_hWnd, WM_SIZE, 0, 0);
}

LRESULT CStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) {
        const LRESULT result = Default();
        UpdateParts();
        return result;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
