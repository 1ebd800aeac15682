// CChildFrame: the MDI child window of a report window. Closing the Current activity or the
// Exceptions window moves its rows back into the hidden store view of that list instead of
// dropping them.
#pragma once

#include <windows.h>

#include "winframe/WinFrame.h"

class CChildFrame : public CMDIChildWnd {
public:
    CChildFrame() = default;
    // The template's factory.
    static CFrameWnd* NewFrame();

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

protected:
    void OnClose() override;
};
