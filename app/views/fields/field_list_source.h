// Where a field object's value list comes from. The object's own settings
// (the lookup words or the custom block the value-list dialogs store) come
// before its field definition's (the validation's member list, then its
// lookup field). Every reader of a field object's list asks here: the
// list edited in the field, the list shown in place while browsing, the
// list text scripts read and the text put at the selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document_records.h"
#include "objects/obj_default.h"
#include "platform/win_types.h"

struct FieldRecord;

namespace views {

enum class FldListFrom : uint8_t {
    None,               // nothing to list
    ObjectLookup,       // the object's lookup words
    ObjectBlock,        // the object's own custom block
    DefinitionMembers,  // the definition's member list
    DefinitionLookup,   // the definition's lookup field (in lookup[0])
};

struct FldListSource {
    FldListFrom from = FldListFrom::None;
    // Value field, shown field, match field, compare field (ObjectLookup);
    // only the first for DefinitionLookup; else all kNoFieldId.
    uint32_t lookup[4] = {kNoFieldId, kNoFieldId, kNoFieldId, kNoFieldId};
    // ObjectBlock: the object's block (the object keeps it).
    HGLOBAL block = nullptr;
    // A lookup with a match and a compare field lists only the values of
    // the records whose match field holds the compare field's text in the
    // row shown (FldListRelate).
    bool related = false;
    std::string compareText;
};

// The source of the list of field object `slot` bound to `field` (which
// may be null: then only the object's own settings count).
FldListSource FldObjListSource(const ObjSlot* slot, const FieldRecord* field);

// Fills the relation of an object's lookup from `row` (a view row): its
// compare field's text there. Nothing without a row, in find mode (the row
// holds conditions then) or when the lookup has no match or compare field.
void FldListRelate(FldListSource* source, const void* row);

// The items of a custom list block: a 16-bit count, a 16-bit stride, then
// the items as NUL-terminated texts one stride apart. Items that would
// reach past the block are left out, and each text ends at its stride.
std::vector<std::string> FldCustomListItems(const void* block, size_t size);

// The whole list a source offers as stored values: a block's items, the
// definition's members, or the values the (value) lookup field holds (of
// the related records only, for a related source).
std::vector<std::string> FldListSourceItems(const FldListSource& source, const FieldRecord* field);

// FldListSourceItems of the object's own source, related to `row` when
// one is given.
std::vector<std::string> FldObjListItems(const ObjSlot* slot, const FieldRecord* field, const void* row = nullptr);

// Whether the object is edited through a list window: a lookup always
// gives one (its values are paged, not read here), a block or member list
// only with items.
bool FldObjHasList(const ObjSlot* slot, const FieldRecord* field);

}  // namespace views
