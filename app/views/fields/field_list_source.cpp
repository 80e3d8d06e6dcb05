/*
 * Works out which list a field object offers and reads its items. FldObjListSource picks the
 * source, FldListRelate may narrow an object lookup to the row shown, and FldListSourceItems then
 * fetches the texts, so relating has to come before reading. The source is a small description
 * made afresh per call; it borrows the object's block handle and must not outlive it. Lookup
 * values come from the records services, the rest from memory blocks or the field's validation.
 */
#include "fields/field_list_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app_state.h"
#include "expr_types.h"
#include "fields/field_object_data.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "platform/win_memory.h"
#include "schema.h"
#include "validation.h"
#include "view_context.h"

namespace views {
namespace {

// Puts the low byte first and reads bytewise, so the address needs no alignment.
uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsField(uint32_t id) { return id != 0 && id != kNoFieldId; }

// The block is locked just while its texts are copied out. A null handle or a failed lock passes
// null and size 0, which yields no items.
std::vector<std::string> BlockItems(HGLOBAL block) {
    const void* bytes = block ? GlobalLock(block) : nullptr;
    std::vector<std::string> items = FldCustomListItems(bytes, bytes ? GlobalSize(block) : 0);
    if (bytes) GlobalUnlock(block);
    return items;
}

}  // namespace

FldListSource FldObjListSource(const ObjSlot* s, const FieldRecord* field) {
    FldListSource source;
    if (const FldObjData* d = s ? FldData(s) : nullptr) {
        // A lookup wins over a custom block held by the same object, as the function returns
        // before looking at the block.
        if (d->lookup[0] != kNoFieldId) {
            source.from = FldListFrom::ObjectLookup;
            std::copy(std::begin(d->lookup), std::end(d->lookup), std::begin(source.lookup));
            return source;
        }
        if (d->valueList) {
            source.from = FldListFrom::ObjectBlock;
            source.block = d->valueList;
            return source;
        }
    }
    const schema::ValidationRecord* rule = field ? schema::ValidationGet(field) : nullptr;
    if (!rule) return source;
    // A member list with a count of 0 does not end the search: the rule's lookup field still gets
    // its turn.
    if (rule->members && rule->members->count) {
        source.from = FldListFrom::DefinitionMembers;
    } else if (IsField(rule->lookupField)) {
        source.from = FldListFrom::DefinitionLookup;
        source.lookup[0] = rule->lookupField;
    }
    return source;
}

void FldListRelate(FldListSource* source, const void* row) {
    // Cleared first, so that an early return leaves an unrelated source even if this one was
    // related to another row before.
    source->related = false;
    source->compareText.clear();
    const uint32_t match = source->lookup[2], compare = source->lookup[3];
    if (source->from != FldListFrom::ObjectLookup || !row || !IsField(match) || !IsField(compare)) return;
    const ViewInstance* v = ObjCurrentView();
    app::RecordsServices* records = app::Neighbour().records;
    if ((v && (v->mode & kViewModeFind)) || !records) return;
    const FieldRecord* f = schema::FldGetById(app::CurrentView().document, compare);
    if (!f) return;
    // Set before the value is read: a blank compare value leaves the source related with an empty
    // text, which is not the same as unrelated, where the whole list is read.
    source->related = true;
    // The row answers the value with its null-flag byte in front; a null
    // compares as a blank match field.
    const auto* flagged = static_cast<const uint8_t*>(records->RowGetFieldValue(compare, const_cast<void*>(row)));
    if (!flagged || (flagged[0] & kValueBlankFlag)) return;
    char text[256] = {};
    const int n = records->FmtFormatValue(text, sizeof text - 1, flagged + 1, f, 0);
    // The formatter's count is held to 0..255, so a negative answer gives an empty text and a
    // large one cannot read past the buffer.
    source->compareText.assign(text, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
    // Trailing spaces are dropped. For a text of spaces alone the search gives npos, and npos + 1
    // wraps to 0, which erases it all.
    source->compareText.erase(source->compareText.find_last_not_of(' ') + 1);
}

std::vector<std::string> FldCustomListItems(const void* block, size_t size) {
    std::vector<std::string> items;
    if (!block || size < 4) return items;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const uint16_t count = Read16(bytes);
    const uint16_t stride = Read16(bytes + 2);
    if (stride == 0) return items;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * stride;
        // With size 16 and stride 6 the items start at 4 and 10; a third would start at 16, so the
        // loop ends whatever the count says. An item that starts inside the block but runs over
        // its end is cut there.
        if (at >= size) break;
        const size_t room = std::min<size_t>(stride, size - at);
        const char* text = reinterpret_cast<const char*>(bytes + at);
        items.emplace_back(text, strnlen(text, room));
    }
    return items;
}

std::vector<std::string> FldListSourceItems(const FldListSource& source, const FieldRecord* field) {
    std::vector<std::string> items;
    switch (source.from) {
        case FldListFrom::None: break;
        case FldListFrom::ObjectBlock: items = BlockItems(source.block); break;
        case FldListFrom::DefinitionMembers: {
            // The source carries no pointer to the members, so the rule is fetched again and the
            // caller must pass the same field as to FldObjListSource.
            const schema::ValidationRecord* rule = field ? schema::ValidationGet(field) : nullptr;
            const schema::ValueList* list = rule ? rule->members : nullptr;
            for (uint16_t i = 0; list && i < list->count; ++i)
                if (const char* item = schema::ArrStrideItem(list, i))
                    items.emplace_back(item, strnlen(item, list->itemSize));
            break;
        }
        case FldListFrom::ObjectLookup:
        case FldListFrom::DefinitionLookup:
            // The values the value field holds, read from its index: what
            // the field stores when one is chosen.
            if (!IsField(source.lookup[0])) break;
            if (app::RecordsServices* records = app::Neighbour().records) {
                DocumentRecord* doc = app::CurrentView().document;
                items = source.related
                            ? records->RelatedValueListItems(doc, source.lookup[0], source.lookup[2], source.compareText)
                            : records->ValueListItems(doc, source.lookup[0]);
            }
            break;
    }
    return items;
}

std::vector<std::string> FldObjListItems(const ObjSlot* s, const FieldRecord* field, const void* row) {
    FldListSource source = FldObjListSource(s, field);
    // With a null row the source stays unrelated and the full list is read.
    FldListRelate(&source, row);
    return FldListSourceItems(source, field);
}

bool FldObjHasList(const ObjSlot* s, const FieldRecord* field) {
    const FldListSource source = FldObjListSource(s, field);
    if (source.from == FldListFrom::ObjectLookup || source.from == FldListFrom::DefinitionLookup) return true;
    return !FldListSourceItems(source, field).empty();
}

}  // namespace views
