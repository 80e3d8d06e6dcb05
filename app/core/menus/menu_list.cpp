// Menu lists: item primitives, building Windows menus, states, the archive
// form and the menu resources of the language bundle.
#include "menu_list.h"

#include <cstring>

#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/win_menus.h"
#include "platform/win_resources.h"

namespace app {
namespace {

// Flag bits of a resource entry. They can be combined: 0x0090 is a popup that is also the last
// entry of its level.
constexpr uint16_t kFlagPopup = 0x0010;
constexpr uint16_t kFlagEnd = 0x0080;
constexpr uint16_t kFlagSeparator = 0x0800;
constexpr int kMsgMenuMissing = 32770;
// Nesting of sub-lists a record or resource may hold; deeper is malformed.
constexpr int kMaxDepth = 32;

// Counts the nested Read calls of this thread. The nesting runs through the archive's ReadObject,
// which leaves no way to hand a depth down as an argument.
thread_local int readDepth = 0;

// A bounded reader over the resource bytes.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;
    // Reads low byte first. When fewer than two bytes are left it fails and the cursor stays where
    // it was.
    bool U16(uint16_t* v) {
        if (end - at < 2) return false;
        *v = static_cast<uint16_t>(at[0] | (at[1] << 8));
        at += 2;
        return true;
    }
    // The terminating zero must lie before the end, otherwise the text is refused. The cursor
    // moves past the zero.
    bool Text(std::string* text) {
        const void* nul = std::memchr(at, 0, static_cast<size_t>(end - at));
        if (!nul) return false;
        const auto* stop = static_cast<const uint8_t*>(nul);
        text->assign(reinterpret_cast<const char*>(at), static_cast<size_t>(stop - at));
        at = stop + 1;
        return true;
    }
};

// One level: entries up to and including the one flagged 0x0080.
int ParseLevel(Cursor& c, AMenuList* list, int depth) {
    // The top level is depth 0, so depth 32 is still read and 33 is refused.
    if (depth > kMaxDepth) return -1;
    for (;;) {
        uint16_t flags = 0, unused = 0, value = 0;
        std::string text;
        // An entry is three 16-bit words and a text, at least 7 bytes. As each round uses up
        // bytes, a level without an end flag runs into the end of the data and fails instead of
        // looping on.
        if (!c.U16(&flags) || !c.U16(&unused) || !c.U16(&value) || !c.Text(&text)) return -1;
        if (flags & kFlagPopup) {
            // A popup's entries follow it directly in the bytes, so they are parsed before the
            // rest of this level. The sub-list is freed here on failure; otherwise the new
            // ASubMenu takes it.
            auto* sub = new AMenuList(10);
            if (ParseLevel(c, sub, depth + 1) != 0) {
                delete sub;
                return -1;
            }
            list->AddTail(new ASubMenu(text, value, sub));
        } else if (flags & kFlagSeparator) {
            list->AddTail(new AMenuSeparator());
        } else {
            list->AddTail(new AMenuCommand(text, value, 0));
        }
        // Tested last, so that the flagged entry itself, with its sub-list, is still added.
        if (flags & kFlagEnd) return 0;
    }
}

}  // namespace

AMenuList::AMenuList(uint16_t /*blockSize*/) {}

AMenuList::AMenuList(const AMenuList& other) : AArchivable(other), name_(other.name_) {
    items_.reserve(other.items_.size());
    for (const AMenuItem* item : other.items_) items_.push_back(item->Clone());
}

// DestroyMenu needs the items, so it has to come before they are deleted.
AMenuList::~AMenuList() {
    DestroyMenu();
    RemoveAll();
}

void AMenuList::Assign(const AMenuList& other) {
    // Assigning a list to itself would delete the items it is about to clone.
    if (&other == this) return;
    RemoveAll();
    name_ = other.name_;
    for (const AMenuItem* item : other.items_) items_.push_back(item->Clone());
    menu_ = nullptr;
}

// The name is cleared together with the items, so a caller that wants a name has to set it
// afterwards.
void AMenuList::RemoveAll() {
    for (AMenuItem* item : items_) delete item;
    items_.clear();
    name_.clear();
}

void AMenuList::AddHead(AMenuItem* item) { InsertAt(0, item); }
void AMenuList::AddTail(AMenuItem* item) {
    if (item) items_.push_back(item);
}
// The list takes the item over. The index is limited to the valid range: -3 inserts at the front,
// anything past the count at the end.
void AMenuList::InsertAt(int index, AMenuItem* item) {
    if (!item) return;
    if (index < 0) index = 0;
    if (index > Count()) index = Count();
    items_.insert(items_.begin() + index, item);
}
// Hands the item back to the caller, who now has to delete it; null when the index is out of
// range.
AMenuItem* AMenuList::RemoveAt(int index) {
    AMenuItem* item = At(index);
    if (item) items_.erase(items_.begin() + index);
    return item;
}
AMenuItem* AMenuList::At(int index) const { return index >= 0 && index < Count() ? items_[index] : nullptr; }

// The handle stays in menu_ for later state updates, and a menu from an earlier build is destroyed
// first. An item may append nothing, so the entries can be fewer than the items.
HMENU AMenuList::BuildMenu(bool bar) {
    DestroyMenu();
    menu_ = bar ? CreateMenu() : CreatePopupMenu();
    for (AMenuItem* item : items_) item->AppendTo(menu_);
    return menu_;
}

int AMenuList::DestroyMenu() {
    if (!menu_) return 0;
    for (AMenuItem* item : items_) {
        // Position 0 each time, as the remaining entries move up. RemoveMenu detaches a popup
        // without destroying it, so each sub-list can destroy its own; left attached, it would go
        // down with the parent and its handle would be destroyed twice.
        RemoveMenu(menu_, 0, MF_BYPOSITION);
        item->DestroySubMenu();
    }
    ::DestroyMenu(menu_);
    menu_ = nullptr;
    return 1;
}

void AMenuList::UpdateMenuStates(int firstPosition) {
    int position = firstPosition;
    for (AMenuItem* item : items_) {
        // The flow sub-menu may have no entry in the Windows menu. It is then passed over without
        // advancing the position, or every later item would update its neighbour's entry.
        if (item->GetValue() == kSubMenuExchangeFlow && dynamic_cast<ASubMenu*>(item) &&
            !Neighbour().files->DocInfoGetFlowEntry(nullptr))
            continue;
        item->UpdateMenuState(menu_, position++);
    }
}

// Searches sub-lists at every depth, but a sub-menu's own value is not compared.
bool AMenuList::ContainsCommand(uint32_t id) const {
    for (const AMenuItem* item : items_) {
        if (const auto* sub = dynamic_cast<const ASubMenu*>(item)) {
            if (sub->List()->ContainsCommand(id)) return true;
        } else if (item->GetValue() == id) {
            return true;
        }
    }
    return false;
}

// Keeps macro commands in step after a macro is deleted, in sub-lists too. With macro 2 deleted,
// 5702 becomes the placeholder 2008, and 5705 becomes 5704 with its index going from 5 to 4. Value
// and index must change together, since AppendTo builds the id from the index.
void AMenuList::RenumberMacros(int deleted) {
    const uint32_t removed = kCmdFirstMacro + static_cast<uint32_t>(deleted);
    for (AMenuItem* item : items_) {
        if (auto* sub = dynamic_cast<ASubMenu*>(item)) {
            sub->List()->RenumberMacros(deleted);
            continue;
        }
        auto* macro = dynamic_cast<AMacroCommand*>(item);
        if (!macro) continue;
        if (macro->GetValue() == removed) {
            macro->SetValue(kCmdMacroPlaceholder);
            macro->SetMacro(static_cast<int16_t>(kCmdMacroPlaceholder - kCmdFirstMacro));
        } else if (macro->GetValue() > removed && macro->GetValue() < kCmdFirstMacro + 0x8000) {
            macro->SetValue(macro->GetValue() - 1);
            macro->SetMacro(static_cast<int16_t>(macro->Macro() - 1));
        }
    }
}

// Looks from the end for the last of the three commands, in this list only. A match at index 4
// gives 6; no match gives -1.
int AMenuList::PositionAfterWindowCommands() const {
    for (int i = Count() - 1; i >= 0; --i) {
        const uint32_t v = items_[i]->GetValue();
        if (v == 1504 || v == 1539 || v == 1540) return i + 2;
    }
    return -1;
}

// Looks at this list only, and unlike ContainsCommand it also matches a sub-menu by its value.
int AMenuList::IndexOfCommand(uint32_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i]->GetValue() == id) return i;
    return -1;
}

// Writes the count, the name, then each item behind its type code. After a failure the loop writes
// nothing more and the first bad status is returned.
int AMenuList::Write(AArchive& a) const {
    int s = a.WriteU32(static_cast<uint32_t>(items_.size()));
    if (s == 0) s = a.WriteString(name_);
    for (const AMenuItem* item : items_)
        if (s == 0) s = a.WriteTagged(item, item->RecordType());
    return s;
}

int AMenuList::Read(AArchive& a) {
    if (readDepth >= kMaxDepth) return -1;
    ++readDepth;
    uint32_t count = 0;
    int s = a.ReadU32(&count);
    if (s == 0) s = a.ReadString(name_);
    // Each item takes at least its two-byte type code, so a count past the
    // record ends at the first read that finds nothing left.
    for (uint32_t i = 0; s == 0 && i < count; ++i) {
        AArchivable* object = a.ReadObject();
        auto* item = dynamic_cast<AMenuItem*>(object);
        if (item) {
            // Items read before a failure stay in the list and are freed with it.
            items_.push_back(item);
            continue;
        }
        if (object && object != kArchiveEndMarker) delete object;
        // A null, an end marker or an object of another class must count as an error even if the
        // archive itself reports none, hence the -1.
        s = a.LastStatus() ? a.LastStatus() : -1;
    }
    --readDepth;
    return s;
}

AArchivable* ReadMenuList(AArchive& a) {
    auto* list = new AMenuList(10);
    if (list->Read(a) != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

int MenuParseResource(const uint8_t* data, size_t size, AMenuList* list) {
    if (!data) return -1;
    Cursor c{data, data + size};
    std::string name;
    if (!c.Text(&name)) return -1;
    // Parsed into a temporary list, so malformed bytes leave the caller's list as it was.
    AMenuList parsed(10);
    if (ParseLevel(c, &parsed, 0) != 0) return -1;
    list->Assign(parsed);
    // Has to follow Assign, which replaces the name with the temporary list's empty one.
    list->SetName(name);
    return 0;
}

int AMenuList::LoadFromResource(int id) {
    HMODULE bundle = App().resources;
    // Each step runs only if the one before succeeded, so a missing bundle, a missing resource and
    // malformed bytes all end in the same message. The result is 1 for success, where the parser
    // returns 0.
    HRSRC found = bundle ? FindResourceA(bundle, MAKEINTRESOURCE(id), MAKEINTRESOURCE(kMenuResourceType)) : nullptr;
    HGLOBAL loaded = found ? LoadResource(bundle, found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes || MenuParseResource(bytes, SizeofResource(bundle, found), this) != 0) {
        ShowMessageId(kMsgMenuMissing, MB_ICONHAND, {});
        return 0;
    }
    return 1;
}

}  // namespace app
