#include "SkinWindow.h"

#include <shellapi.h>

#include <string>

#include "ResourceIds.h"
#include "SkinBitmap.h"
#include "TessaromApp.h"

namespace {

// Looks of the frame buttons and the link strip.
enum SpriteState : int { SPRITE_NORMAL = 0, SPRITE_HOVERED = 1, SPRITE_PRESSED = 2 };

// Where the hovered and pressed looks lie in "Panel".
constexpr POINT kHelpHovered = {620, 0};
constexpr POINT kHelpPressed = {620, 80};
constexpr POINT kCloseHovered = {620, 40};
constexpr POINT kClosePressed = {620, 120};
constexpr int kButtonSize = 40;
constexpr int kStripWidth = 178;
constexpr int kStripHeight = 30;
constexpr int kStripImagesY = 420;
constexpr int kStripInactiveX = 0;
constexpr int kStripActiveX = 178;
constexpr int kStripHoveredX = 356;

// One per skinned window, kept in its user data from ApplySkin to the final destroy.
struct SkinState {
    WNDPROC previousProc = nullptr;
    HINSTANCE module = nullptr;
    CSkinBitmap panel;  // description, palette and bitmap
    HWND window = nullptr;
    HRGN region = nullptr;  // owned by the system once set
    HBRUSH staticBrush = nullptr;
    COLORREF staticColour = 0;
    bool active = false;
    bool framePending = false;
    int shiftX = 0;
    int shiftY = 0;
    UINT_PTR timerId = 0;
    UINT helpCommand = 0;
    int helpState = SPRITE_NORMAL;
    int closeState = SPRITE_NORMAL;
    int stripState = SPRITE_NORMAL;
    bool captured = false;
};

SkinState* StateOf(HWND window)
{
    return reinterpret_cast<SkinState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

bool Within(const RECT& r, POINT p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// A mouse message's point in window coordinates.
POINT WindowPointOf(HWND window, LPARAM lParam)
{
    const POINT offset = ClientOffsetInWindow(window);
    return {static_cast<short>(LOWORD(lParam)) + offset.x, static_cast<short>(HIWORD(lParam)) + offset.y};
}

// ---- painting ----

void TakeStaticColour(SkinState& s, const CSkinSource& source)
{
    if (s.staticBrush)
        return;
    s.staticColour = GetPixel(source.Memory(), SKIN_STATIC_COLOUR_AT.x, SKIN_STATIC_COLOUR_AT.y);
    s.staticBrush = CreateSolidBrush(s.staticColour);
}

void DrawStrip(SkinState& s, const CSkinSource& source)
{
    int x = s.active ? kStripActiveX : kStripInactiveX;
    if (s.active && s.stripState != SPRITE_NORMAL)
        x = kStripHoveredX;
    source.Copy(SKIN_LINK_STRIP.left, SKIN_LINK_STRIP.top, kStripWidth, kStripHeight, x, kStripImagesY);
}

void DrawButton(const CSkinSource& source, const RECT& at, int state, POINT hovered, POINT pressed)
{
    POINT from = {at.left, at.top};  // the normal look is the background's
    if (state == SPRITE_HOVERED)
        from = hovered;
    else if (state == SPRITE_PRESSED)
        from = pressed;
    source.Copy(at.left, at.top, kButtonSize, kButtonSize, from.x, from.y);
}

// The four frame bands (top, left, bottom, right), as wide as the client area's offset.
void DrawFrameBands(HWND window, const CSkinSource& source)
{
    RECT windowRect = {};
    RECT client = {};
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &client);
    const POINT offset = ClientOffsetInWindow(window);
    const int w = windowRect.right - windowRect.left;
    const int h = windowRect.bottom - windowRect.top;
    const int right = w - offset.x - client.right;
    const int bottom = h - offset.y - client.bottom;
    source.Copy(0, 0, w, offset.y, 0, 0);
    source.Copy(0, 0, offset.x, h, 0, 0);
    source.Copy(0, h - bottom, w, bottom, 0, h - bottom);
    source.Copy(w - right, 0, right, h, w - right, 0);
}

// Paints in window coordinates on the window's own context.
template <typename Painter>
void PaintOnWindow(SkinState& s, Painter paint)
{
    HDC dc = GetWindowDC(s.window);
    if (!dc)
        return;
    {
        CSkinSource source(dc, s.panel);
        if (source.Ready()) {
            TakeStaticColour(s, source);
            paint(source);
        }
    }
    ReleaseDC(s.window, dc);
}

void PaintFrame(SkinState& s)
{
    PaintOnWindow(s, [&](const CSkinSource& source) { DrawFrameBands(s.window, source); });
}

void PaintActivation(SkinState& s)
{
    PaintOnWindow(s, [&](const CSkinSource& source) {
        DrawFrameBands(s.window, source);
        DrawStrip(s, source);
    });
}

void PaintSprites(SkinState& s)
{
    PaintOnWindow(s, [&](const CSkinSource& source) {
        DrawButton(source, SKIN_HELP_BUTTON, s.helpState, kHelpHovered, kHelpPressed);
        DrawButton(source, SKIN_CLOSE_BUTTON, s.closeState, kCloseHovered, kClosePressed);
        DrawStrip(s, source);
    });
}

// The client area: the whole background shifted by the client offset, the link strip, the
// frame buttons as they are, and the window's caption.
void PaintClient(SkinState& s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(s.window, &ps);
    if (!dc)
        return;
    const POINT offset = ClientOffsetInWindow(s.window);
    const POINT oldOrigin = [&] {
        POINT old = {};
        SetViewportOrgEx(dc, -offset.x, -offset.y, &old);
        return old;
    }();
    {
        CSkinSource source(dc, s.panel);
        if (source.Ready()) {
            TakeStaticColour(s, source);
            source.Copy(0, 0, SKIN_WIDTH, SKIN_HEIGHT, 0, 0);
            DrawButton(source, SKIN_HELP_BUTTON, s.helpState, kHelpHovered, kHelpPressed);
            DrawButton(source, SKIN_CLOSE_BUTTON, s.closeState, kCloseHovered, kClosePressed);
            DrawStrip(s, source);
        }
    }
    char caption[256] = {};
    const int length = GetWindowTextA(s.window, caption, sizeof caption);
    if (length > 0) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        TextOutA(dc, SKIN_CAPTION_AT.x, SKIN_CAPTION_AT.y, caption, length);
    }
    SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    EndPaint(s.window, &ps);
}

// ---- pointer ----

void SetCaptured(SkinState& s, bool capture)
{
    if (capture && !s.captured) {
        SetCapture(s.window);
        s.captured = true;
    } else if (!capture && s.captured) {
        s.captured = false;
        if (GetCapture() == s.window)
            ReleaseCapture();
    }
}

// Hover over the frame buttons and the strip; the message then goes on to the dialog. A point
// outside the window (seen while captured) lies on none of them.
void OnSkinMouseMove(SkinState& s, POINT p)
{
    const SkinArea area = SkinAreaAt(p);
    const int help = area == SkinArea::HelpButton ? SPRITE_HOVERED : SPRITE_NORMAL;
    const int close = area == SkinArea::CloseButton ? SPRITE_HOVERED : SPRITE_NORMAL;
    const int strip = area == SkinArea::LinkStrip ? SPRITE_HOVERED : SPRITE_NORMAL;
    const bool changed = help != s.helpState || close != s.closeState || strip != s.stripState;
    s.helpState = help;
    s.closeState = close;
    s.stripState = strip;
    if (changed)
        PaintSprites(s);
    SetCaptured(s, help || close || strip);
}

void OpenProductPage()
{
    const std::string page = ProgramFolder() + "Tessarom.htm";
    // The shell reports its own failures; the skin does not.
    ShellExecuteA(nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// A press or release on the frame; false when the dialog handles it.
bool OnSkinClick(SkinState& s, POINT p, bool down)
{
    const SkinArea area = SkinAreaAt(p);
    switch (area) {
    case SkinArea::HelpButton:
    case SkinArea::CloseButton: {
        SetCaptured(s, false);
        int& state = area == SkinArea::HelpButton ? s.helpState : s.closeState;
        state = down ? SPRITE_PRESSED : SPRITE_HOVERED;
        PaintSprites(s);
        if (down) {
            SetFocus(s.window);
        } else if (area == SkinArea::HelpButton) {
            PostMessageA(s.window, WM_COMMAND, s.helpCommand, 0);
        } else {
            PostMessageA(s.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return true;
    }
    case SkinArea::LinkStrip:
        if (down)
            SetFocus(s.window);
        else
            OpenProductPage();
        return true;
    case SkinArea::DragZone:
        SetCaptured(s, false);
        if (down) {
            SetFocus(s.window);
            POINT screen = p;
            RECT windowRect = {};
            GetWindowRect(s.window, &windowRect);
            screen.x += windowRect.left;
            screen.y += windowRect.top;
            // As if the caption had been pressed: the system moves the window with the pointer.
            SendMessageA(s.window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
        }
        return true;
    case SkinArea::Content:
        break;
    }
    return false;
}

// The final destroy: everything the skin made goes, and the previous procedure comes back.
LRESULT OnSkinFinalDestroy(HWND window, SkinState* s, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = s->previousProc;
    SetCaptured(*s, false);
    if (s->staticBrush)
        DeleteObject(s->staticBrush);
    s->panel.Reset();
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    delete s;
    return CallWindowProcA(previous, window, WM_NCDESTROY, wParam, lParam);
}

void MoveChildren(HWND window, int dx, int dy)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = {};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CentreOnDesktop(HWND window)
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const int x = desktop.left + (desktop.right - desktop.left - SKIN_WIDTH) / 2;
    const int y = desktop.top + (desktop.bottom - desktop.top - SKIN_HEIGHT) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

SkinArea SkinAreaAt(POINT p)
{
    if (Within(SKIN_HELP_BUTTON, p))
        return SkinArea::HelpButton;
    if (Within(SKIN_CLOSE_BUTTON, p))
        return SkinArea::CloseButton;
    if (Within(SKIN_LINK_STRIP, p))
        return SkinArea::LinkStrip;
    if (Within(SKIN_CONTENT_AREA, p))
        return SkinArea::Content;
    return SkinArea::DragZone;
}

POINT SkinControlShift(int clientWidth, int clientHeight)
{
    return {285 - clientWidth / 2, 140 - clientHeight / 2};
}

HRGN MakeSkinRegion(int width, int height)
{
    return CreateRoundRectRgn(0, 0, width + 1, height + 1, SKIN_CORNER, SKIN_CORNER);
}

POINT ClientOffsetInWindow(HWND window)
{
    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return {origin.x - windowRect.left, origin.y - windowRect.top};
}

int ApplySkin(HWND window, HINSTANCE module, UINT helpCommand)
{
    auto* s = new SkinState;
    s->module = module;
    s->window = window;
    s->helpCommand = helpCommand;
    RECT client = {};
    GetClientRect(window, &client);
    const POINT shift = SkinControlShift(client.right, client.bottom);
    s->shiftX = shift.x;
    s->shiftY = shift.y;
    if (!s->panel.Load(module, SKIN_PANEL_BITMAP)) {
        delete s;
        return -1;
    }

    // No frame of the system's: the skin paints its own.
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    SetWindowLongPtrA(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME));
    const LONG_PTR exStyle = GetWindowLongPtrA(window, GWL_EXSTYLE);
    SetWindowLongPtrA(window, GWL_EXSTYLE,
                      exStyle & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                                       WS_EX_STATICEDGE));
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(s));
    s->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinWndProc)));

    SetWindowPos(window, nullptr, 0, 0, SKIN_WIDTH, SKIN_HEIGHT,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_FRAMECHANGED);
    MoveChildren(window, s->shiftX + 25, s->shiftY + 85);
    CentreOnDesktop(window);

    RECT windowRect = {};
    GetWindowRect(window, &windowRect);
    s->region = MakeSkinRegion(windowRect.right - windowRect.left, windowRect.bottom - windowRect.top);
    SetWindowRgn(window, s->region, TRUE);
    s->framePending = true;
    s->timerId = SetTimer(window, SKIN_TIMER_ID, SKIN_TIMER_MS, nullptr);
    return 0;
}

LRESULT CALLBACK SkinWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SkinState* s = StateOf(window);
    if (!s)
        return DefWindowProcA(window, message, wParam, lParam);
    const WNDPROC previous = s->previousProc;
    switch (message) {
    case WM_DESTROY:
        KillTimer(window, SKIN_TIMER_ID);
        break;
    case WM_NCDESTROY:
        return OnSkinFinalDestroy(window, s, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST: {
        // The painted frame takes the pointer like the client area.
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ScreenToClient(window, &p);
        RECT client = {};
        GetClientRect(window, &client);
        if (!PtInRect(&client, p))
            return HTCLIENT;
        break;
    }
    case WM_NCACTIVATE:
        s->active = wParam != FALSE;
        PaintActivation(*s);
        SendMessageA(window, WM_USER, 0, 0);
        return TRUE;
    case WM_NCPAINT:
        PaintFrame(*s);
        SendMessageA(window, WM_USER, 0, 0);
        return 0;
    case WM_PAINT:
        PaintClient(*s);
        SendMessageA(window, WM_USER, 0, 0);
        return 0;
    case WM_TIMER:
        if (wParam == SKIN_TIMER_ID && s->framePending) {
            PaintFrame(*s);
            s->framePending = false;
        }
        // The dialog's own timer has the same id: it gets its tick after the frame's work.
        break;
    case WM_CTLCOLORSTATIC:
        if (s->staticBrush) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, s->staticColour);
            return reinterpret_cast<LRESULT>(s->staticBrush);
        }
        break;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    }
    case WM_MOUSEMOVE:
        OnSkinMouseMove(*s, WindowPointOf(window, lParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (OnSkinClick(*s, WindowPointOf(window, lParam), message == WM_LBUTTONDOWN))
            return 0;
        break;
    default:
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
