// The common part of the Restore Wizard's pages.
#pragma once

#include "winframe/WinFrame.h"

#include "PictureWnd.h"

class CRestoreWizard;

// A page of the wizard: its help context, the sheet's answers and (unless it has none) the side
// picture in static 1051.
class CRestoreWizardPage : public CPropertyPage {
public:
    CRestoreWizardPage(UINT templateId, UINT helpContext, CRestoreWizard* wizard, bool sidePicture);
    BOOL OnInitDialog() override;

protected:
    CRestoreWizard* m_wizard;

private:
    bool m_sidePicture;
    CPictureWnd m_picture;
};

