// CDibImage: one packed device-independent bitmap (header, colour table and bits in one block)
// with the logical palette made from its colours, drawn stretched onto a device context.
#pragma once

#include <windows.h>
#include <commctrl.h>

class CDibImage {
public:
    // How the block is freed.
    enum Ownership : int {
        NOT_OWNED = 0,     // e.g. a locked bitmap resource
        OWNED_MALLOC = 1,  // allocated with malloc
        OWNED_GLOBAL = 2,  // a global memory block (the memory handle)
    };

    CDibImage() = default;
    ~CDibImage() { Reset(); }
    CDibImage(const CDibImage&) = delete;
    CDibImage& operator=(const CDibImage&) = delete;

    // Takes the packed bitmap that starts at header (after a Reset); owned says whether the image
    // frees it, as a global block when memory is given, else with free. Always 1.
    int Attach(BITMAPINFOHEADER* header, bool owned, HGLOBAL memory);
    // Attaches a bitmap resource of the module (resource type bitmap), not owned. 1 attached;
    // 0 when the resource is missing or too short for what its header describes.
    int AttachResource(HINSTANCE module, UINT bitmapId);
    // A packed copy of a device-dependent bitmap (BI_RGB or BI_RLE4/BI_RLE8 as compression; bit
    // fields are refused), its colours read through palette (the default palette when none).
    // 1 made; 0 failed, and the image is left empty.
    int FromBitmap(HBITMAP bitmap, DWORD compression, HPALETTE palette);
    // The image-list picture at index drawn normally (over the list's background colour), as a
    // packed bitmap. 1 made, 0 failed.
    int FromImageListIcon(HIMAGELIST images, int index);
    // Selects the palette into dc (as a background palette when asked) and realizes it.
    void UsePalette(HDC dc, bool forceBackground) const;
    // Stretches the whole bitmap onto the rectangle (x, y, width, height). 0 without an image or
    // when the system reports an error.
    int Draw(HDC dc, int x, int y, int width, int height) const;
    // Frees the block by its ownership and the palette, and clears every field.
    void Reset();

    bool IsEmpty() const { return m_header == nullptr; }
    LONG Width() const { return m_header ? m_header->biWidth : 0; }
    // Rows of the image (a top-down bitmap has a negative height in its header).
    LONG Height() const;
    HPALETTE Palette() const { return m_palette; }
    DWORD ColourCount() const { return m_colourCount; }
    DWORD ImageSize() const { return m_imageSize; }

private:
    RGBQUAD* m_colours = nullptr;
    BYTE* m_bits = nullptr;
    BITMAPINFOHEADER* m_header = nullptr;
    HGLOBAL m_memory = nullptr;
    Ownership m_ownership = NOT_OWNED;
    DWORD m_imageSize = 0;
    DWORD m_colourCount = 0;
    HPALETTE m_palette = nullptr;
};

// Bytes that a packed bitmap with this header takes: header, colour table (or bit-field masks)
// and image.
DWORD PackedDibSize(const BITMAPINFOHEADER& header);

// A logical palette of these colour-table entries (red, green and blue of each), one entry each.
HPALETTE PaletteOfColours(const RGBQUAD* colours, DWORD count);
