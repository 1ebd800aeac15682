// Moving the Current activity and Exceptions rows between their hidden store views and report
// windows, and counting the exceptions that an operation left.
#pragma once

#include <cstdint>

class CActiveView;

// For a hidden store view: opens a report window for its list and moves the rows into it. For
// a window's view: with activate, only brings the window forward; otherwise (the window
// closes) moves the rows back into the store view of its kind and destroys the window.
void TransferReportItems(CActiveView* view, bool activate);

// Rows of the Exceptions list whose record flags share a bit with the low byte of mask; when
// there are any, the Exceptions window is opened or brought forward.
int CountExceptions(uint32_t mask);
