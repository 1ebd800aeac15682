#include "SkinBitmap.h"

#include "DibImage.h"

namespace {

// The palette of a packed bitmap's colour table; none above 8 bits per pixel.
HPALETTE PaletteOfColourTable(const BITMAPINFOHEADER& header, DWORD resourceSize)
{
    if (header.biBitCount > 8)
        return nullptr;
    const DWORD entries = 1u << header.biBitCount;
    if (header.biSize + entries * sizeof(RGBQUAD) > resourceSize)
        return nullptr;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(&header) + header.biSize);
    return PaletteOfColours(table, entries);
}

}  // namespace

bool CSkinBitmap::Load(HINSTANCE module, const char* name)
{
    Reset();
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* header = loaded ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (!header || size < sizeof(BITMAPINFOHEADER))
        return false;
    m_bitmap = static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!m_bitmap || !GetObjectA(m_bitmap, sizeof m_description, &m_description)) {
        Reset();
        return false;
    }
    m_palette = PaletteOfColourTable(*header, size);
    return true;
}

void CSkinBitmap::Reset()
{
    if (m_palette)
        DeleteObject(m_palette);
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_palette = nullptr;
    m_bitmap = nullptr;
    m_description = {};
}

CSkinSource::CSkinSource(HDC target, const CSkinBitmap& bitmap) : m_target(target)
{
    if (!target || !bitmap.IsLoaded())
        return;
    m_memory = CreateCompatibleDC(target);
    if (!m_memory)
        return;
    if (bitmap.Palette()) {
        m_oldTargetPalette = SelectPalette(target, bitmap.Palette(), FALSE);
        RealizePalette(target);
        m_oldMemoryPalette = SelectPalette(m_memory, bitmap.Palette(), FALSE);
        RealizePalette(m_memory);
    }
    m_oldBitmap = SelectObject(m_memory, bitmap.Bitmap());
}

CSkinSource::~CSkinSource()
{
    if (!m_memory)
        return;
    SelectObject(m_memory, m_oldBitmap);
    if (m_oldMemoryPalette)
        SelectPalette(m_memory, m_oldMemoryPalette, FALSE);
    if (m_oldTargetPalette)
        SelectPalette(m_target, m_oldTargetPalette, FALSE);
    DeleteDC(m_memory);
}

void CSkinSource::Copy(int x, int y, int width, int height, int sx, int sy) const
{
    if (m_memory)
        BitBlt(m_target, x, y, width, height, m_memory, sx, sy, SRCCOPY);
}
