#include "fields/field_list_source.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app_state.h"
#include "fields/field_object_data.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "validation.h"
#include "view_context.h"

namespace views {
namespace {

uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool IsField(uint32_t id) { return id != 0 && id != kNoFieldId; }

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
    if (rule->members && rule->members->count) {
        source.from = FldListFrom::DefinitionMembers;
    } else if (IsField(rule->lookupField)) {
        source.from = FldListFrom::DefinitionLookup;
        source.lookup[0] = rule->lookupField;
    }
    return source;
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
            if (app::RecordsServices* records = app::Neighbour().records)
                items = records->ValueListItems(app::CurrentView().document, source.lookup[0]);
            break;
    }
    return items;
}

std::vector<std::string> FldObjListItems(const ObjSlot* s, const FieldRecord* field) {
    return FldListSourceItems(FldObjListSource(s, field), field);
}

bool FldObjHasList(const ObjSlot* s, const FieldRecord* field) {
    const FldListSource source = FldObjListSource(s, field);
    if (source.from == FldListFrom::ObjectLookup || source.from == FldListFrom::DefinitionLookup) return true;
    return !FldListSourceItems(source, field).empty();
}

}  // namespace views
