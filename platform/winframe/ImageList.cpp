#include "ImageList.h"

BOOL CImageList::CreateFromBitmap(HINSTANCE module, UINT bitmapId, int width, COLORREF maskColour)
{
    DeleteImageList();
    m_hImageList = ImageList_LoadImageA(module, MAKEINTRESOURCEA(bitmapId), width, 1, maskColour, IMAGE_BITMAP,
                                        LR_CREATEDIBSECTION);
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
