// CPictureWnd: paints a bitmap resource of the program at its own size. It takes over an
// existing static control of a dialog (SubclassDlgItem), so the template places the picture.
#pragma once

#include "winframe/WinFrame.h"

#include "DibImage.h"

class CPictureWnd : public CWnd {
public:
    // Loads bitmap resource bitmapId of the program.
    explicit CPictureWnd(UINT bitmapId);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const CDibImage& Image() const { return m_image; }

private:
    void OnPaint();

    CDibImage m_image;
};
