// The rules of the custom menu editor and the menu sets dialog that need no
// window: the kind and command tables of the language bundle, the items the
// editor creates, row moves, the set-name check, the free default name and
// the sets dialog's button states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menu_items.h"
#include "menu_list.h"
#include "menu_maps.h"

namespace app {

// Resource type of the editor's kind and command tables.
inline constexpr uint16_t kMenuTableResourceType = 872;
inline constexpr int kMenuResKinds = 26401;
inline constexpr int kMenuResCommands = 26402;

// The kind of a menu the editor adds.
inline constexpr uint32_t kSubMenuNew = 858;
// Item values of views in the command combo start one above the items'.
inline constexpr uint32_t kCmdFirstViewItem = 4700;
inline constexpr uint32_t kCmdLastViewItem = 4800;
inline constexpr uint32_t kCmdLastMacro = 5955;

// Messages and strings.
inline constexpr int kMsgMenuTableMissing = 32770;
inline constexpr int kMsgMenuSetNameEmpty = 33450;
inline constexpr int kMsgMenuSetNameUsed = 33451;
inline constexpr int kMsgMenuSetDelete = 33452;
inline constexpr int kStringNewMenuName = 9674;
inline constexpr int kStringFixedMenuName = 9675;
inline constexpr int kStringMenuSetDefaultName = 9676;
inline constexpr int kStringDefaultMenuSet = 309;
inline constexpr int kStringSecondMenuSet = 177;

// Editor modes.
inline constexpr int kMenuEditNew = 1;
inline constexpr int kMenuEditCopy = 2;
inline constexpr int kMenuEditExisting = 3;

// Longest set name kept (longer names are cut there).
inline constexpr size_t kMenuSetNameMax = 254;

struct MenuTableEntry {
    uint16_t id = 0;
    std::string name;
};

// Parses a kind or command table: entries of a 16-bit little-endian id and
// a zero-terminated name, ended by an entry whose id is 0. Never reads past
// `size`. 0, or -1 when the table ends without its end entry or a name
// without its terminator (the entries read before stay in `entries`).
int MenuParseTable(const uint8_t* data, size_t size, std::vector<MenuTableEntry>* entries);
// The table of the language bundle; -1 when it is missing or malformed.
int MenuLoadTable(int id, std::vector<MenuTableEntry>* entries);

// Kinds whose items the program fills in itself: such menus have no items
// in the editor.
bool MenuIsFixedKind(uint32_t kind);

// A new menu of a kind, named with string 9675 for kind 867, else 9674.
ASubMenu* MenuEditCreateSubMenu(uint32_t kind);
// A new item with an empty name for an item value: 940 a separator, 5700 to
// 5955 a macro run, 4700 to 4800 a view switch naming the view of that
// number in `viewNames` (no view name when the number is not there), any
// other value a command.
AMenuItem* MenuEditCreateItem(uint32_t value, const std::vector<std::string>& viewNames);
// The item value of a command combo entry's data (views are one above).
uint32_t MenuEditItemValue(uint32_t comboData);

// Moves `count` items from `first` on to just before `target` (both
// numbered before the move). Positions outside the list leave it as it is.
void MenuEditMoveRows(AMenuList* list, int first, int target, int count);
// The current row after the row `row` was deleted and `countAfter` rows
// are left.
int MenuRowAfterDelete(int row, int countAfter);

// The editor's OK check of the typed name (leading blanks dropped, cut at
// kMenuSetNameMax): 0 with the name in `name`, 33450 when it is empty,
// 33451 when another set of `sets` has it (in mode 3 the stored set itself
// may keep its name).
int MenuEditCheckName(const MenuMap* sets, const std::string& text, int mode, const AMenuList* stored,
                      std::string* name);

// The first "<format with n>" for n = 1, 2, ... that `sets` has no set of.
std::string MenuSetDefaultName(const MenuMap* sets, const std::string& format);
// A new set: one menu of kind 858 named "0".
AMenuList* MenuSetNewSet();

struct MenuSetButtons {
    bool copy = false;
    bool edit = false;  // also Delete
};
// Copy needs a selection; Edit and Delete need one that is not a built-in
// set's name.
MenuSetButtons MenuSetButtonStates(bool selected, const std::string& name, const std::string& builtIn1,
                                   const std::string& builtIn2);

}  // namespace app
