#include "ImageList.h"

BOOL CImageList::CreateFromBitmap(HINSTANCE module, UINT bitmapId, int width, COLORREF maskColour)
{
    DeleteImageList();
    auto* bitmap = static_cast<HBITMAP>(
        ::LoadImageA(module, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return FALSE;
    BITMAP info = {};
    ::GetObjectA(bitmap, sizeof info, &info);
    // A list of true colours: one with the bitmap's own few colours would keep no mask.
    if (width > 0 && info.bmWidth >= width) {
        m_hImageList = ImageList_Create(width, info.bmHeight, ILC_COLOR24 | ILC_MASK, info.bmWidth / width, 1);
        if (m_hImageList && ImageList_AddMasked(m_hImageList, bitmap, maskColour) < 0)
            DeleteImageList();
    }
    ::DeleteObject(bitmap);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_hImageList)
        return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

HIMAGELIST CImageList::Detach()
{
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

SIZE CImageList::GetIconSize() const
{
    return ImageListIconSize(m_hImageList);
}

SIZE ImageListIconSize(HIMAGELIST list)
{
    int width = 0, height = 0;
    if (!list || !ImageList_GetIconSize(list, &width, &height))
        width = height = 0;
    return SIZE{width, height};
}
