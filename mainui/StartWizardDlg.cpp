#include "StartWizardDlg.h"

#include "ResourceIds.h"
#include "SkinBitmap.h"
#include "SkinWindow.h"
#include "StartWizardIds.h"
#include "UISettings.h"
#include "UIState.h"
#include "winframe/MessageBoxes.h"
#include "winframe/Strings.h"

namespace {

constexpr UINT kHelpContext = 108;
constexpr UINT kRefreshMs = 300;
constexpr int kIconWidth = 64;
constexpr int kTextWidth = 337;
constexpr int kIconX = 56;
constexpr int kTextX = 176;

// The painted items: row, the button that stands behind it, the command it leads to, and
// where its looks lie in "CONTENT".
struct StartItem {
    int top;
    int buttonId;
    INT_PTR command;
    POINT iconNormal, iconHighlighted;
    POINT textNormal, textHighlighted;
};
constexpr StartItem kItems[START_ITEM_COUNT] = {
    {102, IDC_START_BACKUP_WIZARD, ID_BACKUP_WIZARD, {374, 96}, {374, 48}, {7, 8}, {7, 245}},
    {167, IDC_START_RESTORE_WIZARD, ID_RESTORE_WIZARD, {374, 384}, {374, 336}, {7, 66}, {7, 304}},
    {232, IDC_START_SETUP_WIZARD, ID_SETUP_WIZARD, {374, 528}, {374, 480}, {7, 125}, {7, 362}},
    {297, IDC_START_CURRENT_ACTIVITY, ID_CURRENT_ACTIVITY, {374, 240}, {374, 192}, {6, 183}, {6, 420}},
};

const StartItem* ItemOfButton(int buttonId)
{
    for (const StartItem& item : kItems) {
        if (item.buttonId == buttonId)
            return &item;
    }
    return nullptr;
}

// "CONTENT" is loaded at the first skinned start wizard and kept for the program's life.
CSkinBitmap& ContentBitmap()
{
    static CSkinBitmap content;
    return content;
}

}  // namespace

int StartWizardItemAt(POINT p)
{
    if (p.x < START_ITEM_LEFT || p.x > START_ITEM_RIGHT)
        return -1;
    for (int row = 0; row < START_ITEM_COUNT; ++row) {
        if (p.y >= kItems[row].top && p.y < kItems[row].top + START_ITEM_HEIGHT)
            return row;
    }
    return -1;
}

CStartWizardDlg::CStartWizardDlg(CWnd* parent)
    : CAppDialog(IDD_START_WIZARD, parent, kHelpContext, true), m_showAtStart(UISettings().ShowStartWizard ? 1 : 0)
{
}

INT_PTR CStartWizardDlg::DoModal()
{
    m_skinResult = 1;
    return CAppDialog::DoModal();
}

void CStartWizardDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Check(dx, IDC_START_SHOW_AT_STARTUP, m_showAtStart);
}

BOOL CStartWizardDlg::OnInitDialog()
{
    CAppDialog::OnInitDialog();
    HINSTANCE module = GetModuleHandleA(nullptr);
    CSkinBitmap& content = ContentBitmap();
    const bool contentReady = content.IsLoaded() || content.Load(module, SKIN_CONTENT_BITMAP);
    m_skinResult = contentReady && ApplySkin(m_hWnd, module, ID_HELP_CONTENTS) == 0 ? 0 : 1;
    // Both forms start with the buttons' states of the moment, so no choice the engine cannot
    // take is offered before the first tick.
    RefreshButtons();
    m_timerId = SetTimer(SKIN_TIMER_ID, kRefreshMs);
    if (!Skinned()) {
        content.Reset();
        GotoDlgCtrl(GetDlgItem(IDC_START_CURRENT_ACTIVITY));
        return FALSE;
    }
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::ShowWindow(child, SW_HIDE);
    SetWindowText("");  // the skin's caption text stays empty
    return FALSE;
}

void CStartWizardDlg::RefreshButtons()
{
    const bool wizards = !EngineBusyForRequests();
    const bool setup = UserInterfaceIdle();
    ::EnableWindow(GetDlgItem(IDC_START_BACKUP_WIZARD), wizards);
    ::EnableWindow(GetDlgItem(IDC_START_RESTORE_WIZARD), wizards);
    ::EnableWindow(GetDlgItem(IDC_START_SETUP_WIZARD), setup);
    ::EnableWindow(GetDlgItem(IDC_START_CURRENT_ACTIVITY), TRUE);
}

void CStartWizardDlg::Choose(int buttonId)
{
    const StartItem* item = ItemOfButton(buttonId);
    if (!item)
        return;
    if (!::IsWindowEnabled(GetDlgItem(buttonId))) {
        ShowErrorBox(LoadText(IDS_SELECTION_UNAVAILABLE));
        return;
    }
    if (!UpdateData(TRUE))
        return;
    UISettings().ShowStartWizard = m_showAtStart == BST_CHECKED ? 1 : 0;
    EndDialog(static_cast<int>(item->command));
}

BOOL CStartWizardDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && ItemOfButton(LOWORD(wParam))) {
        Choose(LOWORD(wParam));
        return TRUE;
    }
    return CAppDialog::OnCommand(wParam, lParam);
}

void CStartWizardDlg::OnOK()
{
    // Enter chooses the default button (Current activity); a bare IDOK chooses nothing.
}

void CStartWizardDlg::PaintItems()
{
    CSkinBitmap& content = ContentBitmap();
    HDC dc = ::GetDC(m_hWnd);
    if (!dc)
        return;
    {
        CSkinSource source(dc, content);
        const POINT offset = ClientOffsetInWindow(m_hWnd);
        for (int row = 0; row < START_ITEM_COUNT; ++row) {
            const StartItem& item = kItems[row];
            const bool lit = m_itemStates[row] != ITEM_NORMAL;
            const POINT icon = lit ? item.iconHighlighted : item.iconNormal;
            const POINT text = lit ? item.textHighlighted : item.textNormal;
            source.Copy(kIconX - offset.x, item.top - offset.y, kIconWidth, START_ITEM_HEIGHT, icon.x, icon.y);
            source.Copy(kTextX - offset.x, item.top - offset.y, kTextWidth, START_ITEM_HEIGHT, text.x, text.y);
        }
    }
    ::ReleaseDC(m_hWnd, dc);
}

void CStartWizardDlg::SetItemStates(int row, int state)
{
    bool changed = false;
    for (int i = 0; i < START_ITEM_COUNT; ++i) {
        const int wanted = i == row ? state : ITEM_NORMAL;
        changed |= m_itemStates[i] != wanted;
        m_itemStates[i] = wanted;
    }
    if (changed)
        PaintItems();
}

void CStartWizardDlg::OnItemMouse(UINT message, LPARAM lParam)
{
    const POINT offset = ClientOffsetInWindow(m_hWnd);
    const POINT p = {static_cast<short>(LOWORD(lParam)) + offset.x, static_cast<short>(HIWORD(lParam)) + offset.y};
    const int row = StartWizardItemAt(p);
    if (row < 0) {
        SetItemStates(-1, ITEM_NORMAL);
        return;
    }
    if (message == WM_MOUSEMOVE) {
        // A pressed row stays pressed while the pointer stays on it.
        SetItemStates(row, m_itemStates[row] == ITEM_PRESSED ? ITEM_PRESSED : ITEM_HOVERED);
        return;
    }
    SetItemStates(row, ITEM_PRESSED);
    if (message == WM_LBUTTONDOWN)
        ::SetFocus(m_hWnd);
    else
        PostMessage(WM_COMMAND, MAKEWPARAM(kItems[row].buttonId, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(kItems[row].buttonId)));
}

LRESULT CStartWizardDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == SKIN_TIMER_ID) {
            RefreshButtons();
            return 0;
        }
        break;
    case WM_USER:
        // Also the dialog manager's DM_GETDEFID: the items are repainted and the question is
        // still answered.
        if (Skinned())
            PaintItems();
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (Skinned())
            OnItemMouse(message, lParam);
        break;
    case WM_PALETTECHANGED:
        if (reinterpret_cast<HWND>(wParam) == m_hWnd)
            break;  // its own realisation changes nothing
        Invalidate(FALSE);
        return 0;
    case WM_QUERYNEWPALETTE:
        Invalidate(FALSE);
        return TRUE;
    case WM_DESTROY:
        if (m_timerId)
            KillTimer(SKIN_TIMER_ID);
        m_timerId = 0;
        break;
    default:
        break;
    }
    return CAppDialog::WindowProc(message, wParam, lParam);
}

INT_PTR RunStartWizard(CWnd* parent)
{
    CStartWizardDlg dialog(parent);
    const INT_PTR result = dialog.DoModal();
    return result == -1 ? START_WIZARD_ABSENT : result;
}
