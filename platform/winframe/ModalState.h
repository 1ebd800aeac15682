// How many modal dialogs and message boxes of this program are up. The frame does not open
// its main window while one is, and the application reports it through IsModalDialogUp.
#pragma once

inline int g_modalDepth = 0;

inline int ModalDepth() { return g_modalDepth; }

// Counts one modal dialog for its lifetime.
class CModalScope {
public:
    CModalScope() { ++g_modalDepth; }
    ~CModalScope() { --g_modalDepth; }
    CModalScope(const CModalScope&) = delete;
    CModalScope& operator=(const CModalScope&) = delete;
};
