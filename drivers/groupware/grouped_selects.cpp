// Pushed-down selects: a slot made by ExtCreate holds the form's documents as
// a document set; ExtAddGroupBy turns it into a grouped select whose rows are
// the lowest categories of a grouping view, one row per category that holds
// documents, with the grouping values of it and of the categories above it.
#include <cstring>
#include <new>
#include <vector>

#include "added_columns.h"
#include "byte_order.h"
#include "engine_field_map.h"
#include "formula_translation.h"
#include "document_sets.h"
#include "index_views.h"
#include "item_values.h"
#include "view_entries.h"
#include "vorlo_driver.h"
#include "vorlo_slots.h"
#include "vorlo_utilities.h"

namespace lqvorlo {

// The grouping values read so far and the row being gathered: the first
// document of its lowest category (the row's record id), the position of
// the last one, and per summary part its running value.
struct VorloCategoryAccumulator {
    std::vector<uint8_t> key;
    bool gathering = false;
    uint32_t rowId = 0;
    vorlo::CollectionPosition lastDocument{};
    std::vector<double> values;
    std::vector<uint8_t> seen;
};

namespace {

using namespace vorlo;

constexpr uint32_t kCategoryEntry = 0x80000000u;
constexpr size_t kMaxGroupedParts = 32;

bool IsListField(const VorloTable& t, int32_t field) {
    const uint16_t type = t.fieldInfos[field]->itemType;
    return type == kTypeTextList || type == kTypeNumberList || type == kTypeTimeList;
}

// A changed key list needs its own view: the open one is closed.
void CloseGroupedView(VorloIndexSlot& slot) {
    if (slot.collection) ClientEntry<CollectionCloseFn>(kSlotCollectionClose)(slot.collection);
    slot.collection = 0;
}

}  // namespace

void FreeGroupedRows(VorloIndexSlot& slot) {
    delete slot.categoryAccumulator;
    slot.categoryAccumulator = nullptr;
}

namespace {

constexpr size_t kPartImageRoom = 260;  // a flag byte and the widest value, a text

// One value of a document for summary part `k`: the part's value image.
void AddToSummary(const VorloTable& t, const VorloIndexSlot& slot, size_t k, const uint8_t* summary, double& value,
                  uint8_t& seen) {
    const int32_t flags = slot.keyFlags[k];
    uint8_t image[kPartImageRoom];
    PartImage(t, slot, k, summary, image);
    if (image[0] & kBlankValue) return;
    const uint32_t type = PartValueType(t, slot, k);
    double v = 0;
    if (type == kFieldNumber) std::memcpy(&v, image + 1, 8);
    else if (type == kFieldDate || type == kFieldTime) v = bytes::Get32(image + 1);
    if (flags & kSummaryCount) value += 1;
    else if (flags & kSummarySum) value = seen ? value + v : v;
    else if (flags & kSummaryMinimum) value = seen ? std::min(value, v) : v;
    else if (flags & kSummaryMaximum) value = seen ? std::max(value, v) : v;
    seen = 1;
}

}  // namespace

int ReadGroupedRows(VorloTable& t, VorloIndexSlot& slot, bool fromStart, int32_t* count, uint32_t space,
                    uint8_t* out) {
    const int32_t wanted = *count;
    *count = 0;
    if (!slot.collection) return kErrGeneral;
    const size_t parts = KeyFieldCount(slot);
    size_t groups = 0;
    while (groups < parts && (slot.keyFlags[groups] & kKeyGrouping)) ++groups;
    if (groups == 0) return kErrNotSupported;
    std::vector<uint32_t> offsets(parts + 1, 0);
    for (size_t i = 0; i < parts; ++i) {
        if (i >= groups && !(slot.keyFlags[i] & kKeySummary)) return kErrNotSupported;
        offsets[i + 1] = offsets[i] + GroupedPartWidth(t, slot.keyFields[i], slot.keyFlags[i]);
    }
    const uint32_t keyLength = offsets[parts];
    CollectionPosition position;
    uint32_t skip = 1;
    if (fromStart) {
        if (Status s = ClientEntry<CollectionRefreshFn>(kSlotCollectionRefresh)(slot.collection))
            return MapClientStatus(s, 0);
        FreeGroupedRows(slot);
        slot.categoryAccumulator = new (std::nothrow) VorloCategoryAccumulator();
        if (!slot.categoryAccumulator) return kErrNoMemory;
        slot.categoryAccumulator->key.assign(keyLength, 0);
        position = StartPosition();
        skip = 0;
    } else {
        if (!slot.categoryAccumulator) return kErrGeneral;
        position = SlotPosition(slot);
    }
    if (wanted <= 0) return kOk;
    VorloCategoryAccumulator& acc = *slot.categoryAccumulator;
    uint32_t room = space;
    // Writes the gathered row; false when the buffer is full.
    auto emit = [&]() {
        acc.gathering = false;
        if (!acc.rowId) return true;  // a category without documents
        if (4 + keyLength > room) return false;
        for (size_t i = groups; i < parts; ++i) {
            uint8_t* part = acc.key.data() + offsets[i];
            if (slot.keyFlags[i] & kSummaryOwnValue) continue;  // taken from the category itself
            const bool counted = (slot.keyFlags[i] & kSummaryCount) != 0;
            part[0] = acc.seen[i] || counted ? 0 : kBlankValue;
            if (offsets[i + 1] - offsets[i] == 5) bytes::Put32(part + 1, static_cast<uint32_t>(acc.values[i]));
            else std::memcpy(part + 1, &acc.values[i], 8);
        }
        bytes::Put32(out, acc.rowId);
        std::memcpy(out + 4, acc.key.data(), keyLength);
        out += 4 + keyLength;
        room -= 4 + keyLength;
        SetSlotPosition(slot, acc.lastDocument);
        ++*count;
        return true;
    };
    for (;;) {
        const uint32_t ask =
            std::min<uint32_t>(static_cast<uint32_t>(groups + 2) * static_cast<uint32_t>(wanted - *count), kChunkLimit);
        Chunk chunk;
        if (Status s = chunk.Read(slot.collection, position, kNavNext, skip, kNavNext, ask, kEntryMask))
            return MapClientStatus(s, 0);
        skip = 1;
        const uint8_t* at = chunk.bytes;
        for (uint32_t i = 0; i < chunk.returned; ++i) {
            Entry e;
            at = ParseEntry(at, e);
            const uint32_t id = e.id;
            const CollectionPosition& p = e.position;
            const uint8_t* summary = e.summary;
            if (id & kCategoryEntry) {
                // The next category ends the row being gathered; a full
                // buffer or count leaves the category for the next call.
                if (acc.gathering) {
                    if (!emit()) return *count > 0 ? kOk : kErrBufferSmall;
                    if (*count >= wanted) return kOk;
                }
                position = p;
                if (p.level >= groups) continue;
                KeyImageFromSummary(t, &slot.keyFields[p.level], 1, summary, nullptr,
                                    acc.key.data() + offsets[p.level]);
                if (p.level + 1u == groups) {
                    acc.gathering = true;
                    acc.rowId = 0;
                    acc.values.assign(parts, 0);
                    acc.seen.assign(parts, 0);
                    for (size_t k = groups; k < parts; ++k)
                        if (slot.keyFlags[k] & kSummaryOwnValue) {
                            uint8_t image[kPartImageRoom];
                            PartImage(t, slot, k, summary, image);
                            std::memcpy(acc.key.data() + offsets[k], image, offsets[k + 1] - offsets[k]);
                        }
                }
                continue;
            }
            position = p;
            if ((id & kNotADocument) || !acc.gathering) continue;
            if (!acc.rowId) acc.rowId = id;
            acc.lastDocument = p;
            for (size_t k = groups; k < parts; ++k)
                if (!(slot.keyFlags[k] & kSummaryOwnValue))
                    AddToSummary(t, slot, k, summary, acc.values[k], acc.seen[k]);
        }
        if (chunk.returned == 0 || (chunk.returned < ask && !(chunk.signal & kSignalMore))) {
            if (acc.gathering && !emit()) return *count > 0 ? kOk : kErrBufferSmall;
            return kOk;
        }
    }
}

}  // namespace lqvorlo

using namespace lqvorlo;

// A pushed-down set of the form's documents; with a sort list its key parts
// are the list's fields and it is read in their order through an index view
// made when it is first searched or read (MakeIndexReady).
VLMR_EXPORT int ExtCreate(VorloTable* t, const uint8_t* sortList, uint32_t* number, EngineFieldFn map,
                          void* context) {
    if (!t || !number) return kErrBadArgument;
    *number = 0;
    if (t->designClass != kClassForm) return kErrNotSupported;
    const bool sorted = sortList && bytes::Get32(sortList + 10) != 0;
    KeyList keys;
    if (sorted) {
        if (const int r = ParseKeyList(*t, sortList, keys, map, context)) return r;
        for (size_t n = 0; keys.fields[n] >= 0; ++n)
            if (IsListField(*t, keys.fields[n])) return kErrListField;
    }
    uint32_t slotNumber = 0;
    if (const int r = TakeSlot(*t, slotNumber)) return r;
    VorloDocumentSet* set = nullptr;
    if (const int r = NewDocumentSet(*t, set)) return r;
    VorloIndexSlot& slot = SlotAt(*t, slotNumber);
    slot.documentSet = set;
    slot.keyFields[0] = -1;
    if (sorted) {
        FillSlotKeys(*t, slot, keys.fields, keys.flags, keys.direction);
        slot.flags |= kSlotKeyed;
    }
    slot.lastSearchKind = -2;
    slot.state = kIndexSortedSet;
    slot.fieldMap = reinterpret_cast<void*>(map);
    slot.fieldMapContext = context;
    *number = slotNumber;
    return kOk;
}

namespace {

constexpr uint8_t kOpFieldCode = 21, kOpFunctionCode = 15, kOpSkipCode = 22;
constexpr uint16_t kFieldOpLength = 8;

// The key flags of a summary function over a field of `type`; 0 when the
// function does not apply to it.
int32_t SummaryFlags(int function, uint32_t type) {
    const bool number = type == kFieldNumber, dateOrTime = type == kFieldDate || type == kFieldTime;
    switch (function) {
    case 61: return number ? kSummaryOwnValue : 0;
    case 62: return kSummaryCount;
    case 63: return number ? kSummarySum : 0;
    case 64: return number || dateOrTime ? kSummaryMinimum : 0;
    case 65: return number || dateOrTime ? kSummaryMaximum : 0;
    default: return 0;
    }
}

bool PlainFieldReference(const uint8_t* code) {
    if (code[0] != kOpFieldCode) ++code;
    return code[0] == kOpFieldCode && code[kFieldOpLength] == 0;
}

// A summary marker: a skipped block holding one field reference, then the
// summary function. The field number and key flags, or -3001.
int SummaryPart(const VorloTable& t, const uint8_t* code, int32_t& field, int32_t& flags) {
    if (code[0] != kOpSkipCode) ++code;
    if (code[0] != kOpSkipCode || bytes::Get16(code + 1) != kFieldOpLength) return kErrNotSupported;
    const uint8_t* reference = code + 3;
    const uint8_t* function = reference + kFieldOpLength;
    if (reference[0] != kOpFieldCode || function[0] != kOpFunctionCode) return kErrNotSupported;
    const uint32_t operand = bytes::Get32(reference + 2);
    const uint16_t table = static_cast<uint16_t>(operand >> 16);
    if (table == 0x7FFD || table == 0x7FFE || table == 0x7FFF || table == 0xAAAA) return kErrNotSupported;
    field = static_cast<uint16_t>(operand);
    if (static_cast<uint32_t>(field) >= t.head.fieldCount) return kErrNotSupported;
    const int32_t kind = SummaryFlags(bytes::Get16(function + 1), t.head.fields[field].valueType);
    if (!kind) return kErrNotSupported;
    flags = kKeySummary | kind;
    return kOk;
}

// A summary marker's shape: a skipped block of one field reference, then a
// function (optionally after one byte).
bool IsSummaryMarker(const uint8_t* code) {
    if (code[0] != kOpSkipCode) ++code;
    return code[0] == kOpSkipCode && bytes::Get16(code + 1) == kFieldOpLength && code[3] == kOpFieldCode &&
           code[3 + kFieldOpLength] == kOpFunctionCode;
}

// A summary part to add: a field's, or an added column's.
struct PendingSummary {
    int32_t field = 0;
    int32_t flags = 0;
    bool column = false;
    VorloAddedColumn added;
};

// A summary over an expression: its translated formula becomes an added
// column. 1 when the part is no summary (stepped over), else 0 or a code.
int ExpressionSummary(const VorloTable& t, const VorloIndexSlot& slot, const uint8_t* code, uint32_t length,
                      PendingSummary& out) {
    char text[4096];
    VorloSummaryInfo info;
    FieldMapping mapping{reinterpret_cast<VorloEngineFieldFn>(slot.fieldMap), slot.fieldMapContext};
    if (const int r = TranslateExpression(t, code, length, text, sizeof text, false, &info,
                                          mapping.map ? &MapField : nullptr, &mapping))
        return r;
    if (!info.summary) return 1;
    CleanSelectionFormula(text);
    const bool dateOrTime = info.type == kOperandDate || info.type == kOperandTime;
    out.added.formula = text;
    out.added.itemType = info.type == kOperandText ? 1280 : dateOrTime ? 1024 : 768;
    out.added.valueType = info.type == kOperandText   ? kFieldText
                          : info.type == kOperandDate ? kFieldDate
                          : info.type == kOperandTime ? kFieldTime
                                                      : kFieldNumber;
    const int32_t kind = SummaryFlags(info.function, out.added.valueType);
    if (!kind) return kErrNotSupported;
    out.column = true;
    out.flags = kKeySummary | kind | kKeyAddedColumn | (dateOrTime ? kKeyAddedDateOrTime : 0);
    return kOk;
}

}  // namespace

// Adds summary parts behind the slot's grouping parts: summary markers over
// fields, and summaries over expressions as added view columns "$Vlm<pos>".
VLMR_EXPORT int ExtAddSummary(VorloTable* t, SlotWord index, const uint8_t* list, SlotWord, SlotWord) {
    if (!t || !list) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexSortedSet && slot.state != kIndexGroupedSelect) return kErrNotSupported;
    const uint32_t count = bytes::Get32(list + 10);
    if (count > kMaxGroupedParts) return kErrNotSupported;
    std::vector<PendingSummary> added;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* part = list + 14 + 20 * i;
        const uint8_t* code = list + bytes::Get32(part);
        if (PlainFieldReference(code)) continue;  // a grouping column
        PendingSummary pending;
        if (IsSummaryMarker(code)) {
            if (const int r = SummaryPart(*t, code, pending.field, pending.flags)) return r;
        } else {
            const int r = ExpressionSummary(*t, slot, code, bytes::Get32(part + 12), pending);
            if (r == 1) continue;
            if (r) return r;
        }
        added.push_back(std::move(pending));
    }
    size_t n = KeyFieldCount(slot);
    for (PendingSummary& p : added) {
        if (n >= kMaxGroupedParts) break;
        if (p.column) {
            p.added.name = "$Vlm" + std::to_string(n);
            p.field = AddColumn(slot, std::move(p.added));
            if (p.field < 0) return kErrNoMemory;
        }
        slot.keyFields[n] = p.field;
        slot.keyFlags[n] = p.flags;
        ++n;
    }
    slot.keyFields[n] = -1;
    slot.keyFlags[n] = 0;
    uint32_t length = 0;
    for (size_t i = 0; i < n; ++i) length += GroupedPartWidth(*t, slot.keyFields[i], slot.keyFlags[i]);
    slot.keyLength = static_cast<uint16_t>(length);
    slot.flags |= kSlotKeyed;
    slot.state = kIndexGroupedSelect;
    CloseGroupedView(slot);
    return kOk;
}

VLMR_EXPORT int ExtAddGroupBy(VorloTable* t, SlotWord index, const uint8_t* list, EngineFieldFn map, void* context) {
    if (!t) return kErrBadArgument;
    if (const int r = IndexSlotCheck(*t, static_cast<uint32_t>(index))) return r;
    VorloIndexSlot& slot = SlotAt(*t, static_cast<uint32_t>(index));
    if (slot.state != kIndexSortedSet && slot.state != kIndexGroupedSelect) return kErrNotSupported;
    KeyList keys;
    if (const int r = ParseKeyList(*t, list, keys, map, context)) return r;
    size_t n = 0;
    for (; keys.fields[n] >= 0; ++n)
        if (IsListField(*t, keys.fields[n])) return kErrListField;
    for (size_t i = 0; i <= n; ++i) {
        slot.keyFields[i] = keys.fields[i];
        slot.keyFlags[i] = keys.fields[i] >= 0 ? (keys.flags[i] | kKeyGrouping) : 0;
    }
    slot.keyLength = static_cast<uint16_t>(KeyImageLength(*t, slot.keyFields, n));
    slot.flags = static_cast<uint16_t>((slot.flags & ~0x1F) | keys.direction | kSlotKeyed);
    slot.state = kIndexGroupedSelect;
    CloseGroupedView(slot);
    return kOk;
}
