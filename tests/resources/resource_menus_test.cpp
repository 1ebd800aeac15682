// Menus, accelerator tables and command prompts of Tessarom.exe, loaded as the windows load them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ResourceReading.h"
#include "UsedResourceIds.h"

namespace {

using resourcetest::Self;
using resourcetest::Text;
using resourcetest::ToolbarLayout;

// One menu entry as the menu holds it: a command with its text, a popup with its text and
// entries, or a separator.
struct Item {
    enum Kind { Command, Popup, Separator } kind;
    UINT id;
    std::string text;
    std::vector<Item> items;
};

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

std::vector<Item> WholeMenu(UINT id) {
    LoadedMenu m(id);
    return m.menu ? ReadMenu(m.menu) : std::vector<Item>{};
}

const UINT kMenuBars[] = {IDR_MAINFRAME, IDR_REPORTTYPE};
const UINT kPopupMenus[] = {IDR_TRAY_MENU, IDR_CONTEXT_FILE, IDR_ACTIONS_MENU, IDR_CONTEXT_FOLDER,
                            IDR_CONTEXT_SELECTION};

// The letter after "&" (upper case), or 0.
char AccessKey(const std::string& text) {
    const size_t at = text.find('&');
    if (at == std::string::npos || at + 1 >= text.size()) return 0;
    return static_cast<char>(toupper(static_cast<unsigned char>(text[at + 1])));
}

// Every entry can be picked by its letter; on the levels given, no letter is there twice (Alt and
// a letter open a popup of the menu bar at once; inside a popup the system steps through entries
// that share a letter).
void ExpectAccessKeys(const std::vector<Item>& items, const std::string& where, int distinctLevels) {
    std::set<char> keys;
    for (const Item& i : items) {
        if (i.kind == Item::Separator) continue;
        const char key = AccessKey(i.text);
        EXPECT_NE(key, 0) << where << ": \"" << i.text << "\" has no access key";
        if (key && distinctLevels > 0) {
            EXPECT_TRUE(keys.insert(key).second) << where << ": '" << key << "' twice";
        }
        if (i.kind == Item::Popup) ExpectAccessKeys(i.items, where + " " + i.text, distinctLevels - 1);
    }
}

TEST(ResourceMenus, EveryEntryHasAnAccessKeyAndTheMenuBarsPopupsDistinctOnes) {
    for (UINT id : kMenuBars) {
        std::vector<Item> menu = WholeMenu(id);
        ASSERT_FALSE(menu.empty()) << "menu " << id;
        ExpectAccessKeys(menu, "menu " + std::to_string(id), 1);
    }
    ExpectAccessKeys(FirstPopup(IDR_TRAY_MENU), "menu 134", 1);
    for (UINT id : kPopupMenus) ExpectAccessKeys(FirstPopup(id), "menu " + std::to_string(id), 0);
}

TEST(ResourceMenus, EveryTrackedMenuHoldsItsPopup) {
    for (UINT id : kPopupMenus) EXPECT_FALSE(FirstPopup(id).empty()) << "menu " << id;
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

// While a report window is active the frame shows menu 129: it keeps every item of menu 128 in
// the same popup and the same order, and adds the report windows' commands.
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
    std::vector<Item> frame = WholeMenu(IDR_MAINFRAME);
    ASSERT_FALSE(frame.empty());
    ExpectContainedInOrder(frame, report, "menu 129");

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

// Every command the program's code names has a prompt, and the user can give it from a menu,
// a key or the toolbar, unless the code gives it itself.
TEST(ResourcePrompts, EveryCommandTheCodeNamesHasAPromptAndAWayToBeGiven) {
    std::set<UINT> offered;
    for (UINT id : kMenuBars) {
        CollectCommands(WholeMenu(id), offered);
        for (const ACCEL& a : ReadAccelerators(id)) offered.insert(a.cmd);
    }
    for (UINT id : kPopupMenus) CollectCommands(FirstPopup(id), offered);
    for (WORD command : ToolbarLayout()) offered.insert(command);
    std::set<UINT> selfSent;
    for (const UsedId* used = kUsed_selfSent; used->name; ++used) selfSent.insert(used->id);
    size_t commands = 0;
    for (const UsedId* used = kUsed_commands; used->name; ++used, ++commands) {
        EXPECT_FALSE(Text(used->id).empty()) << used->name << " has no prompt";
        EXPECT_TRUE(offered.count(used->id) || selfSent.count(used->id))
            << used->name << " is neither offered nor given by the code";
    }
    EXPECT_GT(commands, 10u) << "the code's commands were not found";
}

// The key a menu entry shows after its tab ("F3", "Alt + I", "Ctrl + A") as an accelerator.
bool ParseShownKey(const std::string& shown, WORD* key, BYTE* modifiers) {
    *modifiers = 0;
    std::string rest = shown;
    for (;;) {
        const size_t plus = rest.find(" + ");
        if (plus == std::string::npos) break;
        const std::string modifier = rest.substr(0, plus);
        if (modifier == "Alt") *modifiers |= FALT;
        else if (modifier == "Ctrl") *modifiers |= FCONTROL;
        else if (modifier == "Shift") *modifiers |= FSHIFT;
        else return false;
        rest = rest.substr(plus + 3);
    }
    if (rest.size() == 1 && isalnum(static_cast<unsigned char>(rest[0]))) {
        *key = static_cast<WORD>(toupper(static_cast<unsigned char>(rest[0])));
        return true;
    }
    if (rest.size() >= 2 && rest[0] == 'F' && isdigit(static_cast<unsigned char>(rest[1]))) {
        *key = static_cast<WORD>(VK_F1 + atoi(rest.c_str() + 1) - 1);
        return true;
    }
    const struct { const char* name; WORD key; } named[] = {
        {"Backspace", VK_BACK}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Enter", VK_RETURN}, {"Del", VK_DELETE}};
    for (const auto& n : named) {
        if (rest == n.name) {
            *key = n.key;
            return true;
        }
    }
    return false;
}

void CollectShownKeys(const std::vector<Item>& items, std::vector<std::pair<std::string, UINT>>& out) {
    for (const Item& i : items) {
        const size_t tab = i.text.find('\t');
        if (i.kind == Item::Command && tab != std::string::npos) out.push_back({i.text.substr(tab + 1), i.id});
        if (i.kind == Item::Popup) CollectShownKeys(i.items, out);
    }
}

// A key a menu shows does what the menu says: the frame's table (which the message loop tries
// while any window of the program is active) leads it to that command. Enter reaches the list
// itself, which opens the entry.
TEST(ResourceAccelerators, EveryKeyAMenuShowsGivesThatCommand) {
    const std::vector<ACCEL> table = ReadAccelerators(IDR_MAINFRAME);
    std::vector<std::pair<std::string, UINT>> shown;
    for (UINT id : kMenuBars) CollectShownKeys(WholeMenu(id), shown);
    for (UINT id : kPopupMenus) CollectShownKeys(FirstPopup(id), shown);
    EXPECT_GT(shown.size(), 10u);
    for (const auto& [text, command] : shown) {
        Key k{};
        ASSERT_TRUE(ParseShownKey(text, &k.key, &k.modifiers)) << "\"" << text << "\" of command " << command;
        k.command = command;
        if (k.key == VK_RETURN && k.modifiers == 0) {
            EXPECT_TRUE(command == ID_FILE_PROPERTIES || command == ID_OPEN_FOLDER) << command;
            continue;
        }
        EXPECT_TRUE(HasKey(table, k)) << "\"" << text << "\" does not give command " << command;
    }
}

}  // namespace
