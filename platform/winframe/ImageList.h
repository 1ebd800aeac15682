// CImageList: an image list that this object owns (destroyed with it unless detached), made from
// a bitmap resource cut into square images with a mask colour.
#pragma once

#include <windows.h>
#include <commctrl.h>

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Images `width` pixels wide cut from bitmap resource bitmapId of the module; pixels of
    // maskColour are transparent. FALSE when the bitmap cannot be had.
    BOOL CreateFromBitmap(HINSTANCE module, UINT bitmapId, int width, COLORREF maskColour);
    BOOL DeleteImageList();
    HIMAGELIST Detach();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    operator HIMAGELIST() const { return m_hImageList; }

    int GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }
    // Width and height of one image (0 without a list).
    SIZE GetIconSize() const;
    BOOL Draw(HDC dc, int image, int x, int y, UINT style) const
    {
        return ImageList_Draw(m_hImageList, image, dc, x, y, style);
    }

private:
    HIMAGELIST m_hImageList = nullptr;
};

// The size of one image of any image list (0 for none).
SIZE ImageListIconSize(HIMAGELIST list);
