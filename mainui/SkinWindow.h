// The bitmap skin that dresses a dialog as a borderless 620 x 420 window with rounded corners:
// a painted frame with help and close buttons, a strip that opens the product page, and the
// dialog's own controls moved into the content area. The skin's state lives in the dialog's
// user data (GWLP_USERDATA), which the window framework leaves alone.
#pragma once

#include <windows.h>

// Window geometry of the skin (window coordinates, rectangles inclusive).
constexpr int SKIN_WIDTH = 620;
constexpr int SKIN_HEIGHT = 420;
constexpr int SKIN_CORNER = 48;  // width and height of the region's corner ellipses
constexpr RECT SKIN_HELP_BUTTON = {497, 22, 536, 61};
constexpr RECT SKIN_CLOSE_BUTTON = {544, 22, 583, 61};
constexpr RECT SKIN_LINK_STRIP = {409, 378, 586, 407};
constexpr RECT SKIN_CONTENT_AREA = {26, 86, 595, 365};
constexpr POINT SKIN_CAPTION_AT = {31, 380};
// The colour of static controls is the pixel of "Panel" here.
constexpr POINT SKIN_STATIC_COLOUR_AT = {310, 210};
// The skin's frame-repaint timer; the start wizard's own timer takes the same id.
constexpr UINT_PTR SKIN_TIMER_ID = 1;
constexpr UINT SKIN_TIMER_MS = 199;

// What a point of the skinned window (window coordinates) lies on.
enum class SkinArea {
    HelpButton,
    CloseButton,
    LinkStrip,
    Content,   // the dialog's own controls and painted items
    DragZone,  // everything else: pressing there drags the window
};
[[nodiscard]] SkinArea SkinAreaAt(POINT windowPoint);

// The shift of the dialog's controls that centres its client area in the 570 x 280 area at
// (25, 85); ApplySkin adds (25, 85) to it.
[[nodiscard]] POINT SkinControlShift(int clientWidth, int clientHeight);

// The window region of a skinned window of this size: a rounded rectangle of
// (width + 1) x (height + 1) with 48 x 48 corner ellipses. The caller owns it.
[[nodiscard]] HRGN MakeSkinRegion(int width, int height);

// Skins a dialog: 0 on success, -1 when the "Panel" bitmap cannot be loaded (the window stays
// as it was). The help button posts WM_COMMAND helpCommand.
[[nodiscard]] int ApplySkin(HWND window, HINSTANCE module, UINT helpCommand);

// The skin's message handling, installed as the window's procedure in front of the previous
// one, which gets what the skin does not handle.
LRESULT CALLBACK SkinWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The offset of the client area's top-left corner inside the window.
[[nodiscard]] POINT ClientOffsetInWindow(HWND window);
