// The menu item classes: building, self-enabling and checking, copy,
// compare and their archive forms.
#include "menu_items.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <typeinfo>

#include "command_enabling.h"
#include "command_queries.h"
#include "command_state.h"
#include "document_records.h"
#include "menu_list.h"
#include "menu_maps.h"
#include "menu_services.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_mdi.h"
#include "platform/win_menus.h"
#include "app_state.h"
#include "util_misc.h"

namespace app {
namespace {

// A string with one %s replaced by an argument.
std::string FormatText(int id, const std::string& argument) {
    // Only the first %s is replaced. A text without one comes back unchanged, and the argument
    // goes in as plain text, so a percent sign inside it has no effect.
    std::string text = UtilLoadText(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The F-key names run on from there: F12 is 321 + 123 = 444.
constexpr int kStringKeyNameBase = 321;  // + virtual-key code: F1 is 433
constexpr uint16_t kVkF1 = 0x70;
constexpr uint16_t kVkF12 = 0x7B;
// Counts function-key macros and named macros together, so twelve function keys leave room for two
// named ones.
constexpr size_t kMacroMenuLimit = 14;
constexpr int kStringMoreMacros = 446;

// Every item record starts with these two fields, and ReadHead takes them back in the same order.
// Status 0 is success; the first failure skips the rest.
int WriteHead(AArchive& a, uint32_t value, const std::string& name) {
    int s = a.WriteU32(value);
    if (s == 0) s = a.WriteString(name);
    return s;
}

}  // namespace

// ---- AMenuItem ----------------------------------------------------------------

int AMenuItem::Write(AArchive& a) const { return WriteHead(a, value_, name_); }

// The class check belongs here because the overrides call this first: once it returns false, both
// items are of one class and their static_cast is valid.
bool AMenuItem::Differs(const AMenuItem& other) const {
    return value_ != other.value_ || name_ != other.name_ || typeid(*this) != typeid(other);
}

// Differs is virtual, so an override that calls up to here has the whole item compared again. Its
// own fields are not copied yet, so the difference still shows and name and value are taken over.
void AMenuItem::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    name_ = other.name_;
    value_ = other.value_;
}

// Works by position because plain items and separators are appended with id 0 and could not be
// told apart by command. IsChecked and IsEnabled are virtual, so this one body serves the derived
// classes too.
void AMenuItem::UpdateMenuState(HMENU menu, int position) {
    const UINT at = static_cast<UINT>(position);
    CheckMenuItem(menu, at, MF_BYPOSITION | (IsChecked() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, at, MF_BYPOSITION | (IsEnabled() ? MF_ENABLED : MF_GRAYED));
}

void AMenuItem::AppendTo(HMENU menu) { AppendMenuA(menu, MF_STRING, 0, name_.c_str()); }

void AMenuSeparator::AppendTo(HMENU menu) { AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); }

// ---- ASubMenu -------------------------------------------------------------------

ASubMenu::ASubMenu(std::string name, uint32_t value, AMenuList* list)
    : AMenuItem(std::move(name), value), list_(list ? list : new AMenuList(10)) {}

// Copies the sub-list with its items, since each sub-menu deletes its own list.
ASubMenu::ASubMenu(const ASubMenu& other) : AMenuItem(other), list_(new AMenuList(*other.list_)) {}

ASubMenu::~ASubMenu() { delete list_; }

// Setting the list already held must do nothing, or the delete would free the list just passed in.
// A null gives a new empty list, so list_ can be used without a null check everywhere else.
void ASubMenu::SetList(AMenuList* list) {
    if (list == list_) return;
    delete list_;
    list_ = list ? list : new AMenuList(10);
}

// The list goes out with its type code in front, which is what lets ReadSubMenu fetch it through
// ReadObject.
int ASubMenu::Write(AArchive& a) const {
    int s = WriteHead(a, value_, name_);
    if (s == 0) s = a.WriteTagged(list_, kRecMenuList);
    return s;
}

// The sub-lists are compared by address, not by content. A clone owns a list of its own, so it
// counts as different even while its items are the same.
bool ASubMenu::Differs(const AMenuItem& other) const {
    if (AMenuItem::Differs(other)) return true;
    return static_cast<const ASubMenu&>(other).list_ != list_;
}

// The items are cloned into the list already held; the pointer stays, so both sub-menus go on
// owning separate lists.
void ASubMenu::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    AMenuItem::Assign(other);
    if (const auto* sub = dynamic_cast<const ASubMenu*>(&other)) list_->Assign(*sub->list_);
}

// Passes the start position on to the sub-list. The 1 tells the caller that there was a sub-list;
// the base class returns 0.
int ASubMenu::UpdateSubMenuStates(int start) {
    list_->UpdateMenuStates(start);
    return 1;
}

// The Window and File sub-menus need their Windows menu to exist first, so nothing is sent or
// filled until the sub-list has been built. The MDI client then keeps its list of child windows in
// the menu it is given; the zero wParam leaves the frame's menu alone.
void ASubMenu::UpdateMenuState(HMENU menu, int position) {
    if (value_ == kSubMenuWindow && list_->Menu() && App().mdiClient)
        SendMessageA(App().mdiClient, WM_MDISETMENU, 0, reinterpret_cast<LPARAM>(list_->Menu()));
    if (value_ == kSubMenuFile && list_->Menu()) Menus().MruFillMenu(list_->Menu());
    AMenuItem::UpdateMenuState(menu, position);
}

// A sub-menu without items is greyed whatever the command tables say.
bool ASubMenu::IsEnabled() const { return list_->Count() > 0 && IsCommandAvailable(value_); }

void ASubMenu::DestroySubMenu() { list_->DestroyMenu(); }

// The Windows menu must go before the items, because DestroyMenu walks the items to detach their
// entries. The empty display text makes each entry show the view's name.
void ASubMenu::FillViews() {
    list_->DestroyMenu();
    list_->RemoveAll();
    for (const MenuServices::ViewEntry& view : Menus().DocumentViews(MenuDocument()))
        if (!view.hidden) list_->AddTail(new AViewCommand(view.name, {}));
}

// Rebuilds the list in three steps: macros on function keys in key order, then named macros up to
// the limit, then a closing entry if the limit was reached. As in FillViews, the Windows menu is
// destroyed while the items still exist.
void ASubMenu::FillMacros() {
    list_->DestroyMenu();
    list_->RemoveAll();
    DocumentRecord* document = MenuDocument();
    const std::vector<MenuServices::MacroEntry> macros = Menus().DocumentMacros(document);
    size_t added = 0;
    if (!macros.empty()) {
        for (int key = 1; key <= 12; ++key) {
            // A negative index means that no macro sits on this key.
            const int index = MacFindByFunctionKey(document, key);
            if (index < 0 || macros[static_cast<size_t>(index)].hidden) continue;
            // 111 + key is the virtual-key code: key 1 gives 112, which is F1. The empty name
            // makes the constructor look up the macro's name and add the key's name after a tab.
            list_->AddTail(new AMacroCommand(static_cast<int16_t>(index), {}, static_cast<uint16_t>(111 + key)));
            ++added;
        }
        // Named macros without a function key, by name as a sorted combo
        // box orders them (case-insensitive).
        std::vector<size_t> named;
        // Collects indexes, not entries, because an index into the unsorted macros is what becomes
        // the command id. Macros with a function key are left out here, having had their turn
        // above.
        for (size_t i = 0; i < macros.size(); ++i)
            if (!macros[i].functionKey && !macros[i].name.empty() && !macros[i].hidden) named.push_back(i);
        std::stable_sort(named.begin(), named.end(), [&](size_t a, size_t b) {
            return strcasecmp(macros[a].name.c_str(), macros[b].name.c_str()) < 0;
        });
        // added carries on from the function keys: with 3 of those, at most 11 named macros
        // follow.
        for (size_t i = 0; i < named.size() && added < kMacroMenuLimit; ++i, ++added)
            list_->AddTail(new AMacroCommand(static_cast<int16_t>(named[i]), macros[named[i]].name));
        if (added == kMacroMenuLimit) list_->AddTail(new AMenuCommand(UtilLoadText(kStringMoreMacros), kCmdMoreMacros));
    }
    // The placeholder keeps the list from being empty, which IsEnabled would take as a reason to
    // grey the sub-menu.
    if (added == 0) list_->AddTail(new AMenuCommand({}, kCmdMacroPlaceholder));
}

// Sub-menus whose content depends on the document or the selection are filled here, each time the
// menu is built, and then turned into a popup like the others.
void ASubMenu::AppendTo(HMENU menu) {
    switch (value_) {
    case kSubMenuViews: FillViews(); break;
    case kSubMenuMacros: FillMacros(); break;
    case kSubMenuExchangeFlow: {
        // This popup comes ready made and bypasses list_. With no popup, or an empty one, the item
        // adds no entry at all, so positions in the menu no longer match indexes in the list;
        // UpdateMenuStates has its own test for this kind.
        HMENU flow = Menus().DocFlowBuildMenu(MenuDocument());
        if (!flow) return;
        if (GetMenuItemCount(flow) > 0) {
            // Once appended, the popup belongs to the parent menu and is destroyed with it. An
            // empty one was never attached, so it has to be destroyed here.
            AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(flow), name_.c_str());
        } else {
            ::DestroyMenu(flow);
        }
        return;
    }
    case kSubMenuSelection:
        // SetList takes over the new list and deletes the old one. When no context menu is built,
        // the present name and list stay in use.
        if (AMenuList* context = ContextMenuBuild(false)) {
            name_ = context->Name();
            SetList(context);
        }
        break;
    default: break;
    }
    // BuildMenu first destroys the popup of an earlier build, so list_ holds one handle at a time.
    HMENU popup = list_->BuildMenu(false);
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), name_.c_str());
}

// ---- AMenuCommand ---------------------------------------------------------------

int AMenuCommand::Write(AArchive& a) const {
    int s = WriteHead(a, value_, name_);
    if (s == 0) s = a.WriteU16(key_);
    return s;
}

// The cast is reached only when the base comparison found the same class.
bool AMenuCommand::Differs(const AMenuItem& other) const {
    return AMenuItem::Differs(other) || static_cast<const AMenuCommand&>(other).key_ != key_;
}

// The other item must be of this class or one derived from it, as the cast relies on it.
void AMenuCommand::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    AMenuItem::Assign(other);
    key_ = static_cast<const AMenuCommand&>(other).key_;
}

bool AMenuCommand::IsEnabled() const { return IsCommandAvailable(value_) != 0; }
bool AMenuCommand::IsChecked() const { return IsCommandChecked(value_) != 0; }

namespace {
// Whether copy has nothing selected to copy and copies the view instead.
bool CopiesTheView(const CommandContext& c) {
    // The tests run from the outside in: without a layout, or while editing in place, the answer
    // is no. Layout kinds with the 0x0800 bit, worksheet (2048) and crosstab (6144), are decided
    // by the message's answer; the others by the selection.
    if (!c.layout || c.InPlace()) return false;
    CommandQueries& q = CmdQueries();
    if (c.kind & 0x0800) {
        const int answer = q.FirstObjectMessage92(c.layout);
        return (answer == 0 || answer == 31) && c.instance;
    }
    // Without an instance there can be no selection to ask about, so the view is copied.
    if (!c.instance) return true;
    // The selection counts only in design mode; elsewhere just the current field object can keep
    // the copy from taking the whole view.
    const bool designSelection =
        c.Design() && (q.SelectedCount(c.layout) > 0 || q.ActivePartHasEntry(c.layout));
    return !designSelection && !q.HasCurrentFieldObject(c.instance);
}
}  // namespace

std::string AMenuCommand::Label() const {
    std::string label = LabelText();
    // A label made for the view keeps the key the stored name shows after
    // its tab (Ctrl+F beside "Find in Form" as beside "Find").
    const size_t tab = name_.find('\t');
    // substr starts at the tab itself, so "Find in Form" and a name of "Find", tab, "Ctrl+F" give
    // "Find in Form", tab, "Ctrl+F". A text that brings its own tab is left as it is, as is the
    // stored name when LabelText returns it.
    if (tab != std::string::npos && label.find('\t') == std::string::npos) label += name_.substr(tab);
    return label;
}

std::string AMenuCommand::LabelText() const {
    // The context is taken anew on each call, so the text fits the state at the moment the menu is
    // built. Commands not listed in the switch show their stored name.
    const CommandContext c = MakeCommandContext();
    DocumentRecord* document = c.document;
    const bool embedded = c.Embedded();
    // The container's name, or the name of its kind.
    auto container = [&] {
        const int kind = Menus().ContainerKind(document);
        if (kind == 2 || kind == 3) return UtilLoadText(10602);
        if (kind == 4) return UtilLoadText(10601);
        return Menus().ContainerName(document);
    };
    // Texts by layout kind: form, report, labels, form letter, worksheet,
    // crosstab, chart, envelope; then the text without a layout.
    auto byKind = [&](const int (&ids)[9]) -> std::string {
        if (!c.layout) return UtilLoadText(ids[8]);
        constexpr uint32_t kinds[] = {16, 32, 64, 272, 2048, 6144, 16416, 32784};
        // The mask holds exactly the bits used by the eight kinds, so other bits of the kind don't
        // disturb the match. The comparison needs the whole value, as kinds share bits: 272 is 256
        // + 16 and would pass for a form (16) in a bit test. A kind of 0x0111 becomes 0x0110,
        // which is 272, and picks ids[3].
        const uint32_t kind = c.kind & 0xD970;
        for (int i = 0; i < 8; ++i)
            if (kind == kinds[i]) return UtilLoadText(ids[i]);
        // A combination of bits outside the table keeps the stored name.
        return name_;
    };
    switch (value_) {
    case 1003: return embedded ? FormatText(628, Menus().ContainerName(document)) : UtilLoadText(629);
    case 1004: return UtilLoadText(embedded ? 624 : 625);
    case 1013: return embedded ? FormatText(622, container()) : UtilLoadText(623);
    case 1014: return embedded ? FormatText(626, container()) : UtilLoadText(627);
    case 1012:
        // Only a name that still equals text 868, ignoring case, is exchanged; a name changed to
        // something else is kept.
        if (UtilIsNewShell() && strcasecmp(name_.c_str(), UtilLoadText(868).c_str()) == 0) return UtilLoadText(869);
        return name_;
    case 1020: return UtilLoadText(Menus().RecorderRecording() ? 689 : 688);
    case 4203: return UtilLoadText(CopiesTheView(c) ? 639 : 638);
    case 4006: return UtilLoadText(c.Design() ? 863 : 864);
    case 4208: return byKind({608, 609, 610, 611, 614, 613, 612, 632, 609});
    case 4209: return byKind({615, 616, 617, 618, 621, 620, 619, 633, 616});
    case 4401:
        // Find mode goes before the layout kind.
        if (c.Find()) return UtilLoadText(9661);
        return byKind({9669, 9662, 9663, 9664, 9667, 9666, 9665, 9668, 9660});
    default: return name_;
    }
}

void AMenuCommand::AppendTo(HMENU menu) {
    // The entry count is the position just past the last entry. If the verb menu was inserted
    // there, the plain command must not be added as well.
    if (value_ == 7000 && Menus().InsertVerbMenu(menu, GetMenuItemCount(menu))) return;
    AppendMenuA(menu, MF_STRING, value_, Label().c_str());
}

// ---- AMacroCommand ---------------------------------------------------------------

AMacroCommand::AMacroCommand(int16_t macro, std::string name, uint16_t key)
    : AMenuCommand(std::move(name), kCmdFirstMacro + static_cast<uint32_t>(macro), key), macro_(macro) {
    // The name is looked up only when none was given. An index outside the document's macros, or
    // no document, leaves it empty.
    DocumentRecord* document = MenuDocument();
    if (document && macro != -1 && name_.empty()) {
        const std::vector<MenuServices::MacroEntry> macros = Menus().DocumentMacros(document);
        if (macro >= 0 && static_cast<size_t>(macro) < macros.size()) name_ = macros[static_cast<size_t>(macro)].name;
    }
    // The key's name is added to a given name too. For F3 (114) it is string 321 + 114 = 435.
    if (key >= kVkF1 && key <= kVkF12) name_ += "\t" + UtilLoadText(kStringKeyNameBase + key);
}

int AMacroCommand::Write(AArchive& a) const {
    int s = AMenuCommand::Write(a);
    // The index is widened with its sign, so -1 is stored as 0xFFFFFFFF; ReadMacroCommand keeps
    // the low 16 bits and gets -1 again.
    if (s == 0) s = a.WriteU32(static_cast<uint32_t>(static_cast<int32_t>(macro_)));
    return s;
}

bool AMacroCommand::Differs(const AMenuItem& other) const {
    return AMenuCommand::Differs(other) || static_cast<const AMacroCommand&>(other).macro_ != macro_;
}

void AMacroCommand::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    AMenuCommand::Assign(other);
    macro_ = static_cast<const AMacroCommand&>(other).macro_;
}

// Macro commands share the availability of the macros sub-menu and don't ask for their own id.
bool AMacroCommand::IsEnabled() const { return IsCommandAvailable(kSubMenuMacros) != 0; }

void AMacroCommand::AppendTo(HMENU menu) {
    // The id comes from macro_, not value_. After RenumberMacros has put in the placeholder,
    // macro_ is -3692, and the unsigned sum wraps round to 2008.
    AppendMenuA(menu, MF_STRING, kCmdFirstMacro + static_cast<uint32_t>(macro_), name_.c_str());
}

// ---- AViewCommand ----------------------------------------------------------------

namespace {
// A name that no view has gives 0, the same as the first view.
int ViewIndex(const std::string& view) {
    const std::vector<MenuServices::ViewEntry> views = Menus().DocumentViews(MenuDocument());
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i].name == view) return static_cast<int>(i);
    return 0;
}
}  // namespace

// The base class is built first, so view has to be copied there and may be moved only into view_.
// The value is set in the body because the lookup needs view_.
AViewCommand::AViewCommand(std::string view, std::string display, uint16_t key)
    : AMenuCommand(display.empty() ? view : std::move(display), 0, key), view_(std::move(view)) {
    value_ = kCmdFirstView + static_cast<uint32_t>(ViewIndex(view_));
}

int AViewCommand::Write(AArchive& a) const {
    int s = AMenuCommand::Write(a);
    if (s == 0) s = a.WriteString(view_);
    return s;
}

bool AViewCommand::Differs(const AMenuItem& other) const {
    return AMenuCommand::Differs(other) || static_cast<const AViewCommand&>(other).view_ != view_;
}

void AViewCommand::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    AMenuCommand::Assign(other);
    view_ = static_cast<const AViewCommand&>(other).view_;
}

// Decided by the view's name, so it doesn't depend on the index held in value_.
bool AViewCommand::IsChecked() const { return Menus().IsCurrentView(view_); }

void AViewCommand::AppendTo(HMENU menu) {
    // The index is looked up again for each menu built, so the id follows the document's present
    // order of views even if value_ was stored earlier.
    AppendMenuA(menu, MF_STRING, kCmdFirstView + static_cast<uint32_t>(ViewIndex(view_)), name_.c_str());
}

// ---- AOwnerDrawCommand ------------------------------------------------------------

int AOwnerDrawCommand::Write(AArchive& a) const {
    int s = AMenuCommand::Write(a);
    if (s == 0) s = a.WriteU32(data_);
    // The flag takes 16 bits in the record; ReadOwnerDraw accepts any value but 0 as true.
    if (s == 0) s = a.WriteU16(newColumn_ ? 1 : 0);
    return s;
}

bool AOwnerDrawCommand::Differs(const AMenuItem& other) const {
    if (AMenuCommand::Differs(other)) return true;
    const auto& o = static_cast<const AOwnerDrawCommand&>(other);
    return o.data_ != data_ || o.newColumn_ != newColumn_;
}

void AOwnerDrawCommand::Assign(const AMenuItem& other) {
    if (!Differs(other)) return;
    AMenuCommand::Assign(other);
    const auto& o = static_cast<const AOwnerDrawCommand&>(other);
    data_ = o.data_;
    newColumn_ = o.newColumn_;
}

bool AOwnerDrawCommand::IsEnabled() const { return IsCommandAvailable(value_) != 0; }

void AOwnerDrawCommand::AppendTo(HMENU menu) {
    // For an owner-drawn entry, Windows takes the last argument as the item's data and not as
    // text, so the 32-bit value travels in the pointer. MF_MENUBREAK starts a new column at this
    // entry.
    AppendMenuA(menu, MF_OWNERDRAW | (newColumn_ ? MF_MENUBREAK : 0), value_, reinterpret_cast<LPCSTR>(
                                                                                   static_cast<uintptr_t>(data_)));
}

// ---- Reading from the archive ----------------------------------------------------

namespace {

// The mirror of WriteHead. The name is read only if the value was, and a false result means that
// the caller must give up on the record.
bool ReadHead(AArchive& a, uint32_t* value, std::string* name) {
    return a.ReadU32(value) == 0 && a.ReadString(*name) == 0;
}

// A separator's stored value is read to move past it and then dropped; the constructor sets 940.
AArchivable* ReadItem(AArchive& a, bool separator) {
    uint32_t value = 0;
    std::string name;
    if (!ReadHead(a, &value, &name)) return nullptr;
    if (separator) return new AMenuSeparator(name);
    return new AMenuItem(name, value);
}

AArchivable* ReadPlainItem(AArchive& a) { return ReadItem(a, false); }
AArchivable* ReadSeparator(AArchive& a) { return ReadItem(a, true); }

AArchivable* ReadSubMenu(AArchive& a) {
    uint32_t value = 0;
    std::string name;
    if (!ReadHead(a, &value, &name)) return nullptr;
    // The sub-list has its own type code, so this goes back through the registered readers and may
    // nest. The dynamic_cast turns down an object of another class.
    AArchivable* object = a.ReadObject();
    auto* list = dynamic_cast<AMenuList*>(object);
    if (!list) {
        // The end marker is not an object to be freed, so it is kept from the delete; a null does
        // no harm.
        if (object != kArchiveEndMarker) delete object;
        return nullptr;
    }
    // The new sub-menu owns the list from here on.
    return new ASubMenu(name, value, list);
}

AArchivable* ReadCommand(AArchive& a) {
    uint32_t value = 0;
    uint16_t key = 0;
    std::string name;
    if (!ReadHead(a, &value, &name) || a.ReadU16(&key) != 0) return nullptr;
    return new AMenuCommand(name, value, key);
}

AArchivable* ReadOwnerDraw(AArchive& a) {
    uint32_t value = 0, data = 0;
    uint16_t key = 0, column = 0;
    std::string name;
    // Fields must be read in the order Write puts them out: head, key, data, column flag. The
    // first status that isn't 0 ends the reading before anything is allocated.
    if (!ReadHead(a, &value, &name) || a.ReadU16(&key) || a.ReadU32(&data) || a.ReadU16(&column)) return nullptr;
    return new AOwnerDrawCommand(name, value, key, data, column != 0);
}

}  // namespace

// The stored name already holds the key's name: nothing is looked up.
AArchivable* ReadMacroCommand(AArchive& a) {
    // Made with the private constructor and filled in directly, because the public one would add
    // the key's name a second time.
    auto* item = new AMacroCommand();
    uint32_t macro = 0;
    if (!ReadHead(a, &item->value_, &item->name_) || a.ReadU16(&item->key_) || a.ReadU32(&macro)) {
        delete item;
        return nullptr;
    }
    item->macro_ = static_cast<int16_t>(macro & 0xFFFF);
    return item;
}

AArchivable* ReadViewCommand(AArchive& a) {
    // The private constructor avoids a lookup in the document's views; value and view name come
    // from the record as stored.
    auto* item = new AViewCommand();
    if (!ReadHead(a, &item->value_, &item->name_) || a.ReadU16(&item->key_) || a.ReadString(item->view_)) {
        delete item;
        return nullptr;
    }
    return item;
}

// Must run before a menu list is read, because ReadObject finds the reader by these codes. The
// list's own code is among them because sub-menus store their lists as tagged objects.
void MenuRegisterArchiveClasses() {
    ArchiveRegisterClass(kRecMenuList, &ReadMenuList);
    ArchiveRegisterClass(kRecSubMenu, &ReadSubMenu);
    ArchiveRegisterClass(kRecMenuItem, &ReadPlainItem);
    ArchiveRegisterClass(kRecMenuSeparator, &ReadSeparator);
    ArchiveRegisterClass(kRecMenuCommand, &ReadCommand);
    ArchiveRegisterClass(kRecMacroCommand, &ReadMacroCommand);
    ArchiveRegisterClass(kRecViewCommand, &ReadViewCommand);
    ArchiveRegisterClass(kRecOwnerDrawCommand, &ReadOwnerDraw);
}

}  // namespace app
