// The program's message boxes: four kinds, all top-most and brought to the foreground, owned by
// the main window while it is visible, with a caption the program sets once. A box counts as a
// modal dialog while it is up (CWinApp::IsModalDialogUp).
#pragma once

#include <windows.h>

#include <string>

enum class BoxKind {
    Error,     // stop icon, OK
    Question,  // question icon, Yes and No
    Notice,    // information icon, OK
    Offer,     // information icon, Yes and No
};

// The MessageBox flags of a kind.
UINT MessageBoxFlags(BoxKind kind);
// The owner a box gets now: the application's main window when it is visible, else none.
HWND MessageBoxOwner();

// The caption of every box; until set, the application's name.
void SetMessageBoxCaption(const std::string& caption);
std::string MessageBoxCaption();

// Shows a box and returns the button pressed (IDOK, IDYES, IDNO).
int ShowMessageBox(BoxKind kind, const std::string& text);
inline int ShowErrorBox(const std::string& text) { return ShowMessageBox(BoxKind::Error, text); }
inline int ShowQuestionBox(const std::string& text) { return ShowMessageBox(BoxKind::Question, text); }
inline int ShowNoticeBox(const std::string& text) { return ShowMessageBox(BoxKind::Notice, text); }
inline int ShowOfferBox(const std::string& text) { return ShowMessageBox(BoxKind::Offer, text); }

// The text with the first `marker` (such as "%1") replaced by `value`; unchanged without one.
std::string ReplaceFirst(std::string text, const std::string& marker, const std::string& value);
// The first "%1" and the first "%2" of the text replaced in one pass, so that a "%2" inside the
// first value stays as it is.
std::string ReplaceFirstTwo(const std::string& text, const std::string& first, const std::string& second);
