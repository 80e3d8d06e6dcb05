// The connection's catalogue: host objects by owner (the engine's
// categories) and name (its tables).
#include <cstring>

#include "lqkld_driver.h"
#include "lqkld_slots.h"

namespace lqkld_driver {

// Keeps owners sorted and unique: the scan stops at the first owner not below the new one, and an
// entry is inserted there unless it already matches. Objects stay in the order they were added,
// and repeated names are not merged.
void LqkldCatalogue::Add(const std::string& owner, const std::string& name, const std::string& remarks) {
    auto it = owners.begin();
    while (it != owners.end() && it->owner < owner) ++it;
    if (it == owners.end() || it->owner != owner) it = owners.insert(it, LqkldOwnerEntry{owner, {}});
    it->objects.push_back(LqkldObjectEntry{name, remarks});
}

// The result points into the catalogue's own list; it is null for an unknown owner.
const LqkldOwnerEntry* LqkldCatalogue::Find(const std::string& owner) const {
    for (const auto& o : owners)
        if (o.owner == owner) return &o;
    return nullptr;
}

}  // namespace lqkld_driver

using namespace lqkld_driver;

// A nonzero answer from the callback stops the listing and becomes the result. Without a catalogue
// nothing is listed, and that still counts as success.
VLMR_EXPORT int GetCategories(LqkldConnectionRecord* c, NameCallback callback, SlotWord value) {
    if (!c || !IsDriverType(c->typeCode)) return kErrWrongType;
    if (!c->catalogue || !callback) return kOk;
    for (const auto& o : c->catalogue->owners)
        if (const int r = callback(o.owner.c_str(), value)) return r;
    return kOk;
}

// Lists the objects of the owner last chosen through OpenCategory. An unknown owner gives an empty
// list, not an error.
VLMR_EXPORT int GetTables(LqkldConnectionRecord* c, NameCallback callback, SlotWord value) {
    if (!c || !IsDriverType(c->typeCode)) return kErrWrongType;
    const LqkldOwnerEntry* owner = c->catalogue ? c->catalogue->Find(c->owner) : nullptr;
    if (!owner || !callback) return kOk;
    for (const auto& o : owner->objects)
        if (const int r = callback(o.name.c_str(), value)) return r;
    return kOk;
}

VLMR_EXPORT int GetCategoryInfo(SlotWord flags, LqkldConnectionRecord* c, SlotWord, const char* name,
                                NameCallback callback, SlotWord value) {
    // Without this bit the call succeeds before any argument is looked at.
    if (!(flags & 2)) return kOk;
    const LqkldOwnerEntry* owner = c && c->catalogue ? c->catalogue->Find(c->owner) : nullptr;
    if (!owner || !name) return kErrNotInCatalogue;
    // With no callback this only tells whether the object exists.
    for (const auto& o : owner->objects)
        if (o.name == name) return callback ? callback(o.remarks.c_str(), value) : kOk;
    return kErrNotInCatalogue;
}

VLMR_EXPORT int GetCurrentCat(LqkldConnectionRecord* c, uint32_t* size, char* buffer) {
    if (!size) return kOk;
    // Counts the terminating NUL, so the owner SALES needs 6 bytes. A smaller buffer gets size 0
    // while the result stays kOk, so callers must look at the size.
    const size_t needed = c ? std::strlen(c->owner) + 1 : 0;
    if (!c || !buffer || *size < needed) {
        *size = 0;
        return kOk;
    }
    std::memcpy(buffer, c->owner, needed);
    *size = static_cast<uint32_t>(needed);
    return kOk;
}

VLMR_EXPORT int OpenCategory(LqkldConnectionRecord* c, SlotWord, const char* owner) {
    if (!c || !IsDriverType(c->typeCode)) return kErrWrongType;
    // A null owner selects the empty name.
    const std::string name = owner ? owner : "";
    // A longer owner name would select another owner's objects once cut.
    if (!FitInto(c->owner, kOwnerWidth, name)) {
        SetFailureText("The owner name " + name + " is longer than 8 characters.");
        return kErrBadArgument;
    }
    return kOk;
}
