// One value of a multi-value item: the engine reads a list field's entries
// one at a time from the document named by its universal id.
#include <cstring>

#include "byte_order.h"
#include "document_cache.h"
#include "item_values.h"
#include "view_tables.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {
namespace {

using namespace vorlo;

constexpr uint16_t kOpenByUnidFlags = 8;
constexpr uint16_t kStatusMask = 0x3FFF;

// The document of the universal id through the table's document cache.
int DocumentByUnid(VorloTable& t, const uint8_t unid[16], uint32_t& document) {
    if (t.cachedDocumentHandle) {
        uint8_t cached[16] = {};
        if (ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(t.cachedDocumentHandle, kHeaderUnid, cached) == 0 &&
            std::memcmp(cached, unid, 16) == 0) {
            document = t.cachedDocumentHandle;
            return kOk;
        }
    }
    Handle opened = 0;
    if (Status s = ClientEntry<DocOpenByUnidFn>(kSlotDocOpenByUnid)(t.connection->database, unid, kOpenByUnidFlags,
                                                                     &opened))
        return MapClientStatus(s, 0);
    uint32_t id = 0;
    ClientEntry<DocGetHeaderFn>(kSlotDocGetHeader)(opened, kHeaderId, &id);
    DropCachedDocument(t);
    t.cachedDocumentHandle = opened;
    t.cachedDocumentId = id;
    document = opened;
    return kOk;
}

// The field the engine names: the one at that place when its driver number
// is the same, else the first with that number; -1 for none.
int32_t FieldByNumber(const VorloTable& t, uint32_t number) {
    if (number < t.head.fieldCount && t.head.fields[number].nativePosition == number)
        return static_cast<int32_t>(number);
    for (uint32_t f = 0; f < t.head.fieldCount; ++f)
        if (t.head.fields[f].nativePosition == number) return static_cast<int32_t>(f);
    return -1;
}

}  // namespace
}  // namespace lqvorlo

using namespace lqvorlo;

// Entry `itemIndex` of the field's item in the document of the universal id
// (32 hexadecimal characters); a missing item or entry is a blank value.
VLMR_EXPORT int ReadRecGetListItem(VorloTable* t, const char* unidText, SlotWord fieldNumber, SlotWord itemIndex,
                                   uint8_t* value) {
    if (!t || !value) return kErrBadArgument;
    uint8_t unid[16];
    if (!UnidFromText(unidText, unid)) return kErrBadArgument;
    uint32_t document = 0;
    if (const int r = DocumentByUnid(*t, unid, document)) return r;
    value[0] = kBlankValue;
    const int32_t field = FieldByNumber(*t, static_cast<uint32_t>(fieldNumber));
    if (field < 0) return kErrGeneral;
    const FieldDescriptor& f = t->head.fields[field];
    const char* name = FieldItemName(*t, static_cast<uint32_t>(field));
    const uint16_t nameLength = static_cast<uint16_t>(std::strlen(name));
    uint32_t item = 0, length = 0;
    uint16_t type = 0;
    Handle block = 0;
    const Status s = ClientEntry<ItemFindFn>(kSlotItemFind)(document, name, nameLength, &item, &type, &block, &length);
    if ((s & kStatusMask) == kStatusItemNotFound) return kOk;
    if (s) return MapClientStatus(s, 0);
    const auto index = static_cast<uint32_t>(itemIndex);
    const auto* p = static_cast<const uint8_t*>(ClientEntry<MemLockFn>(kSlotMemLock)(block));
    if (p && length >= 2) {
        const uint8_t* v = p + 2;
        const uint32_t size = length - 2;
        switch (type) {
        case kTypeNumber:
        case kTypeTime:
        case kTypeText:
            if (index == 0) ConvertItemValue(f, v, type, size, value);
            break;
        case kTypeNumberList:
        case kTypeTimeList:
            // Two counts, then 8 bytes per entry.
            if (size >= 4 && index < bytes::Get16(v) && 4 + 8 * (index + 1) <= size)
                ConvertItemValue(f, v + 4 + 8 * index, type == kTypeNumberList ? kTypeNumber : kTypeTime, 8, value);
            break;
        case kTypeTextList: {
            char text[1024];
            uint16_t n = 0;
            if (ClientEntry<ListFirstEntryFn>(kSlotListFirstEntry)(document, name, nameLength,
                                                                   static_cast<uint16_t>(index), text, sizeof text,
                                                                   &n) == 0 &&
                n > 0)
                ConvertItemValue(f, reinterpret_cast<const uint8_t*>(text), kTypeText, n, value);
            break;
        }
        default:
            break;
        }
    }
    ClientEntry<MemUnlockFn>(kSlotMemUnlock)(block);
    return kOk;
}
