#include "DibPicture.h"

#include <cstring>

int DibColorTableEntries(const BITMAPINFOHEADER& header)
{
    if (header.biCompression != BI_RGB)
        return -1;
    const int used = static_cast<int>(header.biClrUsed);
    switch (header.biBitCount) {
    case 1:
        return 2;
    case 4:
        return used != 0 ? used : 16;
    case 8:
        return used != 0 ? used : 256;
    case 16:
    case 24:
    case 32:
        return used;
    default:
        return -1;
    }
}

std::vector<PALETTEENTRY> BuildDibPalette(const PALETTEENTRY (&system)[256], const RGBQUAD* colours, int count,
                                          int bitCount)
{
    std::vector<PALETTEENTRY> entries(256, PALETTEENTRY{0, 0, 0, 0});
    for (int i = 0; i < 10; ++i) {
        entries[i] = system[i];
        entries[246 + i] = system[246 + i];
    }
    const int limit = bitCount == 4 ? 16 : 236;
    if (count > limit)
        count = limit;
    for (int i = 0; i < count; ++i)
        entries[10 + i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, PC_NOCOLLAPSE};
    return entries;
}

CDibPicture::~CDibPicture()
{
    Release();
}

BOOL CDibPicture::Bind(UINT controlId, CWnd* dialog)
{
    m_resourceId = controlId;
    return SubclassDlgItem(controlId, dialog);
}

void CDibPicture::Release()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    if (m_palette)
        DeleteObject(m_palette);
    m_bitmap = nullptr;
    m_palette = nullptr;
}

void CDibPicture::MakeBitmap(HDC dc)
{
    m_tried = true;
    HINSTANCE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(m_resourceId), reinterpret_cast<LPCSTR>(RT_BITMAP));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* data = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
    const DWORD size = found ? SizeofResource(module, found) : 0;
    if (data == nullptr || size < sizeof(BITMAPINFOHEADER))
        return;
    BITMAPINFOHEADER header;
    memcpy(&header, data, sizeof(header));
    const int entries = DibColorTableEntries(header);
    if (entries < 0 || header.biSize < sizeof(header) || header.biSize > size || header.biWidth <= 0 ||
        header.biHeight == 0 || entries > 256)
        return;
    const size_t tableBytes = size_t(entries) * sizeof(RGBQUAD);
    const size_t stride = ((size_t(header.biWidth) * header.biBitCount + 31) / 32) * 4;
    const size_t rows = size_t(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    if (header.biSize + tableBytes + stride * rows > size)
        return;
    const auto* colours = reinterpret_cast<const RGBQUAD*>(data + header.biSize);
    const BYTE* bits = data + header.biSize + tableBytes;

    if (GetDeviceCaps(dc, BITSPIXEL) == 8 && (header.biBitCount == 4 || header.biBitCount == 8)) {
        PALETTEENTRY system[256] = {};
        GetSystemPaletteEntries(dc, 0, 256, system);
        const std::vector<PALETTEENTRY> palette = BuildDibPalette(system, colours, entries, header.biBitCount);
        std::vector<BYTE> logical(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(logical.data());
        log->palVersion = 0x300;
        log->palNumEntries = 256;
        memcpy(log->palPalEntry, palette.data(), 256 * sizeof(PALETTEENTRY));
        m_palette = CreatePalette(log);
    }
    // BITMAPINFO with the header as the resource gives it and the colour table after it.
    std::vector<BYTE> info(header.biSize + tableBytes + sizeof(RGBQUAD));
    memcpy(info.data(), data, header.biSize + tableBytes);
    HPALETTE old = m_palette ? SelectPalette(dc, m_palette, FALSE) : nullptr;
    if (m_palette)
        RealizePalette(dc);
    m_bitmap = CreateDIBitmap(dc, &header, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(info.data()),
                              DIB_RGB_COLORS);
    if (old)
        SelectPalette(dc, old, FALSE);
    m_size = {header.biWidth, static_cast<LONG>(rows)};
}

void CDibPicture::Paint(HDC dc)
{
    if (!m_tried)
        MakeBitmap(dc);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (!m_bitmap || m_size.cx < client.right || m_size.cy < client.bottom)
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (m_bitmap) {
        HPALETTE old = m_palette ? SelectPalette(dc, m_palette, FALSE) : nullptr;
        if (m_palette)
            RealizePalette(dc);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, m_bitmap);
        BitBlt(dc, 0, 0, m_size.cx < client.right ? m_size.cx : client.right,
               m_size.cy < client.bottom ? m_size.cy : client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        if (old)
            SelectPalette(dc, old, FALSE);
    }
    // The sunken frame inside the client area.
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const RECT left = {0, 0, 1, client.bottom}, top = {0, 0, client.right, 1};
    const RECT right = {client.right - 1, 0, client.right, client.bottom};
    const RECT bottom = {0, client.bottom - 1, client.right, client.bottom};
    FillRect(dc, &left, shadow);
    FillRect(dc, &top, shadow);
    FillRect(dc, &right, light);
    FillRect(dc, &bottom, light);
}

LRESULT CDibPicture::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        Paint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return TRUE;
    case WM_NCDESTROY:
        Release();
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
