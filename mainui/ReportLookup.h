// The report lists' process-wide pieces: the report template, the two hidden store views that keep
// the Current activity and Exceptions rows while no window shows them, the lookups that find the
// view of a kind, and the images and titles every report list shares. The application's start-up
// makes them; the frame, the views and the documents find them here.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "winframe/WinFrame.h"

class CActiveDoc;
class CActiveView;

// The report template (resource 129 with CActiveDoc, CChildFrame and CActiveView), or none before
// CreateReportTemplate made it.
CMultiDocTemplate* ReportTemplate();
// Makes the report template and hands it to the application (which deletes it at its end); the
// one made before when there is one already.
CMultiDocTemplate* CreateReportTemplate(CWinApp& app);

// The view of the first report document of kind k; for kinds 0 and 1 the store view when no
// window shows that list; none for kinds 2 and 3 without a window.
CActiveView* FindReportView(int kind);
// The first report document whose kind is not set yet, or none.
CActiveDoc* FindNewReportDocument();
// The hidden store view of kind 0 (Current activity) or 1 (Exceptions); none for other kinds.
CActiveView* StoreView(int kind);

// Makes the two store views as hidden children of the main frame (their documents titled with
// the report titles; the activity list in the order of its last backups). False when a view's
// window cannot be made.
bool CreateStoreViews(CWnd* frame);
// Lets go of the store views once the frame that held their windows is gone, for a process that
// makes another frame later (the program's views live as long as it does).
void ReleaseStoreViews();

// Shared images: the header bitmaps of columns 0 (bitmap 148) and 5 (bitmap 131), and the
// small-icon list made from bitmap 133 (16-pixel images, white as the mask colour).
HBITMAP FileTypeHeaderBitmap();
HBITMAP CompressedHeaderBitmap();
HIMAGELIST SmallIconImages();
// The four report titles (strings 10001 to 10004) for kinds 0 to 3; empty for other kinds.
const std::string& ReportTitle(int kind);
// Loads the shared images and the report titles from the module's resources, once.
void LoadSharedImagesAndTitles(HINSTANCE module);
// Frees the shared images (at the application's end).
void FreeSharedImages();
