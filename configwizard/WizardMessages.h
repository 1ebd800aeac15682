// Pelandra's message boxes and string texts. Every box goes through one WizardMessageBoxes
// object: the program shows real boxes, tests answer them.
#pragma once

#include <windows.h>

#include <string>

class WizardMessageBoxes {
public:
    virtual ~WizardMessageBoxes() = default;
    // Shows text (string textId with its names filled in) under caption captionId with the
    // MB_ style; returns the button pressed (IDOK, IDYES, IDNO).
    virtual int Show(UINT textId, const std::string& text, UINT captionId, UINT style) = 0;
};

// The boxes in use (by default plain message boxes without an owner window); null restores
// the default. The object stays the caller's.
void SetWizardMessageBoxes(WizardMessageBoxes* boxes);

// String id of module's resources (null: the program's own); a missing string gives an empty text.
std::string LoadWizardString(UINT id, HINSTANCE module = nullptr);

// Shows a text made by the caller (as string textId) through the boxes in use.
int ShowWizardText(UINT textId, const std::string& text, UINT captionId, UINT style);
// Shows string textId, with every "%s" replaced by name as plain text (never used as a format).
int ShowWizardMessage(UINT textId, UINT captionId, UINT style, const std::string& name = "");
