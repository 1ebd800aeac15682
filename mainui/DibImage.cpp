#include "DibImage.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

DWORD ColoursOf(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    switch (header.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;  // 16, 24 and 32 bits per pixel carry their colours in the pixels
    }
}

uint64_t ImageBytesOf(const BITMAPINFOHEADER& header)
{
    if (header.biSizeImage != 0)
        return header.biSizeImage;
    uint64_t rowBytes = (static_cast<uint64_t>(static_cast<uint32_t>(header.biWidth)) *
                             header.biBitCount + 31) / 32 * 4;
    int64_t height = header.biHeight;
    return rowBytes * static_cast<uint64_t>(height < 0 ? -height : height);
}

// A 40-byte header with bit fields is followed by its three colour masks; larger headers hold
// them inside.
DWORD MaskBytesOf(const BITMAPINFOHEADER& header)
{
    return header.biSize == sizeof(BITMAPINFOHEADER) && header.biCompression == BI_BITFIELDS
               ? 3 * sizeof(DWORD) : 0;
}

}  // namespace

DWORD PackedDibSize(const BITMAPINFOHEADER& header)
{
    uint64_t size = static_cast<uint64_t>(header.biSize) + MaskBytesOf(header) +
                    static_cast<uint64_t>(ColoursOf(header)) * sizeof(RGBQUAD) +
                    ImageBytesOf(header);
    return size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
}

int CDibImage::Attach(BITMAPINFOHEADER* header, bool owned, HGLOBAL memory)
{
    Reset();
    m_ownership = !owned ? NOT_OWNED : memory ? OWNED_GLOBAL : OWNED_MALLOC;
    m_memory = memory;
    m_header = header;
    m_colourCount = ColoursOf(*header);
    m_imageSize = static_cast<DWORD>(ImageBytesOf(*header));
    // The colour table follows the header as large as the header says it is (40 bytes for the
    // usual header; later header versions are longer).
    BYTE* start = reinterpret_cast<BYTE*>(header);
    m_colours = reinterpret_cast<RGBQUAD*>(start + header->biSize + MaskBytesOf(*header));
    m_bits = reinterpret_cast<BYTE*>(m_colours + m_colourCount);
    if (m_colourCount != 0)
        m_palette = PaletteOfColours(m_colours, m_colourCount);
    return 1;
}

HPALETTE PaletteOfColours(const RGBQUAD* colours, DWORD count)
{
    std::vector<BYTE> block(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (DWORD i = 0; i < count; ++i) {
        palette->palPalEntry[i].peRed = colours[i].rgbRed;
        palette->palPalEntry[i].peGreen = colours[i].rgbGreen;
        palette->palPalEntry[i].peBlue = colours[i].rgbBlue;
        palette->palPalEntry[i].peFlags = 0;
    }
    return CreatePalette(palette);
}

int CDibImage::AttachResource(HINSTANCE module, UINT bitmapId)
{
    Reset();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(bitmapId), RT_BITMAP);
    if (!found)
        return 0;
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    auto* header = static_cast<BITMAPINFOHEADER*>(loaded ? LockResource(loaded) : nullptr);
    // A resource whose header describes more than it holds would make drawing read past it.
    if (!header || size < sizeof(BITMAPINFOHEADER) || header->biSize < sizeof(BITMAPINFOHEADER) ||
        header->biSize > size || PackedDibSize(*header) > size)
        return 0;
    return Attach(header, false, nullptr);
}

int CDibImage::FromBitmap(HBITMAP bitmap, DWORD compression, HPALETTE palette)
{
    Reset();
    BITMAP described = {};
    if (compression == BI_BITFIELDS || !bitmap || !GetObjectA(bitmap, sizeof described, &described))
        return 0;
    if (!palette)
        palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = described.bmWidth;
    header.biHeight = described.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(described.bmPlanes * described.bmBitsPixel);
    header.biCompression = compression;
    const DWORD colours = header.biBitCount <= 8 ? (1u << header.biBitCount) : 0;
    const SIZE_T headerBytes = sizeof header + colours * sizeof(RGBQUAD);

    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, headerBytes);
    HDC screen = ::GetDC(nullptr);
    HPALETTE oldPalette = screen ? SelectPalette(screen, palette, FALSE) : nullptr;
    if (screen)
        RealizePalette(screen);
    bool made = false;
    if (memory && screen) {
        auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
        *info = header;
        // First call without bits: the system completes the header (and the colour table).
        if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(described.bmHeight), nullptr,
                      reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS)) {
            DWORD imageSize = info->biSizeImage;
            if (imageSize == 0) {
                imageSize = (static_cast<DWORD>(info->biWidth) * info->biBitCount + 31) / 32 * 4 *
                            static_cast<DWORD>(described.bmHeight);
                if (compression != BI_RGB)
                    imageSize = imageSize * 3 / 2;
            }
            info->biClrUsed = 0;
            GlobalUnlock(memory);
            if (HGLOBAL grown = GlobalReAlloc(memory, headerBytes + imageSize, GMEM_MOVEABLE)) {
                memory = grown;
                info = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
                BYTE* bits = reinterpret_cast<BYTE*>(info) + headerBytes;
                made = GetDIBits(screen, bitmap, 0, static_cast<UINT>(described.bmHeight), bits,
                                 reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS) != 0;
                if (made) {
                    // The colour table was laid out whole: the bits follow all its entries.
                    info->biClrUsed = 0;
                    Attach(info, true, memory);
                }
                else
                    GlobalUnlock(memory);
            }
        } else {
            GlobalUnlock(memory);
        }
    }
    if (screen) {
        SelectPalette(screen, oldPalette, FALSE);
        ::ReleaseDC(nullptr, screen);
    }
    if (!made && memory)
        GlobalFree(memory);
    return made ? 1 : 0;
}

int CDibImage::FromImageListIcon(HIMAGELIST images, int index)
{
    Reset();
    IMAGEINFO image = {};
    if (!images || !ImageList_GetImageInfo(images, index, &image))
        return 0;
    const int width = image.rcImage.right - image.rcImage.left;
    const int height = image.rcImage.bottom - image.rcImage.top;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = screen ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    HDC memoryDc = screen ? CreateCompatibleDC(screen) : nullptr;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    int made = 0;
    if (bitmap && memoryDc) {
        HGDIOBJ old = SelectObject(memoryDc, bitmap);
        const BOOL drawn = ImageList_Draw(images, index, memoryDc, 0, 0, ILD_NORMAL);
        SelectObject(memoryDc, old);
        if (drawn)
            made = FromBitmap(bitmap, BI_RGB, nullptr);
    }
    if (memoryDc)
        DeleteDC(memoryDc);
    if (bitmap)
        DeleteObject(bitmap);
    return made;
}

void CDibImage::UsePalette(HDC dc, bool forceBackground) const
{
    if (!m_palette)
        return;
    SelectPalette(dc, m_palette, forceBackground ? TRUE : FALSE);
    RealizePalette(dc);
}

int CDibImage::Draw(HDC dc, int x, int y, int width, int height) const
{
    if (!m_header)
        return 0;
    if (m_palette)
        SelectPalette(dc, m_palette, TRUE);
    int lines = StretchDIBits(dc, x, y, width, height, 0, 0, m_header->biWidth, Height(), m_bits,
                              reinterpret_cast<const BITMAPINFO*>(m_header), DIB_RGB_COLORS,
                              SRCCOPY);
    return lines == 0 || lines == static_cast<int>(GDI_ERROR) ? 0 : 1;
}

LONG CDibImage::Height() const
{
    if (!m_header)
        return 0;
    return m_header->biHeight < 0 ? -m_header->biHeight : m_header->biHeight;
}

void CDibImage::Reset()
{
    if (m_ownership == OWNED_GLOBAL && m_memory) {
        GlobalUnlock(m_memory);
        GlobalFree(m_memory);
    } else if (m_ownership == OWNED_MALLOC) {
        free(m_header);
    }
    if (m_palette)
        DeleteObject(m_palette);
    m_colours = nullptr;
    m_bits = nullptr;
    m_header = nullptr;
    m_memory = nullptr;
    m_ownership = NOT_OWNED;
    m_imageSize = 0;
    m_colourCount = 0;
    m_palette = nullptr;
}
