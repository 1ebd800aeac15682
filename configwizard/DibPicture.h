// CDibPicture: a static control of a dialog that paints the bitmap resource of its own control
// id unscaled at its top left corner, on button face where the bitmap does not reach, inside a
// one-pixel sunken frame. On 8-bit displays a 4- or 8-bit bitmap brings a palette of its colours.
#pragma once

#include <windows.h>

#include <vector>

#include "winframe/WinFrame.h"

// Entries of the colour table that precedes the pixels of a device-independent bitmap, or -1
// for a bitmap that is not drawn (compressed, or not 1, 4, 8, 16, 24 or 32 bits per pixel).
int DibColorTableEntries(const BITMAPINFOHEADER& header);

// The 256 entries of the palette of a 4- or 8-bit bitmap on an 8-bit display: 0 to 9 and 246
// to 255 from the system palette, the bitmap's colours from entry 10 on (at most 16 at 4 bits,
// 236 at 8 bits, each PC_NOCOLLAPSE), the rest zero.
std::vector<PALETTEENTRY> BuildDibPalette(const PALETTEENTRY (&system)[256], const RGBQUAD* colours, int count,
                                          int bitCount);

class CDibPicture : public CWnd {
public:
    CDibPicture() = default;
    ~CDibPicture() override;

    // Takes over the dialog's static control of this id; the bitmap resource has the same id.
    BOOL Bind(UINT controlId, CWnd* dialog);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Made at the first paint (tests look at them).
    HBITMAP Bitmap() const { return m_bitmap; }
    HPALETTE Palette() const { return m_palette; }

private:
    void MakeBitmap(HDC dc);
    void Paint(HDC dc);
    void Release();

    UINT m_resourceId = 0;
    bool m_tried = false;
    HBITMAP m_bitmap = nullptr;
    HPALETTE m_palette = nullptr;
    SIZE m_size = {};
};
