// CActiveView: the list of a report window (and of the two hidden store views that keep the
// Current activity and Exceptions rows while no window shows them). A row holds only the pointer
// to a record that the engine owns; the main frame hands each engine item message of a list to
// the view of that list. Rows are kept sorted: a new record is inserted at its place by a binary
// search, a changed one is only redrawn, and the whole list is sorted again once an operation
// has finished.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ReportPainter.h"
#include "ReportPrint.h"
#include "winframe/WinFrame.h"

class CActiveDoc;
class CTitleTip;
struct BackupRecord;

// Sort keys: column number + 1, negative for descending order.
enum ReportSortKey : int {
    SORT_BY_EXTENSION = 1,
    SORT_BY_NAME = 2,
    SORT_BY_LAST_BACKUP = 3,
    SORT_BY_VERSIONS = 4,
    SORT_BY_SIZE = 5,
    SORT_BY_COMPRESSED = 6,
    SORT_BY_STATE = 7,
};

// Bits of a sort parameter above the column key.
constexpr LPARAM SORT_PARAM_KEY_MASK = 0xFF;
constexpr LPARAM SORT_PARAM_DESCENDING = 0x100;
constexpr LPARAM SORT_PARAM_NAMES_ONLY = 0x200;

// The parameter of CompareItems for a sort key and the names-only flag.
LPARAM MakeSortParam(int sortKey, bool namesOnly);
// Order of two rows' records (either may be none) under a sort parameter: negative, 0 or
// positive. Rows without a record go last, folders before files and drive folders before
// network folders, whatever the direction.
int CompareItems(const BackupRecord* a, const BackupRecord* b, LPARAM sortParam);
// The row at which a record belongs in a sorted list: after the rows that sort before it or
// equal to the row the search meets.
int FindInsertPosition(HWND list, LPARAM sortParam, const BackupRecord* record);
// Hands the files among the records (folders and none skipped) to the engine as one name list to
// back up now; a refused or dropped request shows its box and frees the list.
void BackupRecordsNow(const std::vector<const BackupRecord*>& records);
// Sets a list up as a report view's: owner-drawn report rows, the seven columns at the Current
// activity widths with the header pictures, the program's small icons, and a normal and a bold
// font made from the list's font (the caller deletes them).
void SetUpReportList(HWND list, HFONT* normalFont, HFONT* boldFont);

class CActiveView : public CListView {
public:
    CActiveView() = default;
    ~CActiveView() override;
    // The template's factory.
    static CView* NewView();
    // A hidden store view on a document, child of parent (the main frame); none when it
    // cannot be made. Such a view is never deleted by its window.
    static CActiveView* CreateStoreView(CActiveDoc* document, CWnd* parent);

    CActiveDoc* GetDocument() const;
    // The kind of the view's document (REPORT_KIND_NOT_SET before a title named it).
    int GetKind() const;
    bool IsStoreView() const { return m_storeView; }

    // Inserts a row for the record at its sorted place; the row index. The row's icon is looked up
    // when the row is first drawn (or its image first asked for), from the record's latest stored
    // version at that time, so the storage path known now is not kept.
    int AddItem(BackupRecord* record, const WCHAR* versionPath);
    // A record the engine announced. It waits, and the waiting records are inserted at their
    // sorted places, in the order they came, before anything else reads or changes the list; a
    // shown list inserts them together at most a tenth of a second after the last insertion, a
    // hidden one when it is next painted. A list a sequence works through takes it at once.
    void TakeNewItem(BackupRecord* record);
    // Inserts the waiting records now.
    void InsertWaitingRows();
    // Records announced and not inserted yet.
    size_t WaitingRowCount() const { return m_waitingRows.size(); }
    // Hands the waiting records over without inserting them (nothing reads them), and takes
    // such records after its own: rows moved to another view wait there.
    std::vector<BackupRecord*> TakeWaitingRows();
    void AdoptWaitingRows(const std::vector<BackupRecord*>& records);
    // While held, a row whose icon has not been looked up answers I_IMAGECALLBACK when its image is
    // asked for, so that rows moved to another view keep their lookup for their first drawing.
    void HoldIconLookups(bool hold) { m_iconLookupsHeld += hold ? 1 : -1; }
    // Redraws the record's row at once; it moves when the list is next sorted.
    void UpdateItem(BackupRecord* record);
    // Deletes the record's row; the pointer is only compared, never read.
    void RemoveItem(BackupRecord* record);
    // Sorts the list when a row was redrawn for a changed record since the last sort.
    void ResortIfDirty();
    // Sorts every row now by the current key.
    void SortRows();

    int GetSortKey() const { return m_sortKey; }
    // Stores the key and sorts the rows by it.
    void SetSortKey(int sortKey);
    bool NamesOnly() const { return m_namesOnly; }
    void SetNamesOnly(bool namesOnly) { m_namesOnly = namesOnly; }
    const std::string& FolderText() const { return m_folderText; }
    void SetFolderText(const std::string& text) { m_folderText = text; }
    HFONT NormalFont() const { return m_normalFont; }
    HFONT BoldFont() const { return m_boldFont; }

    // The record of a row (none for a row without one).
    BackupRecord* RecordAt(int row) const;
    // The row of a record, or -1.
    int RowOf(const BackupRecord* record) const;
    int RowCount() const;

    // Backed up files: shows the folder (none: the top level) with the names-only flag (one
    // level) or without it (the whole tree below), sorted by sortKey. The rows come from the
    // engine's folder read; a refused read shows its box and destroys the window.
    void ShowFolder(const BackupRecord* folder, bool namesOnly, int sortKey);
    // Similar name search results: the records whose names are like the record's.
    void ShowSimilarFiles(const BackupRecord* record);
    // The record of the only selected row; none when no row or several rows are selected.
    BackupRecord* GetSingleSelection() const;
    int SelectedCount() const;
    // Hands the selected files (folders and rows without a record skipped) to the engine as one
    // name list to back up now.
    void BackupSelected();
    // The context menu of the selection at the screen position of the last message.
    void ShowContextMenu();
    // The menu resource that fits the selection: one folder, one file, or several or none.
    UINT ContextMenuId() const;

    // Keeps the Current activity window's layout (column widths, its rectangle and maximized
    // state) for the next start, once the main window has been opened.
    void SaveLayout();

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCmdMsg(UINT id, int code, CCmdUI* cmdUI) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void PostNcDestroy() override;

    // Row painting, title tips and printing (ActiveViewOutput.cpp).
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    CTitleTip* TitleTip() const { return m_titleTip; }

private:
    int OnCreate();
    void OnDestroy();
    BOOL OnEraseBackground(HDC dc);
    void OnColumnClick(int column);
    void OnGetDisplayInfo(NMLVDISPINFOA* info);
    // The image of a row asked for through the list's display-info question (both character
    // sets share the fields): the record's shell icon, stored in the row once looked up.
    void AnswerRowImage(LVITEMA& item);
    // The record's shell icon in the shell's small image list, which becomes the list's small
    // image list; I_IMAGENONE when the shell has none.
    int LookUpRowIcon(const BackupRecord* record);
    bool IsWaiting(const BackupRecord* record) const;
    // Ends the timer of a shown list's waiting rows, when it runs.
    void StopInsertionTimer();
    // Whether the list is on the screen: shown, in a main window that is not minimized.
    bool CanBeSeen() const;
    // Sends a message to the list without inserting the waiting rows first.
    LRESULT SendQuietly(UINT message, WPARAM wParam, LPARAM lParam);
    int QuietRowOf(const BackupRecord* record);
    // Enter or a double click: a folder opens, a file shows its properties.
    void OnOpenRow();
    // Brings the window's child frame forward (restored when minimized).
    void BringFrameForward();
    // Destroys the window's child frame through the MDI client.
    void DestroyFrame();
    // The commands of the view (ReportCommands.cpp): whether id is one, and its rule and action.
    bool IsViewCommand(UINT id) const;
    void UpdateViewCommand(UINT id, CCmdUI* cmdUI);
    void RunViewCommand(UINT id);
    void SelectAllRows();
    void RestorePlacement();

    int m_sortKey = SORT_BY_NAME;
    bool m_namesOnly = false;
    int m_resortNeeded = 0;
    HFONT m_normalFont = nullptr;
    HFONT m_boldFont = nullptr;
    std::string m_folderText;
    int m_placementPending = 1;
    bool m_storeView = false;
    // The text handed to the list for the cell it asks about (valid until its next question).
    std::string m_cellText;
    // Records announced and not inserted yet, in the order they came.
    std::vector<BackupRecord*> m_waitingRows;
    // Above 0 while the view itself works on the list: its messages then do not insert the
    // waiting rows first.
    int m_quietAccess = 0;
    int m_iconLookupsHeld = 0;
    // The timer that inserts the waiting rows of a shown list runs; when rows were last inserted.
    bool m_insertionTimer = false;
    ULONGLONG m_lastInsertion = 0;

    // Row painting, title tips and printing (ActiveViewOutput.cpp).
    void CreateTitleTip();
    void DestroyTitleTip();
    // A mouse move over the list (after its own handling): arms the tip over a shortened cell.
    void OnMouseMoveTip(POINT point);
    RowImage m_rowImage;
    CTitleTip* m_titleTip = nullptr;
    CReportPrinter m_printer;
};
