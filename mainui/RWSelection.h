// CRWSelection: the Restore Wizard's page of check boxes: the folder tree of everything in the
// storage on the left, the contents of the chosen folder on the right. The engine's tree
// operations report to this page's window (nodes found, rows found, selection states changed);
// the page passes their started, progress and finished messages on to the main window, so the
// status bar shows them and its Abort pane works. The page changes no check image itself: each
// click or key asks the engine to toggle, and the engine's state messages redraw.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "ReportPainter.h"
#include "RestoreWizardPage.h"

struct BackupRecord;
class CBackupEngine;

class CRWSelection : public CRestoreWizardPage {
public:
    explicit CRWSelection(CRestoreWizard* wizard);
    ~CRWSelection() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Engine messages.
    void OnTreeNodeFound(const BackupRecord* parent, BackupRecord* folder);
    void OnTreeItemFound(BackupRecord* record);
    void OnTreeItemState(BackupRecord* record);
    void OnOperationStart(WPARAM kind, LPARAM total);
    void OnOperationProgress(WPARAM kind, LPARAM position);
    void OnOperationEnd(WPARAM kind, LPARAM total);

    // The node whose item data is the record (none: not in the tree).
    HTREEITEM FindTreeItem(const BackupRecord* record) const;
    void ToggleTreeItem(HTREEITEM item);
    void ToggleListItem(int row);
    void OpenFolderItem();

    CTreeCtrl& Tree() { return m_tree; }
    CListCtrl& List() { return m_list; }
    int SortKey() const { return m_sortKey; }
    // True once the tree scan has finished (the page is ready).
    bool Ready() const { return m_ready; }
    // Relayed contents-scan starts whose finish has not been relayed yet.
    int OpenContentScans() const { return m_openContentScans; }

private:
    void SetUpList();
    void EnableControls(bool enable);
    BOOL OnTreeNotify(const NMHDR* header, LRESULT* result);
    BOOL OnListNotify(const NMHDR* header, LRESULT* result);
    bool OnListClick();
    void OnColumnClick(int column);
    void OnGetDisplayInfo(NMLVDISPINFOA* info);
    void DrawRow(const DRAWITEMSTRUCT* item);
    void SetRowState(int row, const BackupRecord* record);
    void RelayToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) const;
    void OnDestroy();

    CTreeCtrl m_tree;
    CListCtrl m_list;
    int m_sortKey = 2;  // the name column, ascending
    SIZE m_smallIcon = {16, 16};
    SIZE m_checkImage = {16, 16};
    HFONT m_normalFont = nullptr;
    HFONT m_boldFont = nullptr;
    // The row painter's row image: one row, twice the screen width.
    RowImage m_rowImage;
    CImageList m_stateImages;
    // The node of each folder record, so a record's node is found without walking the tree.
    std::unordered_map<const BackupRecord*, HTREEITEM> m_nodes;
    // The open icon that goes with each closed icon the shell gave a folder.
    std::unordered_map<int, int> m_openIcons;
    bool m_ready = false;
    int m_openContentScans = 0;
    std::string m_cellText;
};
