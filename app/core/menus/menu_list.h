// A menu list: the ordered items of a menu bar, a pop-up or a context menu,
// the Windows menu last built from them and the list's name. Lists come
// from menu resources of the language bundle (type 0x36A) or from the
// document's MENU records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive.h"
#include "menu_items.h"

namespace app {

inline constexpr uint16_t kMenuResourceType = 0x36A;

class AMenuList : public AArchivable {
public:
    explicit AMenuList(uint16_t blockSize = 10);
    AMenuList(const AMenuList& other);  // deep copy
    AMenuList& operator=(const AMenuList&) = delete;
    ~AMenuList() override;

    uint16_t ArchiveCode() const override { return kRecMenuList; }
    int SerializeGeneral(AArchive& a) const override { return Write(a); }
    // Item count, name, then each item with its record type.
    int Write(AArchive& a) const;
    // Reads what Write wrote (the top list's type code already read).
    int Read(AArchive& a);

    // Nothing for the same list; else a deep copy of the other's items and
    // name; the built menu is forgotten.
    void Assign(const AMenuList& other);
    void RemoveAll();
    void AddHead(AMenuItem* item);
    void AddTail(AMenuItem* item);
    void InsertAt(int index, AMenuItem* item);
    // Takes the item at an index out of the list (the caller owns it).
    AMenuItem* RemoveAt(int index);
    // The item at a 0-based index; null outside.
    AMenuItem* At(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    HMENU Menu() const { return menu_; }

    // Builds a menu bar (bar) or a pop-up from the items.
    HMENU BuildMenu(bool bar);
    // Detaches the items' pop-ups and destroys the built menu; 0 when none.
    int DestroyMenu();
    // Each item's check and grey state from a first position on.
    void UpdateMenuStates(int firstPosition);
    // Whether an item, in the list or a sub-menu, has the command.
    bool ContainsCommand(uint32_t id) const;
    // After macro `deleted` was removed: its commands become 2008, later
    // ones move down by one.
    void RenumberMacros(int deleted);
    // Index of the last item 1504, 1539 or 1540 plus 2; -1 without one.
    int PositionAfterWindowCommands() const;
    // First item with value 1540; -1 without one.
    int IndexOfCommand(uint32_t id) const;
    // Builds the list from a menu resource of the language bundle; 0 and
    // message 32770 when it is missing or malformed.
    int LoadFromResource(int id);

private:
    std::vector<AMenuItem*> items_;  // owned
    std::string name_;
    HMENU menu_ = nullptr;
};

// Parses a menu resource of type 0x36A into the list (name and items),
// never past `size`. 0, or -1 for a malformed resource (a level without an
// entry flagged 0x0080, a text without its terminator, an entry cut short).
int MenuParseResource(const uint8_t* data, size_t size, AMenuList* list);

// The archive reader of record type 513.
AArchivable* ReadMenuList(AArchive& a);

}  // namespace app
