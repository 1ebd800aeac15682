// Menus, accelerator tables and command prompts of Tessarom.exe, loaded as the windows load them.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ResourceReading.h"

namespace {

using resourcetest::Self;
using resourcetest::Text;
using resourcetest::ToolbarLayout;

// One menu entry as the program's description lists it: a command with its text, a popup with
// its text and entries, or a separator.
struct Item {
    enum Kind { Command, Popup, Separator } kind;
    UINT id;
    std::string text;
    std::vector<Item> items;
};

Item Cmd(UINT id, const char* text) { return {Item::Command, id, text, {}}; }
Item Sub(const char* text, std::vector<Item> items) { return {Item::Popup, 0, text, std::move(items)}; }
Item Sep() { return {Item::Separator, 0, "", {}}; }

std::vector<Item> ReadMenu(HMENU menu) {
    std::vector<Item> out;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i)) {
            out.push_back({Item::Popup, 0, text, ReadMenu(sub)});
        } else if (state & MF_SEPARATOR) {
            out.push_back(Sep());
        } else {
            out.push_back({Item::Command, GetMenuItemID(menu, i), text, {}});
        }
    }
    return out;
}

std::string Describe(const Item& item) {
    switch (item.kind) {
    case Item::Separator: return "separator";
    case Item::Popup: return "popup \"" + item.text + "\"";
    default: return std::to_string(item.id) + " \"" + item.text + "\"";
    }
}

std::vector<Item> WithoutSeparators(const std::vector<Item>& items) {
    std::vector<Item> out;
    for (const Item& i : items) {
        if (i.kind != Item::Separator) out.push_back(i);
    }
    return out;
}

void ExpectSameItems(const std::vector<Item>& actual, const std::vector<Item>& expected,
                     const std::string& where) {
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string at = where + " / " + std::to_string(i);
        EXPECT_EQ(Describe(actual[i]), Describe(expected[i])) << at;
        if (expected[i].kind == Item::Popup && actual[i].kind == Item::Popup) {
            ExpectSameItems(actual[i].items, expected[i].items, at + " " + expected[i].text);
        }
    }
}

struct LoadedMenu {
    HMENU menu;
    explicit LoadedMenu(UINT id) : menu(LoadMenuA(Self(), MAKEINTRESOURCEA(id))) {}
    ~LoadedMenu() { if (menu) DestroyMenu(menu); }
};

// The popup menus are tracked as the first popup of their resource.
std::vector<Item> FirstPopup(UINT id) {
    LoadedMenu m(id);
    if (!m.menu) return {};
    HMENU sub = GetSubMenu(m.menu, 0);
    return sub ? ReadMenu(sub) : std::vector<Item>{};
}

std::vector<Item> MainFrameMenu() {
    return {
        Sub("&File", {Cmd(ID_SETUP_WIZARD, "Setup &Wizard ..."), Sep(),
                      Cmd(ID_PRINT_SETUP, "P&rint Setup ..."), Sep(),
                      Cmd(ID_STATE_SUSPEND, "&Suspend"), Cmd(ID_STATE_LOGGING_ONLY, "&Logging only"),
                      Cmd(ID_STATE_STOP, "S&top"), Cmd(ID_STATE_RESUME, "&Resume"), Sep(),
                      Cmd(ID_CLOSE_TESSAROM, "&Close\tAlt + X")}),
        Sub("&View", {Sub("&Reports", {Cmd(ID_SUMMARY, "&Summary\tAlt + I"),
                                       Cmd(ID_REPORT_BACKED_UP_FILES, "&Backed up files"),
                                       Cmd(ID_REPORT_EXCEPTIONS, "&Exceptions")}),
                      Cmd(ID_BACKED_UP_FILES, "&Backed up files\tF3"),
                      Cmd(ID_CURRENT_ACTIVITY, "&Current activity"), Sep(),
                      Cmd(ID_TOGGLE_TOOLBAR, "&Toolbar"), Cmd(ID_TOGGLE_STATUS_BAR, "&Status Bar"),
                      Sep(), Cmd(ID_WIZARD_AT_START, "&Wizard controls at start")}),
        Sub("&Backup", {Cmd(ID_BACKUP_WIZARD, "&Backup Wizard..."),
                        Cmd(ID_BACKUP_ALL_PENDING, "&All pending files\tF2"), Sep(),
                        Cmd(ID_VALIDATE, "&Validate"), Cmd(ID_COMPACT, "C&ompact"),
                        Cmd(ID_REBUILD_DATABASE, "&Rebuild database"), Sep(),
                        Sub("&Delete", {Cmd(ID_DELETE_IF_ORIGINAL_DELETED, "&If original deleted")})}),
        Sub("&Restore", {Cmd(ID_RESTORE_WIZARD, "&Restore Wizard ...")}),
        Sub("&Help", {Cmd(ID_HELP_CONTENTS, "&Contents\tF1"), Sep(),
                      Cmd(ID_ABOUT_TESSAROM, "&About Tessarom ...")}),
    };
}

TEST(ResourceMenus, MainFrameMenuIsTheDescribedOne) {
    LoadedMenu m(IDR_MAINFRAME);
    ASSERT_NE(m.menu, nullptr);
    ExpectSameItems(ReadMenu(m.menu), MainFrameMenu(), "menu 128");
}

TEST(ResourceMenus, TrayMenuIsTheDescribedOne) {
    ExpectSameItems(FirstPopup(IDR_TRAY_MENU),
                    {Cmd(ID_OPEN_TESSAROM, "&Open Tessarom"),
                     Cmd(ID_BACKUP_ALL_PENDING, "&Backup all pending files"), Sep(),
                     Cmd(ID_STATE_SUSPEND, "&Suspend"), Cmd(ID_STATE_LOGGING_ONLY, "&Logging only"),
                     Cmd(ID_STATE_STOP, "S&top"), Cmd(ID_STATE_RESUME, "&Resume"), Sep(),
                     Cmd(ID_ABOUT_TESSAROM, "&About Tessarom ..."), Cmd(ID_EXIT_TESSAROM, "E&xit")},
                    "menu 134");
}

// The context and Actions menus are described without their separators.
struct PopupCase {
    UINT menu;
    std::vector<Item> items;
};

TEST(ResourceMenus, ContextAndActionMenusHoldTheDescribedItemsInOrder) {
    const PopupCase cases[] = {
        {IDR_CONTEXT_FILE,
         {Cmd(ID_FILE_PROPERTIES, "File &properties ...\tEnter"),
          Cmd(ID_OPEN_ORIGINAL, "&Open original\tCtrl + O"), Cmd(ID_COMPARE, "&Compare\tF4"),
          Cmd(ID_SIMILAR_NAME_SEARCH, "Similar &name search"), Cmd(ID_DELETE_SELECTED, "&Delete\tF8"),
          Cmd(ID_DELETE_OLD_REVISIONS, "Delete old &revisions\tAlt + F8"),
          Cmd(ID_BACKUP_SELECTED, "&Backup selected file(s)"),
          Cmd(ID_RESTORE_LATEST_REVISION, "&Restore latest revision\tF9"),
          Cmd(ID_RESTORE_OLD_REVISION, "R&estore old revision ..."),
          Cmd(ID_CLEAR_SELECTED_ACTIVITY, "C&lear activity item"),
          Cmd(ID_SELECT_ALL, "Select &all\tCtrl + A")}},
        {IDR_ACTIONS_MENU,
         {Cmd(ID_ITEM_BACKUP_THIS_FILE, "Backup &this file"),
          Cmd(ID_BACKUP_ALL_PENDING, "&Backup all pending files"),
          Cmd(ID_ITEM_OPEN_ORIGINAL, "&Open original"), Cmd(ID_ITEM_COMPARE, "&Compare"),
          Cmd(ID_ITEM_SIMILAR_NAME_SEARCH, "Similar &name search"),
          Cmd(ID_ITEM_RESTORE_LATEST, "&Restore latest version"),
          Cmd(ID_ITEM_RESTORE_SELECTED_VERSION, "Restore &selected version"),
          Cmd(ID_ITEM_MOVE_OR_RENAME, "&Move or rename"), Cmd(ID_ITEM_DELETE, "&Delete"),
          Cmd(ID_ITEM_DELETE_OLD_REVISIONS, "Delete &old revisions")}},
        {IDR_CONTEXT_FOLDER,
         {Cmd(ID_OPEN_FOLDER, "&Open folder\tEnter"), Cmd(ID_COMPARE, "&Compare\tF4"),
          Cmd(ID_DELETE_SELECTED, "&Delete\tF8"),
          Cmd(ID_DELETE_OLD_REVISIONS, "Delete old &revisions\tAlt + F8"),
          Cmd(ID_RESTORE_LATEST_REVISION, "&Restore latest revision\tF9"),
          Cmd(ID_SELECT_ALL, "Select &all\tCtrl + A")}},
        {IDR_CONTEXT_SELECTION,
         {Cmd(ID_COMPARE, "&Compare\tF4"), Cmd(ID_DELETE_SELECTED, "&Delete\tF8"),
          Cmd(ID_DELETE_OLD_REVISIONS, "Delete old &revisions\tAlt + F8"),
          Cmd(ID_BACKUP_SELECTED, "&Backup selected file(s)"),
          Cmd(ID_RESTORE_LATEST_REVISION, "&Restore latest revision\tF9"),
          Cmd(ID_CLEAR_SELECTED_ACTIVITY, "C&lear selected activity items"),
          Cmd(ID_SELECT_ALL, "Select &all\tCtrl + A")}},
    };
    for (const PopupCase& c : cases) {
        std::vector<Item> actual = FirstPopup(c.menu);
        ExpectSameItems(WithoutSeparators(actual), c.items, "menu " + std::to_string(c.menu));
    }
}

// A separator never starts or ends a menu and never follows another one.
void ExpectTidySeparators(const std::vector<Item>& items, const std::string& where) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == Item::Separator) {
            EXPECT_NE(i, 0u) << where;
            EXPECT_NE(i + 1, items.size()) << where;
            if (i > 0) {
                EXPECT_NE(items[i - 1].kind, Item::Separator) << where << " / " << i;
            }
        }
        if (items[i].kind == Item::Popup) {
            ExpectTidySeparators(items[i].items, where + " " + items[i].text);
        }
    }
}

TEST(ResourceMenus, SeparatorsOnlyBetweenGroups) {
    for (UINT id : {IDR_MAINFRAME, IDR_REPORTTYPE}) {
        LoadedMenu m(id);
        ExpectTidySeparators(ReadMenu(m.menu), "menu " + std::to_string(id));
    }
    for (UINT id : {IDR_TRAY_MENU, IDR_CONTEXT_FILE, IDR_ACTIONS_MENU, IDR_CONTEXT_FOLDER,
                    IDR_CONTEXT_SELECTION}) {
        ExpectTidySeparators(FirstPopup(id), "menu " + std::to_string(id));
    }
}

// Menu 129 keeps every item of menu 128 in the same popup and the same order, and adds the
// report windows' commands.
void ExpectContainedInOrder(const std::vector<Item>& frame, const std::vector<Item>& report,
                            const std::string& where) {
    size_t at = 0;
    for (const Item& want : WithoutSeparators(frame)) {
        bool found = false;
        for (; at < report.size(); ++at) {
            if (report[at].kind == want.kind && report[at].text == want.text &&
                report[at].id == want.id) {
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found) << where << ": " << Describe(want) << " missing or out of order";
        if (want.kind == Item::Popup) {
            ExpectContainedInOrder(want.items, report[at].items, where + " " + want.text);
        }
        ++at;
    }
}

void CollectCommands(const std::vector<Item>& items, std::set<UINT>& out) {
    for (const Item& i : items) {
        if (i.kind == Item::Command) out.insert(i.id);
        if (i.kind == Item::Popup) CollectCommands(i.items, out);
    }
}

TEST(ResourceMenus, ReportMenuHoldsTheFrameCommandsAndTheReportCommands) {
    LoadedMenu m(IDR_REPORTTYPE);
    ASSERT_NE(m.menu, nullptr);
    std::vector<Item> report = ReadMenu(m.menu);
    ExpectContainedInOrder(MainFrameMenu(), report, "menu 129");

    // The frame shows the open report windows in the popup named "&Window".
    bool windowMenu = false;
    for (const Item& i : report) windowMenu |= i.kind == Item::Popup && i.text == "&Window";
    EXPECT_TRUE(windowMenu);

    std::set<UINT> commands;
    CollectCommands(report, commands);
    for (UINT id : {ID_EXPANDED_VIEW, ID_FILE_PROPERTIES, ID_RESTORE_OLD_REVISION, ID_OPEN_FOLDER,
                    ID_OPEN_ORIGINAL, ID_SIMILAR_NAME_SEARCH, ID_BACK, ID_COMPARE,
                    ID_DELETE_SELECTED, ID_DELETE_OLD_REVISIONS, ID_RESTORE_LATEST_REVISION,
                    ID_MOVE_OR_RENAME, ID_BACKUP_SELECTED, ID_CLEAR_ALL_ACTIVITY,
                    ID_CLEAR_SELECTED_ACTIVITY, ID_REFRESH, ID_SELECT_ALL, ID_SAVE_AS_TEXT, ID_PRINT}) {
        EXPECT_TRUE(commands.count(id)) << "command " << id << " not in menu 129";
    }
}

// ---------------------------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------------------------

std::vector<ACCEL> ReadAccelerators(UINT id) {
    HACCEL table = LoadAcceleratorsA(Self(), MAKEINTRESOURCEA(id));
    if (!table) return {};
    std::vector<ACCEL> out(CopyAcceleratorTableA(table, nullptr, 0));
    CopyAcceleratorTableA(table, out.data(), static_cast<int>(out.size()));
    DestroyAcceleratorTable(table);
    return out;
}

struct Key {
    WORD key;
    BYTE modifiers;   // FALT, FCONTROL, FSHIFT
    UINT command;
    const char* name;
};

// The report windows' keys (Enter and the Delete key reach the list itself).
const Key kReportKeys[] = {
    {VK_F3, FALT, ID_EXPANDED_VIEW, "Alt+F3"},
    {VK_BACK, 0, ID_BACK, "Backspace"},
    {VK_LEFT, FALT, ID_BACK, "Alt+Left"},
    {VK_RIGHT, FALT, ID_OPEN_FOLDER, "Alt+Right"},
    {'O', FCONTROL, ID_OPEN_ORIGINAL, "Ctrl+O"},
    {VK_F4, 0, ID_COMPARE, "F4"},
    {VK_F8, 0, ID_DELETE_SELECTED, "F8"},
    {VK_F8, FALT, ID_DELETE_OLD_REVISIONS, "Alt+F8"},
    {VK_F9, 0, ID_RESTORE_LATEST_REVISION, "F9"},
    {VK_F6, 0, ID_MOVE_OR_RENAME, "F6"},
    {VK_F5, 0, ID_REFRESH, "F5"},
    {'A', FCONTROL, ID_SELECT_ALL, "Ctrl+A"},
    {VK_F10, FSHIFT, ID_CONTEXT_MENU, "Shift+F10"},
    {'S', FCONTROL, ID_SAVE_AS_TEXT, "Ctrl+S"},
    {'P', FCONTROL, ID_PRINT, "Ctrl+P"},
};

const Key kFrameKeys[] = {
    {VK_F2, 0, ID_BACKUP_ALL_PENDING, "F2"},
    {VK_F3, 0, ID_BACKED_UP_FILES, "F3"},
    {'I', FALT, ID_SUMMARY, "Alt+I"},
    {'X', FALT, ID_CLOSE_TESSAROM, "Alt+X"},
    {VK_F1, 0, ID_HELP_CONTENTS, "F1"},
};

const BYTE kModifierMask = FALT | FCONTROL | FSHIFT;

bool HasKey(const std::vector<ACCEL>& table, const Key& k) {
    for (const ACCEL& a : table) {
        if ((a.fVirt & FVIRTKEY) && a.key == k.key && (a.fVirt & kModifierMask) == k.modifiers &&
            a.cmd == k.command) {
            return true;
        }
    }
    return false;
}

TEST(ResourceAccelerators, FrameTableHoldsTheFrameAndReportKeys) {
    std::vector<ACCEL> table = ReadAccelerators(IDR_MAINFRAME);
    ASSERT_FALSE(table.empty());
    for (const Key& k : kFrameKeys) EXPECT_TRUE(HasKey(table, k)) << k.name;
    for (const Key& k : kReportKeys) EXPECT_TRUE(HasKey(table, k)) << k.name;
}

TEST(ResourceAccelerators, ReportTableHoldsTheReportKeys) {
    std::vector<ACCEL> table = ReadAccelerators(IDR_REPORTTYPE);
    ASSERT_FALSE(table.empty());
    for (const Key& k : kReportKeys) EXPECT_TRUE(HasKey(table, k)) << k.name;
}

TEST(ResourceAccelerators, NoKeyLeadsToTwoCommands) {
    for (UINT id : {IDR_MAINFRAME, IDR_REPORTTYPE}) {
        std::vector<ACCEL> table = ReadAccelerators(id);
        for (size_t i = 0; i < table.size(); ++i) {
            for (size_t j = i + 1; j < table.size(); ++j) {
                bool sameKey = table[i].key == table[j].key &&
                               (table[i].fVirt & (kModifierMask | FVIRTKEY)) ==
                                   (table[j].fVirt & (kModifierMask | FVIRTKEY));
                EXPECT_FALSE(sameKey) << "table " << id << ": key " << table[i].key
                                      << " twice (commands " << table[i].cmd << ", "
                                      << table[j].cmd << ")";
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Command prompts: every command the menus, keys and toolbar offer has a string of its id
// ---------------------------------------------------------------------------------------------

TEST(ResourcePrompts, EveryOfferedCommandHasAPrompt) {
    std::set<UINT> commands;
    for (UINT id : {IDR_MAINFRAME, IDR_REPORTTYPE}) {
        LoadedMenu m(id);
        CollectCommands(ReadMenu(m.menu), commands);
        for (const ACCEL& a : ReadAccelerators(id)) commands.insert(a.cmd);
    }
    for (UINT id : {IDR_TRAY_MENU, IDR_CONTEXT_FILE, IDR_ACTIONS_MENU, IDR_CONTEXT_FOLDER,
                    IDR_CONTEXT_SELECTION}) {
        CollectCommands(FirstPopup(id), commands);
    }
    std::vector<WORD> layout = ToolbarLayout();
    for (size_t i = 1; i < layout.size(); ++i) {
        if (layout[i]) commands.insert(layout[i]);
    }
    for (UINT id : {ID_OPEN_TESSAROM, ID_EXIT_TESSAROM, ID_ITEM_DELETE, ID_CONTEXT_MENU, ID_PRINT}) {
        EXPECT_TRUE(commands.count(id)) << "command " << id << " not offered anywhere";
    }
    for (UINT id : commands) {
        std::string prompt = Text(id);
        EXPECT_FALSE(prompt.empty()) << "command " << id << " has no prompt";
        EXPECT_NE(prompt.substr(0, prompt.find('\n')), "") << "command " << id;
    }
}

TEST(ResourcePrompts, EveryToolbarButtonHasATooltip) {
    std::vector<WORD> layout = ToolbarLayout();
    ASSERT_FALSE(layout.empty());
    for (size_t i = 1; i < layout.size(); ++i) {
        if (!layout[i]) continue;
        std::string prompt = Text(layout[i]);
        size_t cut = prompt.find('\n');
        ASSERT_NE(cut, std::string::npos) << "button " << layout[i] << ": no tooltip";
        EXPECT_GT(prompt.size(), cut + 1) << "button " << layout[i] << ": empty tooltip";
    }
}

}  // namespace
