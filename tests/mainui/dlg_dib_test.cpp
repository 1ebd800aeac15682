// The device-independent bitmap class: packed bitmaps of every colour depth and header form are
// attached, described (colours, image size, palette) and drawn; the pixels that reach a memory
// picture are compared with the colours the bitmap was made of. Bitmap resources are attached in
// place and refused when missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "DibImage.h"
#include "ResourceIds.h"

namespace {

struct Rgb { BYTE r, g, b; };

// A packed bitmap (malloc'd, as the class frees it when owned) of w x h pixels, each pixel the
// colour colourAt(x, y), in the given depth and header form.
struct PackedCase {
    const char* name;
    WORD bits;
    bool topDown;
    DWORD coloursUsed;      // colour table entries (0: the full table of the depth)
    DWORD headerSize;       // 40 or a later header version (124)
    bool bitFields;         // 32 bits per pixel with three masks after a 40-byte header
    DWORD expectedColours;
};

// Colour table of the indexed forms: black and white for 1 bit, four colours first otherwise.
const Rgb kEntries[4] = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 255, 255}};

int IndexAt(int x, int y, WORD bits)
{
    return bits == 1 ? (x + y) % 2 : (x / 2 + y) % 4;
}

Rgb Entry(int index, WORD bits)
{
    if (bits == 1)
        return index ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    return index < 4 ? kEntries[index] : Rgb{9, 9, 9};
}

Rgb ColourAt(int x, int y, WORD bits)
{
    if (bits <= 8)
        return Entry(IndexAt(x, y, bits), bits);
    return Rgb{static_cast<BYTE>(x * 20), static_cast<BYTE>(y * 30), static_cast<BYTE>(200 - x * 10)};
}

BITMAPINFOHEADER* MakePacked(const PackedCase& c, int width, int height)
{
    const DWORD tableSize = c.bits <= 8 ? (c.coloursUsed ? c.coloursUsed : 1u << c.bits) : 0;
    const DWORD rowBytes = (width * c.bits + 31) / 32 * 4;
    const DWORD masks = c.bitFields ? 12 : 0;
    const size_t size = c.headerSize + masks + tableSize * 4 + rowBytes * height;
    auto* block = static_cast<BYTE*>(calloc(1, size));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(block);
    header->biSize = c.headerSize;
    header->biWidth = width;
    header->biHeight = c.topDown ? -height : height;
    header->biPlanes = 1;
    header->biBitCount = c.bits;
    header->biCompression = c.bitFields ? BI_BITFIELDS : BI_RGB;
    header->biClrUsed = c.coloursUsed;
    auto* table = reinterpret_cast<RGBQUAD*>(block + c.headerSize + masks);
    if (c.bitFields) {
        auto* mask = reinterpret_cast<DWORD*>(block + c.headerSize);
        mask[0] = 0x00FF0000;
        mask[1] = 0x0000FF00;
        mask[2] = 0x000000FF;
    }
    for (DWORD i = 0; i < tableSize; ++i) {
        Rgb e = Entry(static_cast<int>(i), c.bits);
        table[i] = {e.b, e.g, e.r, 0};
    }
    BYTE* pixels = reinterpret_cast<BYTE*>(table + tableSize);
    for (int y = 0; y < height; ++y) {
        BYTE* row = pixels + rowBytes * (c.topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            Rgb colour = ColourAt(x, y, c.bits);
            int index = IndexAt(x, y, c.bits);
            switch (c.bits) {
            case 1: row[x / 8] |= static_cast<BYTE>(index << (7 - x % 8)); break;
            case 4: row[x / 2] |= static_cast<BYTE>(x % 2 ? index : index << 4); break;
            case 8: row[x] = static_cast<BYTE>(index); break;
            case 24: row[x * 3] = colour.b; row[x * 3 + 1] = colour.g; row[x * 3 + 2] = colour.r; break;
            case 32: row[x * 4] = colour.b; row[x * 4 + 1] = colour.g; row[x * 4 + 2] = colour.r; break;
            default: break;
            }
        }
    }
    return header;
}

// Draws the image into a 24-bit memory picture twice its size and reads the colours back.
std::vector<COLORREF> DrawnPixels(const CDibImage& image, int width, int height, int* result)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width * 2;
    info.bmiHeader.biHeight = height * 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    image.UsePalette(dc, true);
    // Stretched to twice the size: every source pixel covers 2 x 2 target pixels.
    *result = image.Draw(dc, 0, 0, width * 2, height * 2);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(dc, x * 2 + 1, y * 2 + 1));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return pixels;
}

TEST(DibImage, PackedBitmapsOfEveryFormDrawTheirColours)
{
    const PackedCase cases[] = {
        {"1 bit", 1, false, 0, 40, false, 2},
        {"4 bits", 4, false, 0, 40, false, 16},
        {"8 bits, full table", 8, false, 0, 40, false, 256},
        {"8 bits, 4 colours used", 8, false, 4, 40, false, 4},
        {"8 bits, top-down", 8, true, 0, 40, false, 256},
        {"8 bits, later header", 8, false, 0, 124, false, 256},
        {"24 bits", 24, false, 0, 40, false, 0},
        {"32 bits, top-down", 32, true, 0, 40, false, 0},
        {"32 bits, bit fields", 32, false, 0, 40, true, 0},
    };
    const int width = 11, height = 7;
    for (const PackedCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDibImage image;
        EXPECT_EQ(image.Attach(MakePacked(c, width, height), true, nullptr), 1);
        EXPECT_EQ(image.Width(), width);
        EXPECT_EQ(image.Height(), height);
        EXPECT_EQ(image.ColourCount(), c.expectedColours);
        EXPECT_EQ(image.ImageSize(), (width * c.bits + 31u) / 32 * 4 * height);
        EXPECT_EQ(image.Palette() != nullptr, c.expectedColours != 0);
        int drawn = 0;
        std::vector<COLORREF> pixels = DrawnPixels(image, width, height, &drawn);
        EXPECT_EQ(drawn, 1);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Rgb want = ColourAt(x, y, c.bits);
                if (pixels[y * width + x] != RGB(want.r, want.g, want.b))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "of " << width * height;
    }
}

TEST(DibImage, EmptyImageDrawsNothingAndResetForgetsAll)
{
    CDibImage image;
    int drawn = 1;
    DrawnPixels(image, 4, 4, &drawn);
    EXPECT_EQ(drawn, 0);
    EXPECT_TRUE(image.IsEmpty());

    PackedCase c = {"8 bits", 8, false, 0, 40, false, 256};
    image.Attach(MakePacked(c, 4, 4), true, nullptr);
    EXPECT_FALSE(image.IsEmpty());
    image.Reset();
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.Palette(), nullptr);
    EXPECT_EQ(image.ColourCount(), 0u);
    EXPECT_EQ(image.ImageSize(), 0u);
}

TEST(DibImage, GlobalMemoryBlocksAreOwnedToo)
{
    PackedCase c = {"24 bits", 24, false, 0, 40, false, 0};
    BITMAPINFOHEADER* made = MakePacked(c, 5, 3);
    const DWORD size = PackedDibSize(*made);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* locked = GlobalLock(memory);
    memcpy(locked, made, size);
    free(made);
    {
        CDibImage image;
        image.Attach(static_cast<BITMAPINFOHEADER*>(locked), true, memory);
        int drawn = 0;
        std::vector<COLORREF> pixels = DrawnPixels(image, 5, 3, &drawn);
        EXPECT_EQ(drawn, 1);
        Rgb want = ColourAt(4, 2, 24);
        EXPECT_EQ(pixels[2 * 5 + 4], RGB(want.r, want.g, want.b));
    }
    // The image freed its block.
    EXPECT_EQ(GlobalFlags(memory), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

TEST(DibImage, BitmapResources)
{
    CDibImage image;
    ASSERT_EQ(image.AttachResource(GetModuleHandleA(nullptr), IDB_SPLASH), 1);
    BITMAP object = {};
    HBITMAP loaded = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_SPLASH));
    ASSERT_NE(loaded, nullptr);
    GetObjectA(loaded, sizeof(object), &object);
    DeleteObject(loaded);
    EXPECT_EQ(image.Width(), object.bmWidth);
    EXPECT_EQ(image.Height(), object.bmHeight);
    EXPECT_EQ(image.ColourCount(), 256u) << "a 256-colour picture";
    EXPECT_NE(image.Palette(), nullptr);

    CDibImage missing;
    EXPECT_EQ(missing.AttachResource(GetModuleHandleA(nullptr), 4711), 0);
    EXPECT_TRUE(missing.IsEmpty());
}

}  // namespace
