// Dialogs: modal state and the disabled owner during DoModal, a template that cannot be made,
// the data exchange helpers, OK with an invalid value, modeless dialogs and command routing.
#include <gtest/gtest.h>

#include <functional>

#include "FrameworkTestKit.h"
#include "WinFrameTestIds.h"

namespace {

constexpr UINT WM_TEST_PROBE = WM_APP + 1;

// Runs `probe` once the modal loop is running, then ends with `result`.
class ProbeDialog : public Routed<CDialog> {
public:
    ProbeDialog(CWnd* parent, std::function<void(ProbeDialog*)> probe, int result)
        : Routed<CDialog>(IDD_TEST_DIALOG, parent), m_probe(std::move(probe)), m_result(result)
    {
        claims.name = "dialog";
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_TEST_PROBE);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TEST_PROBE) {
            if (m_probe)
                m_probe(this);
            if (m_hWnd && !m_ended)
                EndDialog(m_result);
            return 0;
        }
        return Routed<CDialog>::WindowProc(message, wParam, lParam);
    }
    void OnCancel() override
    {
        m_ended = true;
        CDialog::OnCancel();
    }

private:
    std::function<void(ProbeDialog*)> m_probe;
    int m_result;
    bool m_ended = false;
};

// Exchanges its members with the test dialog's controls; the edit control holds one of three
// kinds of value.
class ExchangeDialog : public CDialog {
public:
    enum class EditKind { Text, Number, Unsigned };
    ExchangeDialog() : CDialog(IDD_TEST_DIALOG) {}

    void DoDataExchange(CDataExchange* dx) override
    {
        switch (kind) {
        case EditKind::Text:
            DDX_Text(dx, IDC_TEST_EDIT, text);
            break;
        case EditKind::Number:
            DDX_Text(dx, IDC_TEST_EDIT, number);
            break;
        case EditKind::Unsigned:
            DDX_Text(dx, IDC_TEST_EDIT, unsignedNumber);
            break;
        }
        DDX_Check(dx, IDC_TEST_CHECK, check);
        DDX_Radio(dx, IDC_TEST_RADIO_FIRST, radio);
        DDX_CBIndex(dx, IDC_TEST_COMBO, combo);
    }
    BOOL OnInitDialog() override
    {
        for (const char* item : {"zero", "one", "two"})
            SendDlgItemMessage(IDC_TEST_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        CDialog::OnInitDialog();
        if (onShown)
            onShown(this);
        return TRUE;
    }

    EditKind kind = EditKind::Text;
    std::string text;
    int number = 0;
    UINT unsignedNumber = 0;
    int check = BST_UNCHECKED;
    int radio = -1;
    int combo = -1;
    std::function<void(ExchangeDialog*)> onShown;
};

TEST(ModalDialog, CountsAsModalAndDisablesItsOwnerWhileItRuns)
{
    TestHostWindow owner;
    BOOL modalUp = FALSE;
    BOOL ownerEnabled = TRUE;
    ProbeDialog dialog(&owner, [&](ProbeDialog*) {
        modalUp = TestApp().IsModalDialogUp();
        ownerEnabled = owner.IsWindowEnabled();
    }, 42);
    EXPECT_FALSE(TestApp().IsModalDialogUp());
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(modalUp);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_FALSE(TestApp().IsModalDialogUp());
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(ModalDialog, MissingTemplateGivesMinusOne)
{
    CDialog missing(9999);
    EXPECT_EQ(missing.DoModal(), -1);
    EXPECT_FALSE(TestApp().IsModalDialogUp());
    EXPECT_FALSE(missing.Create(9999));
    EXPECT_EQ(missing.m_hWnd, nullptr);
}

TEST(ModalDialog, CancelCommandEndsWithCancel)
{
    ProbeDialog dialog(nullptr, [](ProbeDialog* self) { self->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); },
                       42);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(DataExchange, MembersFillTheControls)
{
    ExchangeDialog dialog;
    dialog.kind = ExchangeDialog::EditKind::Number;
    dialog.number = -55;
    dialog.check = BST_CHECKED;
    dialog.radio = 1;
    dialog.combo = 2;
    std::string shownText;
    UINT shownCheck = 0;
    std::vector<UINT> radios;
    LRESULT shownCombo = -1;
    dialog.onShown = [&](ExchangeDialog* self) {
        shownText = self->GetDlgItemText(IDC_TEST_EDIT);
        shownCheck = self->IsDlgButtonChecked(IDC_TEST_CHECK);
        for (int id : {IDC_TEST_RADIO_FIRST, IDC_TEST_RADIO_SECOND, IDC_TEST_RADIO_THIRD})
            radios.push_back(self->IsDlgButtonChecked(id));
        shownCombo = self->SendDlgItemMessage(IDC_TEST_COMBO, CB_GETCURSEL);
        self->EndDialog(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(shownText, "-55");
    EXPECT_EQ(shownCheck, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(radios, (std::vector<UINT>{BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED}));
    EXPECT_EQ(shownCombo, 2);
}

TEST(DataExchange, ControlsFillTheMembersOrTheExchangeFails)
{
    using Kind = ExchangeDialog::EditKind;
    struct Case {
        Kind kind;
        const char* typed;
        bool valid;
        long long value;   // numbers; texts compare with `typed`
    };
    const Case cases[] = {
        {Kind::Text, "any text at all", true, 0},
        {Kind::Number, "  -17 ", true, -17},
        {Kind::Number, "2147483647", true, 2147483647LL},
        {Kind::Number, "2147483648", false, 0},
        {Kind::Number, "12abc", false, 0},
        {Kind::Number, "", false, 0},
        {Kind::Unsigned, "4294967295", true, 4294967295LL},
        {Kind::Unsigned, "0", true, 0},
        {Kind::Unsigned, "-1", false, 0},
        {Kind::Unsigned, "4294967296", false, 0},
    };
    for (const Case& c : cases) {
        ExchangeDialog dialog;
        dialog.kind = c.kind;
        dialog.number = 5;
        dialog.unsignedNumber = 5;
        BOOL saved = FALSE;
        HWND focusAfter = nullptr;
        HWND edit = nullptr;
        dialog.onShown = [&](ExchangeDialog* self) {
            edit = self->GetDlgItem(IDC_TEST_EDIT);
            self->SetDlgItemText(IDC_TEST_EDIT, c.typed);
            self->CheckDlgButton(IDC_TEST_CHECK, BST_CHECKED);
            self->CheckDlgButton(IDC_TEST_RADIO_SECOND, BST_UNCHECKED);
            self->CheckDlgButton(IDC_TEST_RADIO_THIRD, BST_CHECKED);
            self->SendDlgItemMessage(IDC_TEST_COMBO, CB_SETCURSEL, 1);
            saved = self->UpdateData(TRUE);
            focusAfter = ::GetFocus();
            self->EndDialog(IDOK);
        };
        dialog.DoModal();
        EXPECT_EQ(saved != FALSE, c.valid) << "typed \"" << c.typed << "\"";
        if (c.kind == Kind::Text)
            EXPECT_EQ(dialog.text, c.typed);
        else if (c.kind == Kind::Number)
            EXPECT_EQ(dialog.number, c.valid ? c.value : 5) << "typed \"" << c.typed << "\"";
        else
            EXPECT_EQ(dialog.unsignedNumber, c.valid ? static_cast<UINT>(c.value) : 5u) << "typed \"" << c.typed << "\"";
        if (c.valid) {
            EXPECT_EQ(dialog.check, BST_CHECKED);
            EXPECT_EQ(dialog.radio, 2);
            EXPECT_EQ(dialog.combo, 1);
        } else {
            EXPECT_EQ(focusAfter, edit) << "the failed control gets the focus";
        }
    }
}

TEST(DataExchange, RadioGroupWithNothingCheckedGivesMinusOne)
{
    ExchangeDialog dialog;
    dialog.radio = 0;
    dialog.onShown = [](ExchangeDialog* self) {
        self->CheckDlgButton(IDC_TEST_RADIO_FIRST, BST_UNCHECKED);
        self->CheckDlgButton(IDC_TEST_AFTER_GROUP, BST_CHECKED);   // another group
        self->UpdateData(TRUE);
        self->EndDialog(IDOK);
    };
    dialog.DoModal();
    EXPECT_EQ(dialog.radio, -1);
}

TEST(DataExchange, OkWithAnInvalidValueKeepsTheDialogOpen)
{
    ExchangeDialog dialog;
    dialog.kind = ExchangeDialog::EditKind::Number;
    BOOL stillOpen = FALSE;
    dialog.onShown = [&](ExchangeDialog* self) {
        self->SetDlgItemText(IDC_TEST_EDIT, "seven");
        self->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(self->GetDlgItem(IDOK)));
        stillOpen = self->IsWindow();
        self->EndDialog(7);
    };
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_TRUE(stillOpen);
}

TEST(ModelessDialog, LivesBesideTheLoopAndGoesOnCancel)
{
    TestHostWindow owner;
    Routed<CDialog> dialog;
    ASSERT_TRUE(dialog.Create(IDD_TEST_DIALOG, &owner));
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_FALSE(TestApp().IsModalDialogUp());
    EXPECT_EQ(CWnd::FromHandle(dialog.m_hWnd), &dialog);
    EXPECT_EQ(dialog.GetOwner(), owner.m_hWnd);

    // Dialog keys of its controls are handled by the dialog on the way through the loop.
    MSG tab = {};
    tab.hwnd = dialog.GetDlgItem(IDC_TEST_EDIT);
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    EXPECT_TRUE(TestApp().PreTranslateMessage(&tab));

    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DialogCommands, ButtonsAreRoutedToTheDialogThenTheApplication)
{
    CommandLog().clear();
    ProbeDialog dialog(nullptr, [](ProbeDialog* self) {
        self->claims.commands.insert(IDC_TEST_CHECK);
        ::SendMessageA(self->GetDlgItem(IDC_TEST_CHECK), BM_CLICK, 0, 0);
        self->claims.commands.clear();
        TestApp().claims.commands.insert(IDC_TEST_CHECK);
        ::SendMessageA(self->GetDlgItem(IDC_TEST_CHECK), BM_CLICK, 0, 0);
        TestApp().claims.commands.clear();
    }, IDOK);
    dialog.DoModal();
    EXPECT_EQ(CommandLog(), (std::vector<std::string>{"dialog:402", "app:402"}));
}

}  // namespace

namespace {

TEST(FileDialog, FilterAndNamesAreReadyForTheSystem)
{
    CFileDialog save(FALSE, "txt", "Report", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All files (*.*)|*.*||");
    const char expected[] = "All files (*.*)\0*.*\0\0";
    ASSERT_NE(save.m_ofn.lpstrFilter, nullptr);
    EXPECT_EQ(std::string(save.m_ofn.lpstrFilter, sizeof(expected) - 1), std::string(expected, sizeof(expected) - 1));
    EXPECT_STREQ(save.m_ofn.lpstrDefExt, "txt");
    EXPECT_EQ(save.GetPathName(), "Report");
    EXPECT_TRUE(save.m_ofn.Flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(save.m_ofn.Flags & OFN_HIDEREADONLY);
    EXPECT_GE(save.m_ofn.nMaxFile, static_cast<DWORD>(MAX_PATH));

    CFileDialog open(TRUE, nullptr, "C:\\Reports\\Weekly.txt", 0, nullptr);
    EXPECT_EQ(open.m_ofn.lpstrFilter, nullptr);
    EXPECT_EQ(open.m_ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(open.GetFileName(), "Weekly.txt");
}

}  // namespace
