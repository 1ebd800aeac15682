// How one row of a report list is painted: the item's icon, its path (or file name) and its
// state, on the selection colours when the row is selected.
#pragma once

#include <windows.h>

class CActiveView;
struct BackupRecord;

// Paints the row that item names, from its record, into item.hDC.
void DrawReportRow(const CActiveView& view, const DRAWITEMSTRUCT& item);

// The state text of a record (the string of its most telling flag).
UINT ReportStateTextId(const BackupRecord* record);
