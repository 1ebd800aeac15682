// CSplashWnd: the start-up splash after the first database read: the splash picture and the
// counts of files backed up and pending, refreshed while it is up. It closes itself after
// [General] SplashScreenDelay milliseconds (or on Escape) and deletes itself with its window.
#pragma once

#include "AppDialogsBase.h"
#include "PictureWnd.h"

class CBackupEngine;
class CBackupSettings;

class CSplashWnd : public CAppDialog {
public:
    // Puts the splash up when SplashScreenDelay is above 100 ms. The result belongs to its
    // window (it deletes itself when the window is gone); none when no splash is shown. The
    // engine's counters are read while the window is up.
    static CSplashWnd* Show(const CBackupSettings& settings, const CBackupEngine* engine);
    // Splash objects alive (the window up or about to be destroyed).
    static int Instances();

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    CSplashWnd(const CBackupEngine* engine, UINT delayMs);
    ~CSplashWnd() override;
    void ShowCounts();

    const CBackupEngine* m_engine;
    UINT m_delayMs;
    std::string m_backedUpText;
    std::string m_pendingText;
    CPictureWnd m_picture;
};
