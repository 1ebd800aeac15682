// Toolbar, icons and bitmaps of Tessarom.exe, loaded as the windows load them and read back
// pixel by pixel where the program relies on a mask colour or a sprite's place.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResourceReading.h"

namespace {

using resourcetest::Self;
using resourcetest::ToolbarLayout;

// The header of a bitmap resource as stored (bits per pixel, colours used).
const BITMAPINFOHEADER* StoredHeader(const char* name) {
    HRSRC found = FindResourceA(Self(), name, MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (!found) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(Self(), found)));
}

// A loaded bitmap read back as 32-bit pixels, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> px;
    COLORREF at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    bool SameBlock(int x0, int y0, int x1, int y1, int w, int h) const {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x0 + x, y0 + y) != at(x1 + x, y1 + y)) return false;
        return true;
    }
};

Pixels ReadBitmap(HBITMAP bitmap) {
    Pixels p;
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return p;
    p.width = info.bmWidth;
    p.height = info.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.width;
    bi.bmiHeader.biHeight = -p.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> raw(static_cast<size_t>(p.width) * p.height);
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, p.height, raw.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (rows != p.height) return Pixels{};
    for (DWORD v : raw) p.px.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    return p;
}

Pixels LoadPixels(const char* name) {
    HBITMAP bitmap = LoadBitmapA(Self(), name);
    Pixels p = ReadBitmap(bitmap);
    if (bitmap) DeleteObject(bitmap);
    return p;
}

Pixels LoadPixels(UINT id) { return LoadPixels(MAKEINTRESOURCEA(id)); }

TEST(ResourceToolbar, LayoutIsTheDescribedButtonOrder) {
    const WORD expected[] = {57604, 32777, 57607, 0, 32773, 32788, 0, 32774, 32787, 32778, 32805,
                             0, 32779, 32800, 0, 32833, 32810, 0, 32780, 32781, 32783, 32784};
    const WORD count = sizeof expected / sizeof expected[0];
    std::vector<WORD> layout = ToolbarLayout();
    ASSERT_EQ(layout.size(), 1u + count);
    EXPECT_EQ(layout[0], count);
    for (WORD i = 0; i < count; ++i) EXPECT_EQ(layout[1 + i], expected[i]) << "entry " << i;
}

TEST(ResourceToolbar, BitmapHoldsOneButtonImagePerCommand) {
    std::vector<WORD> layout = ToolbarLayout();
    ASSERT_FALSE(layout.empty());
    int buttons = 0;
    for (size_t i = 1; i < layout.size(); ++i) buttons += layout[i] != 0;

    Pixels strip = LoadPixels(IDB_TOOLBAR);
    ASSERT_FALSE(strip.px.empty());
    EXPECT_EQ(strip.width, buttons * TOOLBAR_BUTTON_WIDTH);
    EXPECT_EQ(strip.height, TOOLBAR_BUTTON_HEIGHT);
    // 16 colours with the light grey button face as background, so the system greys map onto it.
    const BITMAPINFOHEADER* stored = StoredHeader(MAKEINTRESOURCEA(IDB_TOOLBAR));
    ASSERT_NE(stored, nullptr);
    EXPECT_LE(stored->biBitCount, 4);
    for (int b = 0; b < buttons; ++b) {
        int x0 = b * TOOLBAR_BUTTON_WIDTH;
        const int area = TOOLBAR_BUTTON_WIDTH * TOOLBAR_BUTTON_HEIGHT;
        int face = 0;
        for (int y = 0; y < TOOLBAR_BUTTON_HEIGHT; ++y) {
            for (int x = 0; x < TOOLBAR_BUTTON_WIDTH; ++x) face += strip.at(x0 + x, y) == RGB(192, 192, 192);
        }
        EXPECT_GT(face, area / 5) << "button " << b << ": no face around it";
        EXPECT_LT(face, area) << "button " << b << ": empty";
        for (int other = 0; other < b; ++other) {
            EXPECT_FALSE(strip.SameBlock(x0, 0, other * TOOLBAR_BUTTON_WIDTH, 0,
                                         TOOLBAR_BUTTON_WIDTH, TOOLBAR_BUTTON_HEIGHT))
                << "buttons " << other << " and " << b << " look alike";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------------------------

Pixels IconPixels(UINT id, int size) {
    HICON icon = static_cast<HICON>(LoadImageA(Self(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0));
    Pixels p;
    if (!icon) return p;
    ICONINFO info{};
    if (GetIconInfo(icon, &info)) {
        p = ReadBitmap(info.hbmColor);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return p;
}

TEST(ResourceIcons, ProgramReportAndTrayIconsComeInBothSizes) {
    for (UINT id : {IDI_TESSAROM, IDI_REPORT_WINDOW, IDI_STATE_SUSPENDED, IDI_STATE_ACTIVE,
                    IDI_STATE_WRITING, IDI_STATE_LOGGING, IDI_STATE_STOPPED}) {
        EXPECT_NE(LoadIconA(Self(), MAKEINTRESOURCEA(id)), nullptr) << "icon " << id;
        for (int size : {16, 32}) {
            Pixels p = IconPixels(id, size);
            EXPECT_EQ(p.width, size) << "icon " << id;
            EXPECT_EQ(p.height, size) << "icon " << id;
        }
    }
}

TEST(ResourceIcons, EveryEngineStateHasAPictureOfItsOwn) {
    for (int size : {16, 32}) {
        std::vector<Pixels> states;
        for (UINT id = IDI_STATE_SUSPENDED; id <= IDI_STATE_STOPPED; ++id) {
            states.push_back(IconPixels(id, size));
            ASSERT_EQ(states.back().width, size);
        }
        for (size_t a = 0; a < states.size(); ++a) {
            for (size_t b = a + 1; b < states.size(); ++b) {
                // pictures that differ in a fair number of pixels, not in one stray dot
                int differing = 0;
                for (size_t i = 0; i < states[a].px.size(); ++i) {
                    differing += states[a].px[i] != states[b].px[i];
                }
                EXPECT_GT(differing, size * size / 16)
                    << "tray icons " << 163 + a << " and " << 163 + b << " at " << size;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bitmaps
// ---------------------------------------------------------------------------------------------

constexpr COLORREF kAnyColour = 0xFFFFFFFF;

struct BitmapCase {
    UINT id;
    int width;          // exact size the users cut or place the bitmap by
    int height;
    int maxBits;        // most bits per pixel the users accept
    COLORREF corner;    // colour at (0, 0): the mask or background, or kAnyColour for a picture
};

TEST(ResourceBitmaps, SizesDepthsAndMaskColours) {
    const COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kFace = RGB(192, 192, 192);
    const BitmapCase cases[] = {
        {IDB_SMALL_ICONS, 2 * SMALL_ICON_WIDTH, 16, 24, kWhite},
        {IDB_HEADER_COMPRESSED, 12, 12, 8, kFace},
        {IDB_HEADER_TYPE, 12, 12, 8, kFace},
        {IDB_CHECK_STATES, 32, 16, 8, kRed},
        {IDB_TREE_STATES, 64, 16, 8, kRed},
        {IDB_VERSION_IMAGES, 32, 16, 8, kRed},
        {IDB_RESTORE_WIZARD, 160, 320, 8, kAnyColour},
        {IDB_BACKUP_WIZARD, 160, 320, 8, kAnyColour},
        {IDB_SPLASH, 288, 124, 8, kAnyColour},
    };
    for (const BitmapCase& c : cases) {
        Pixels p = LoadPixels(c.id);
        ASSERT_FALSE(p.px.empty()) << "bitmap " << c.id;
        EXPECT_EQ(p.width, c.width) << "bitmap " << c.id;
        EXPECT_EQ(p.height, c.height) << "bitmap " << c.id;
        const BITMAPINFOHEADER* stored = StoredHeader(MAKEINTRESOURCEA(c.id));
        ASSERT_NE(stored, nullptr);
        EXPECT_LE(stored->biBitCount, c.maxBits) << "bitmap " << c.id;
        EXPECT_EQ(stored->biCompression, static_cast<DWORD>(BI_RGB)) << "bitmap " << c.id;
        if (c.corner != kAnyColour) {
            EXPECT_EQ(p.at(0, 0), c.corner) << "bitmap " << c.id;
        }
    }
}

// Images of a strip: each one shows something (not all mask) and no two are the same, apart
// from the tree states' image 0, which is never shown.
struct StripCase {
    UINT id;
    int images;
    COLORREF mask;
    int firstShown;
};

TEST(ResourceBitmaps, StripImagesAreDistinctPictures) {
    const StripCase cases[] = {
        {IDB_SMALL_ICONS, 2, RGB(255, 255, 255), 0},
        {IDB_CHECK_STATES, 2, RGB(255, 0, 0), 0},
        {IDB_TREE_STATES, 4, RGB(255, 0, 0), 1},
        {IDB_VERSION_IMAGES, 2, RGB(255, 0, 0), 0},
    };
    for (const StripCase& c : cases) {
        Pixels p = LoadPixels(c.id);
        ASSERT_EQ(p.width, 16 * c.images) << "bitmap " << c.id;
        for (int i = c.firstShown; i < c.images; ++i) {
            int shown = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) shown += p.at(16 * i + x, y) != c.mask;
            EXPECT_GT(shown, 16) << "bitmap " << c.id << " image " << i;
            for (int j = c.firstShown; j < i; ++j) {
                EXPECT_FALSE(p.SameBlock(16 * i, 0, 16 * j, 0, 16, 16))
                    << "bitmap " << c.id << " images " << j << " and " << i;
            }
        }
    }
}

// The 256-colour pictures carry their colour table, from which the painters make a palette.
TEST(ResourceBitmaps, PalettedPicturesCarryTheirColourTable) {
    for (UINT id : {IDB_RESTORE_WIZARD, IDB_BACKUP_WIZARD, IDB_SPLASH}) {
        const BITMAPINFOHEADER* stored = StoredHeader(MAKEINTRESOURCEA(id));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->biBitCount, 8) << id;
        EXPECT_TRUE(stored->biClrUsed == 0 || stored->biClrUsed == 256) << id;
    }
}

// ---------------------------------------------------------------------------------------------
// The start wizard's skin: sprites where the skin takes them from
// ---------------------------------------------------------------------------------------------

struct Place {
    int x, y;
};

void ExpectAllDiffer(const Pixels& p, const std::vector<Place>& places, int w, int h,
                     const char* what) {
    for (size_t a = 0; a < places.size(); ++a) {
        for (size_t b = a + 1; b < places.size(); ++b) {
            EXPECT_FALSE(p.SameBlock(places[a].x, places[a].y, places[b].x, places[b].y, w, h))
                << what << ": looks " << a << " and " << b << " alike";
        }
    }
}

// A skin bitmap: 256 colours with a full colour table (the skin makes a palette of it) and large
// enough for every place it is taken from.
void LoadSkinBitmap(const char* name, int width, int height, Pixels& p) {
    const BITMAPINFOHEADER* stored = StoredHeader(name);
    ASSERT_NE(stored, nullptr) << name;
    EXPECT_EQ(stored->biBitCount, 8) << name;
    EXPECT_TRUE(stored->biClrUsed == 0 || stored->biClrUsed == 256) << name;
    p = LoadPixels(name);
    ASSERT_GE(p.width, width) << name;
    ASSERT_GE(p.height, height) << name;
}

TEST(ResourceSkin, PanelHoldsBackgroundButtonsAndLinkStrip) {
    Pixels p;
    ASSERT_NO_FATAL_FAILURE(LoadSkinBitmap("Panel", 660, 450, p));
    // Help and close buttons: normal (in the background), hovered and pressed all differ; so do
    // the link strip's inactive, active and hovered looks.
    ExpectAllDiffer(p, {{497, 22}, {620, 0}, {620, 80}}, 40, 40, "help button");
    ExpectAllDiffer(p, {{544, 22}, {620, 40}, {620, 120}}, 40, 40, "close button");
    ExpectAllDiffer(p, {{497, 22}, {544, 22}}, 40, 40, "help and close");
    ExpectAllDiffer(p, {{0, 420}, {178, 420}, {356, 420}}, 178, 30, "link strip");
    // Static controls are drawn white on the colour at (310, 210): it must not be white.
    EXPECT_NE(p.at(310, 210), RGB(255, 255, 255));
}

TEST(ResourceSkin, ContentHoldsANormalAndAHighlightedLookOfEachItem) {
    Pixels p;
    ASSERT_NO_FATAL_FAILURE(LoadSkinBitmap("CONTENT", 438, 576, p));
    // Per item: the icon's normal and highlighted places (x 374), the text's normal and
    // highlighted places.
    struct Look {
        int iconNormalY, iconHighY;
        Place textNormal, textHigh;
    };
    const Look items[] = {
        {96, 48, {7, 8}, {7, 245}},      // Backup Wizard
        {384, 336, {7, 66}, {7, 304}},   // Restore Wizard
        {528, 480, {7, 125}, {7, 362}},  // Setup Wizard
        {240, 192, {6, 183}, {6, 420}},  // Current Activity
    };
    std::vector<Place> normalIcons, normalTexts;
    for (const Look& a : items) {
        ExpectAllDiffer(p, {{374, a.iconNormalY}, {374, a.iconHighY}}, 64, 48, "item icon");
        ExpectAllDiffer(p, {a.textNormal, a.textHigh}, 337, 48, "item text");
        normalIcons.push_back({374, a.iconNormalY});
        normalTexts.push_back(a.textNormal);
    }
    ExpectAllDiffer(p, normalIcons, 64, 48, "icons of the four items");
    ExpectAllDiffer(p, normalTexts, 337, 48, "texts of the four items");
}

// ---------------------------------------------------------------------------------------------
// Version information and manifest
// ---------------------------------------------------------------------------------------------

TEST(ResourceVersion, ProgramNamesItselfAndAsksForCommonControlsSix) {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
    char* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\ProductName",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_STREQ(value, "Tessarom");
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\OriginalFilename",
                               reinterpret_cast<void**>(&value), &length));
    EXPECT_STREQ(value, "Tessarom.exe");

    HRSRC found = FindResourceA(Self(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(Self(), found)));
    std::string manifest(text, SizeofResource(Self(), found));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
