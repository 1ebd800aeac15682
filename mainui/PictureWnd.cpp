#include "PictureWnd.h"

CPictureWnd::CPictureWnd(UINT bitmapId)
{
    m_image.AttachResource(AfxGetResourceHandle(), bitmapId);
}

LRESULT CPictureWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        OnPaint();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CPictureWnd::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    m_image.UsePalette(dc, false);
    int width = m_image.Width();
    int height = m_image.Height();
    m_image.Draw(dc, 0, 0, width, height);
    // What the picture does not cover takes the dialog's face colour, not what lay there before.
    ExcludeClipRect(dc, 0, 0, width, height);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    EndPaint(m_hWnd, &paint);
}
