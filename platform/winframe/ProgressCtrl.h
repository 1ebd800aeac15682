// CProgressCtrl: a progress bar ("msctls_progress32") with one-line wrappers of its messages.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "Wnd.h"

class CProgressCtrl : public CWnd {
public:
    // The range with 32-bit ends (the plain PBM_SETRANGE keeps only 16 bits of each).
    void SetRange32(int low, int high) { Send(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    int SetStep(int step) { return static_cast<int>(Send(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    int SetPos(int position) { return static_cast<int>(Send(PBM_SETPOS, static_cast<WPARAM>(position))); }
    int StepIt() { return static_cast<int>(Send(PBM_STEPIT)); }
    int GetPos() const { return static_cast<int>(Send(PBM_GETPOS)); }
    int GetRangeHigh() const { return static_cast<int>(Send(PBM_GETRANGE, FALSE)); }

private:
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
};
