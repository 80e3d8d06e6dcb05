/*
 * Turns bundle resource tables into id and name entries, builds menu objects from numeric values,
 * and answers questions about rows, names and buttons. The functions keep no state between calls:
 * lists and maps come in from the caller, and created menus, items and sets go back as raw
 * pointers for the caller to own. Failures come back as -1 or as a message id for the caller to
 * show.
 */
#include "menu_set_rules.h"

#include <string>


#include "app_state.h"
#include "message_box.h"
#include "platform/win_resources.h"

namespace app {

// Entries are appended to what the vector already holds. The bytes 01 00 41 00 00 00 give the
// entry {1, "A"}, then id 0 ends the table with result 0; a null `data` skips the loop and gives
// -1.
int MenuParseTable(const uint8_t* data, size_t size, std::vector<MenuTableEntry>* entries) {
    if (!entries) return -1;
    size_t at = 0;
    while (data && at + 2 <= size) {
        const uint16_t id = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        if (id == 0) return 0;
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        if (end >= size) return -1;  // a name without its terminator
        entries->push_back({id, std::string(reinterpret_cast<const char*>(data + at), end - at)});
        at = end + 1;
    }
    return -1;  // no end entry
}

int MenuLoadTable(int id, std::vector<MenuTableEntry>* entries) {
    HMODULE bundle = App().resources;
    // Each step runs only when the one before it succeeded, so any failure ends in the single null
    // check below. The locked bytes belong to the loaded module and are not freed here.
    HRSRC found = bundle ? FindResourceA(bundle, MAKEINTRESOURCE(id), MAKEINTRESOURCE(kMenuTableResourceType)) : nullptr;
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) return -1;
    return MenuParseTable(bytes, SizeofResource(bundle, found), entries);
}

bool MenuIsFixedKind(uint32_t kind) {
    return kind == kSubMenuViews || kind == kSubMenuMacros || kind == kSubMenuSelection ||
           kind == kSubMenuExchangeFlow;
}

ASubMenu* MenuEditCreateSubMenu(uint32_t kind) {
    const int nameId = kind == kSubMenuSelection ? kStringFixedMenuName : kStringNewMenuName;
    return new ASubMenu(UtilLoadText(nameId), kind);
}

AMenuItem* MenuEditCreateItem(uint32_t value, const std::vector<std::string>& viewNames) {
    if (value == kCmdSeparator) return new AMenuSeparator;
    if (value >= kCmdFirstMacro && value <= kCmdLastMacro)
        return new AMacroCommand(static_cast<int16_t>(value - kCmdFirstMacro), {});
    if (value < kCmdFirstViewItem || value > kCmdLastViewItem) return new AMenuCommand({}, value);
    // The offset into the range is the view's index: 4703 reads viewNames[3], and an index past
    // the end gives an empty view name instead of an out-of-range read.
    const size_t view = value - kCmdFirstViewItem;
    auto* item = new AViewCommand(view < viewNames.size() ? viewNames[view] : std::string(), {});
    item->SetName({});
    return item;
}

uint32_t MenuEditItemValue(uint32_t comboData) {
    return comboData >= kCmdFirstView && comboData < kCmdLastViewItem ? comboData - 1 : comboData;
}

void MenuEditMoveRows(AMenuList* list, int first, int target, int count) {
    if (!list || count <= 0 || first < 0 || target < 0) return;
    const int n = list->Count();
    if (first + count > n || target > n) return;
    if (target >= first && target <= first + count) return;  // onto itself
    if (target < first) {
        // Moving rows 3 and 4 of A B C D E to 1: D goes in at 1, then E, still at 4, goes in at 2,
        // giving A D E B C.
        for (int i = 0; i < count; ++i) list->InsertAt(target + i, list->RemoveAt(first + i));
    } else {
        // Each taken item goes after the one now at target - 2.
        for (int i = 0; i < count; ++i) list->InsertAt(target - 1, list->RemoveAt(first));
    }
}

int MenuRowAfterDelete(int row, int countAfter) {
    // Deleting the last of three rows (row 2, 2 left) gives 1; with no rows left the result is -1.
    return row >= countAfter ? countAfter - 1 : row;
}

int MenuEditCheckName(const MenuMap* sets, const std::string& text, int mode, const AMenuList* stored,
                      std::string* name) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return kMsgMenuSetNameEmpty;
    // Cut before the lookup, so that the name is compared in the form it will be stored in.
    // Trailing blanks stay.
    std::string trimmed = text.substr(start, kMenuSetNameMax);
    if (sets) {
        auto found = sets->find(trimmed);
        // The exemption compares pointers, so `stored` must be the very object held in `sets`, not
        // a copy of it.
        if (found != sets->end() && !(mode == kMenuEditExisting && found->second == stored))
            return kMsgMenuSetNameUsed;
    }
    if (name) *name = std::move(trimmed);
    return 0;
}

namespace {
// The format's first "%d" or "%u" replaced by the number; the text is never
// used as a printf format, so a bundle text cannot read past its arguments.
std::string FormatNumber(const std::string& format, unsigned n) {
    size_t at = format.find("%d");
    if (at == std::string::npos) at = format.find("%u");
    if (at == std::string::npos) return format + " " + std::to_string(n);
    return format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
}
}  // namespace

std::string MenuSetDefaultName(const MenuMap* sets, const std::string& format) {
    // Each n gives a different text, as FormatNumber appends the number when the format has no
    // marker, so the search ends after finitely many taken names.
    for (unsigned n = 1;; ++n) {
        std::string text = FormatNumber(format, n);
        if (!sets || sets->find(text) == sets->end()) return text;
    }
}

AMenuList* MenuSetNewSet() {
    auto* set = new AMenuList;
    set->AddHead(new ASubMenu("0", kSubMenuNew));
    return set;
}

MenuSetButtons MenuSetButtonStates(bool selected, const std::string& name, const std::string& builtIn1,
                                   const std::string& builtIn2) {
    MenuSetButtons buttons;
    buttons.copy = selected;
    buttons.edit = selected && name != builtIn1 && name != builtIn2;
    return buttons;
}

}  // namespace app
