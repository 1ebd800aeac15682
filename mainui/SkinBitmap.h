// A named bitmap resource of the skin, loaded as a device-independent section with the logical
// palette made from its colour table (one entry per colour, 1 << bit count entries for 8 bits
// per pixel or less).
#pragma once

#include <windows.h>

class CSkinBitmap {
public:
    CSkinBitmap() = default;
    ~CSkinBitmap() { Reset(); }
    CSkinBitmap(const CSkinBitmap&) = delete;
    CSkinBitmap& operator=(const CSkinBitmap&) = delete;

    // Loads the bitmap resource of this name; false when it is missing or cannot be made.
    [[nodiscard]] bool Load(HINSTANCE module, const char* name);
    void Reset();

    bool IsLoaded() const { return m_bitmap != nullptr; }
    HBITMAP Bitmap() const { return m_bitmap; }
    HPALETTE Palette() const { return m_palette; }
    const BITMAP& Description() const { return m_description; }

private:
    HBITMAP m_bitmap = nullptr;
    HPALETTE m_palette = nullptr;
    BITMAP m_description = {};
};

// A memory context holding a skin bitmap, with its palette selected and realised in both the
// memory context and the target, for copying parts of the bitmap onto the target.
class CSkinSource {
public:
    CSkinSource(HDC target, const CSkinBitmap& bitmap);
    ~CSkinSource();
    CSkinSource(const CSkinSource&) = delete;
    CSkinSource& operator=(const CSkinSource&) = delete;

    bool Ready() const { return m_memory != nullptr; }
    HDC Memory() const { return m_memory; }
    // Copies the bitmap's (sx, sy, width, height) to (x, y) of the target.
    void Copy(int x, int y, int width, int height, int sx, int sy) const;

private:
    HDC m_target;
    HDC m_memory = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HPALETTE m_oldTargetPalette = nullptr;
    HPALETTE m_oldMemoryPalette = nullptr;
};
