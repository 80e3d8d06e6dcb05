// Validation definitions: records, value lists, checks and the file form.
#include "validation.h"

#include <cstring>
#include <string>
#include <vector>

#include "doc_file.h"
#include "field_values.h"
#include "formula_block.h"
#include "formulas.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Holds the rules a field's value must meet, tests values and whole records against them, and
// stores them in the document file. A rule record owns its two lists and its formula, each list
// being one block with fixed-width text slots after its header. ValidationCheckBounds vets a
// record and attaches it to a field; TblValidateRecord later runs ValidationCheck on each field
// that has one and stops at the first failure. Uniqueness and lookup rules both rest on
// CountKeyHolders, which searches the field's engine index. Bounds and list items stay as text and
// are parsed again at each check, so the field's type decides what they mean.
constexpr uint32_t kListHead = sizeof(ValueList);
// Upper limit on the item bytes a list read from a file may claim, tested before memory is
// allocated for it.
constexpr uint32_t kMaxListBytes = 1u << 20;
constexpr uint32_t kBooleanType = 5;
constexpr SlotWord kSearchCountKeys = 19;

// The count is widened before multiplying: two 16-bit operands would be promoted to int, and 65535
// * 65535 overflows it but fits in 32 unsigned bits.
uint32_t ListBytes(const ValueList* list) { return kListHead + uint32_t{list->count} * list->itemSize; }

// One memcpy copies the whole list because the items sit in the same block as the header. Null
// comes back both for a null list and for a failed allocation, so the caller has to tell the two
// apart.
ValueList* ListCopy(const ValueList* list, uint16_t segment) {
    if (!list) return nullptr;
    auto* copy = static_cast<ValueList*>(SubAlloc(kZeroFill, ListBytes(list), segment));
    if (copy) std::memcpy(copy, list, ListBytes(list));
    return copy;
}

void ListFree(ValueList* list) {
    if (list) MemFreePtr(list);
}

// Every item of a list parses as a value of the field.
bool ItemsParse(const TableRecord* table, const FieldRecord* field, const ValueList* list) {
    // Scratch space: the parsed values are thrown away and just the parse status counts. A null
    // list passes, since the loop does not start.
    uint8_t value[kValueCapacity];
    for (uint16_t i = 0; list && i < list->count; ++i)
        if (FldParseInputText(table, field, ArrStrideItem(list, i), value) != 0) return false;
    return true;
}

// Byte 0 of a value holds flags, and its data starts at byte 1. A null pointer counts as empty
// too.
bool IsEmpty(const uint8_t* value) { return !value || (value[0] & kValueEmpty); }

// Reduces a comparison result to -1, 0 or 1, so that two results can be compared with each other.
int Sign(int c) { return (c > 0) - (c < 0); }

bool InRange(const TableRecord* table, const FieldRecord* field, const ValueList* range, const uint8_t* value) {
    // A range needs both bounds; with fewer, no value passes.
    if (range->count < 2) return false;
    uint8_t low[kValueCapacity], high[kValueCapacity];
    if (FldParseInputText(table, field, ArrStrideItem(range, 0), low) != 0 ||
        FldParseInputText(table, field, ArrStrideItem(range, 1), high) != 0)
        return false;
    const int a = Sign(FldCompareValues(field->dataType, value, low, 0));
    const int b = Sign(FldCompareValues(field->dataType, value, high, 0));
    // The bounds may be given in either order and are themselves allowed. With bounds 10 and 1,
    // the value 5 gives a = -1 and b = 1, which differ, so it is inside; 12 gives 1 and 1, so it
    // is outside.
    return a == 0 || b == 0 || a != b;
}

bool InList(const TableRecord* table, const FieldRecord* field, const ValueList* list, const uint8_t* value) {
    uint8_t item[kValueCapacity];
    // An item that does not parse for the field is passed over, and the search goes on with the
    // next one.
    for (uint16_t i = 0; i < list->count; ++i)
        if (FldParseInputText(table, field, ArrStrideItem(list, i), item) == 0 &&
            FldCompareValues(field->dataType, value, item, 0) == 0)
            return true;
    return false;
}

// The value converted to the lookup field's type; false when it cannot be.
bool ConvertForField(const FieldRecord* from, const uint8_t* value, const TableRecord* table, const FieldRecord* to,
                     uint8_t* out) {
    // The low 16 bits of dataType are what this comparison treats as the type. For equal types the
    // full kValueCapacity bytes are copied, so the caller's value must be a buffer of that size,
    // however short its data is.
    if ((from->dataType & 0xFFFF) == (to->dataType & 0xFFFF)) {
        std::memcpy(out, value, kValueCapacity);
        return true;
    }
    // The zero fill supplies the terminator that strncpy leaves out when the text takes up its
    // full 255 characters.
    char text[300] = {};
    switch (from->dataType & 0xFFFF) {
        case kTypeText: std::strncpy(text, reinterpret_cast<const char*>(value + 1), 255); break;
        case kTypeNumber: {
            double d;
            // Copied bytewise because the number starts one byte into the value and may not be
            // aligned for a double.
            std::memcpy(&d, value + 1, sizeof d);
            doubletoa(d, 40, text);
            break;
        }
        // Other types have no text form here, so unless both fields share a type the lookup rule
        // fails for them.
        default: return false;
    }
    return FldParseInputText(table, to, text, out) == 0;
}

// A lookup value missing from the lookup table may still pass while the
// record that holds it is being edited: the view's edit snapshot holds that
// record of the lookup table with the value in the lookup field.
bool EditedLookupHolds(TableRecord* lookupTable, const FieldRecord* lookup, const uint8_t* converted) {
    app::RecordsServices* records = app::Neighbour().records;
    // Without an edit snapshot there is no pending record to consult, and the failed index search
    // stands.
    if (!lookupTable || !records->EditSnapshotRow()) return false;
    void* image = nullptr;
    uint8_t entry = 0, state = 0;
    if (!records->EditSnapshotTable(lookupTable, &image, &entry, &state) || !image) return false;
    if (!(entry & kSnapshotTaken)) return false;
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(lookupTable, lookup, &scratch);
    // The held value has no flag byte in front, unlike a parsed value, which is why the
    // comparisons below use converted + 1.
    const void* held = DataBuffGetValuePtr(d, static_cast<RecordBuffer*>(image));
    if (!held) return false;
    int caseSensitive = 0;
    // If the engine cannot report its case setting, the table is treated as not case sensitive.
    if (TableIsOpen(lookupTable) && XGetCaseSensitivity(lookupTable->engineTable, &caseSensitive) != 0)
        caseSensitive = 0;
    // Text in a case-sensitive table must match exactly; otherwise DataBuffCmpValues decides.
    if (caseSensitive && (lookup->dataType & 0xFFFF) == kTypeText)
        return std::strcmp(static_cast<const char*>(held), reinterpret_cast<const char*>(converted + 1)) == 0;
    return DataBuffCmpValues(d, held, converted + 1, 0) == 0;
}

// Holds just for a clean true result: a wrong result type, an evaluation error or a blank result
// counts as a broken rule.
bool FormulaHolds(const uint8_t* formula, const ValidationRow* row) {
    if (FormulaResultType(formula) != kBooleanType) return false;
    ExprResult result{};
    if (exprEval(FormulaCode(formula), &result, row->fieldValue, nullptr, row->userData) != 0) return false;
    if (result.blank || result.type != kBooleanType || !result.value) return false;
    // The boolean is read as two bytes, and anything but zero is true.
    uint16_t b = 0;
    std::memcpy(&b, result.value, sizeof b);
    return b != 0;
}

int WriteList(const ValueList* list) {
    // An empty list is stored as a zero count alone, without item size or kind, and ReadList stops
    // at that point too.
    if (!list || list->count == 0) return DocWriteU16(0);
    if (int s = DocWriteU16(list->count)) return s;
    if (int s = DocWriteU16(list->itemSize)) return s;
    if (int s = DocWriteU8(list->kind)) return s;
    for (uint16_t i = 0; i < list->count; ++i) {
        const char* item = ArrStrideItem(list, i);
        // Items are stored as a length and their text without the slot's padding, so a short item
        // in a wide slot costs little in the file.
        const auto n = static_cast<uint16_t>(strnlen(item, list->itemSize));
        if (int s = DocWriteU16(n)) return s;
        if (n)
            if (int s = DocWriteBytes(item, n)) return s;
    }
    return kDocOk;
}

// Must count exactly the bytes WriteList puts out. For the items "ab" and "c" that is 5 for the
// head, 2 + 2 and 2 + 1, or 12 in total.
uint32_t ListStoredSize(const ValueList* list) {
    if (!list || list->count == 0) return 2;
    uint32_t size = 2 + 2 + 1;
    for (uint16_t i = 0; i < list->count; ++i) size += 2 + static_cast<uint32_t>(strnlen(ArrStrideItem(list, i), list->itemSize));
    return size;
}


// Vets sizes taken from a file before they are used to allocate or index. A count of 1000 with
// 2000-byte items asks for 2,000,000 bytes, over the limit of 1,048,576, and is refused. Both
// readers deal with a zero count before calling this.
bool ListShapeOk(uint16_t count, uint16_t itemSize, uint8_t kind) {
    return itemSize > 0 && kind <= kListRange && uint32_t{count} * itemSize <= kMaxListBytes;
}

int ReadList(uint16_t segment, ValueList** out) {
    *out = nullptr;
    uint16_t count = 0, itemSize = 0;
    uint8_t kind = 0;
    if (int s = DocReadU16(&count)) return s;
    // An empty list reads back as null, with success.
    if (count == 0) return kDocOk;
    if (int s = DocReadU16(&itemSize)) return s;
    if (int s = DocReadU8(&kind)) return s;
    if (!ListShapeOk(count, itemSize, kind)) return kDocReadError;
    ValueList* list = ValueListNew(kind, count, itemSize, segment);
    if (!list) return kDocNoMemory;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t n = 0;
        int s = DocReadU16(&n);
        if (s == kDocOk && n >= itemSize) s = kDocReadError;  // an item longer than its slot
        // The length is less than the slot and ValueListNew zero-fills the block, so at least one
        // zero byte remains to end the text.
        if (s == kDocOk) s = DocReadAll(ArrStrideItem(list, i), n);
        if (s != kDocOk) {
            ListFree(list);
            return s;
        }
    }
    *out = list;
    return kDocOk;
}

// Old form: one counted block {u8 kind, u16 count, u16 item size, items}.
int ReadOldList(uint16_t segment, ValueList** out) {
    *out = nullptr;
    uint16_t length = 0;
    if (int s = DocReadU16(&length)) return s;
    std::vector<uint8_t> block(length);
    // The whole block is read before it is examined, which leaves the file position behind it even
    // when it holds more than the list needs.
    if (int s = DocReadAll(block.data(), length)) return s;
    // The five bytes are the kind, the count and the item size.
    if (length < 5) return kDocReadError;
    const uint8_t kind = block[0];
    // The low byte comes first: the bytes 02 01 give 0x0102, or 258.
    const auto count = static_cast<uint16_t>(block[1] | (block[2] << 8));
    const auto itemSize = static_cast<uint16_t>(block[3] | (block[4] << 8));
    if (count == 0) return kDocOk;
    // The items must lie within the block: 3 items of 10 bytes need a length of at least 35. Bytes
    // beyond that are ignored.
    if (!ListShapeOk(count, itemSize, kind) || 5u + uint32_t{count} * itemSize > length) return kDocReadError;
    ValueList* list = ValueListNew(kind, count, itemSize, segment);
    if (!list) return kDocNoMemory;
    for (uint16_t i = 0; i < count; ++i) {
        char* item = ArrStrideItem(list, i);
        std::memcpy(item, block.data() + 5 + uint32_t{i} * itemSize, itemSize);
        // Old items are copied as whole slots that may lack a terminator, so the last byte is
        // forced to zero; text that fills its slot loses its final character.
        item[itemSize - 1] = '\0';
    }
    *out = list;
    return kDocOk;
}

}  // namespace

// Makes a list of empty strings for the caller to fill in; each item has room for itemSize - 1
// characters and its terminator.
ValueList* ValueListNew(uint8_t kind, uint16_t count, uint16_t itemSize, uint16_t segment) {
    const uint32_t size = kListHead + uint32_t{count} * itemSize;
    auto* list = static_cast<ValueList*>(SubAlloc(kZeroFill, size, segment));
    if (!list) return nullptr;
    list->count = count;
    list->itemSize = itemSize;
    list->kind = kind;
    return list;
}

// The longest text sets the width of every slot: "red" and "green" give 6 bytes each, five
// characters and the terminator. No entry of texts may be null.
ValueList* ValueListFromTexts(uint8_t kind, const char* const* texts, uint16_t count, uint16_t segment) {
    size_t longest = 0;
    for (uint16_t i = 0; i < count; ++i) longest = std::max(longest, std::strlen(texts[i]));
    // The width, including the terminator, has to fit in 16 bits, so 65534 characters is the
    // longest text accepted.
    if (longest >= 0xFFFF) return nullptr;
    ValueList* list = ValueListNew(kind, count, static_cast<uint16_t>(longest + 1), segment);
    for (uint16_t i = 0; list && i < count; ++i) std::strcpy(ArrStrideItem(list, i), texts[i]);
    return list;
}

// Gives null for an index past the end as well as for a null list. The pointer leads into the
// list's own block and is valid as long as the list is.
char* ArrStrideItem(ValueList* list, uint16_t n) {
    if (!list || n >= list->count) return nullptr;
    return reinterpret_cast<char*>(list) + kListHead + uint32_t{n} * list->itemSize;
}

// Casting const away selects the other overload, so this does not call itself; that overload just
// computes an address.
const char* ArrStrideItem(const ValueList* list, uint16_t n) { return ArrStrideItem(const_cast<ValueList*>(list), n); }

// The zero fill matters: null pointers and zero flags mean no rules, and they let ValidationFree
// run on a partly filled record.
ValidationRecord* ValidationNew(uint16_t segment) {
    return static_cast<ValidationRecord*>(SubAlloc(kZeroFill, sizeof(ValidationRecord), segment));
}

// Frees the lists and the formula with the record, so none of them may be shared between records.
void ValidationFree(ValidationRecord* record) {
    if (!record) return;
    ListFree(record->range);
    ListFree(record->members);
    FormulaBlockFree(record->formula);
    MemFreePtr(record);
}

// The record takes ownership of the list, and null removes the rule. Setting the list it already
// holds must not free it, hence the test.
void ValidationSetRange(ValidationRecord* record, ValueList* range) {
    if (record->range != range) ListFree(record->range);
    record->range = range;
}

// Ownership passes as in ValidationSetRange.
void ValidationSetList(ValidationRecord* record, ValueList* members) {
    if (record->members != members) ListFree(record->members);
    record->members = members;
}

// The formula block also passes to the record, and the old one is freed unless it is the same
// block.
void FormulaSet(ValidationRecord* record, uint8_t* formula) {
    if (record->formula != formula) FormulaBlockFree(record->formula);
    record->formula = formula;
}

ValidationRecord* ValidationCopy(const ValidationRecord* record) {
    return record ? ValidationCopyTo(record, SubSeg(record)) : nullptr;
}

ValidationRecord* ValidationCopyTo(const ValidationRecord* record, uint16_t segment) {
    if (!record) return nullptr;
    ValidationRecord* copy = ValidationNew(segment);
    if (!copy) return nullptr;
    *copy = *record;
    // The struct assignment left the copy pointing at the original's blocks. All three pointers
    // are replaced before any failure is handled, otherwise ValidationFree(copy) would free memory
    // the original still owns.
    copy->range = ListCopy(record->range, segment);
    copy->members = ListCopy(record->members, segment);
    copy->formula = FormulaBlockCopy(record->formula, segment);
    // A null in the copy is a failure just where the original had something to copy.
    if ((record->range && !copy->range) || (record->members && !copy->members) ||
        (record->formula && !copy->formula)) {
        ValidationFree(copy);
        return nullptr;
    }
    return copy;
}

ValidationRecord* ValidationGet(const FieldRecord* field) {
    return field ? static_cast<ValidationRecord*>(field->validation) : nullptr;
}

// Checks the rules against the field and then hands the record over. A nonzero return leaves the
// field untouched and the record with the caller. On zero, with record and field both given, the
// record belongs to the field or has been freed, so the caller must not free it.
int ValidationCheckBounds(TableRecord* table, ValidationRecord* record, FieldRecord* field) {
    if (!record || !field) return 0;
    if (!ItemsParse(table, field, record->range)) return kValidBadBound;
    if (!ItemsParse(table, field, record->members)) return kValidBadItem;
    if (record->formula && FormulaResultType(record->formula) != kBooleanType) return kValidFormulaNotBoolean;
    // Uniqueness is refused for fields of the calculated and variable tables.
    if (record->unique && table && (table->tableId == kTableCalculated || table->tableId == kTableVariable))
        return kValidUniqueNotStored;
    auto* old = static_cast<ValidationRecord*>(field->validation);
    const bool anyRule = record->notEmpty || record->unique || record->range || record->members ||
                         record->lookupField || record->formula;
    if (!anyRule) {
        // The field's pointer is cleared before the record it refers to is freed.
        if (old == record) field->validation = nullptr;
        ValidationFree(record);
        field->optionFlags &= static_cast<uint16_t>(~kFieldHasValidation);
        return 0;
    }
    // The same record may be checked again after being edited in place; freeing it then would
    // leave the field with a dangling pointer.
    if (old != record) ValidationFree(old);
    field->validation = record;
    field->optionFlags |= kFieldHasValidation;
    return 0;
}

namespace {

// Supplies the checked value for the field the key expression names.
struct KeySource {
    // Borrowed from the caller, with the flag byte in front, so it must outlive the evaluation.
    const uint8_t* value;
    uint32_t type;
};

// Callback for exprEvalS: whichever field it is asked for, it delivers the one value held in
// userData.
int KeyFieldValue(uint32_t, void* destination, uint32_t* blank, void* userData) {
    const auto* source = static_cast<const KeySource*>(userData);
    *blank = IsEmpty(source->value) ? 1 : 0;
    if (*blank) return 0;
    // The destination is the address of a buffer pointer, so it is dereferenced once to reach the
    // buffer.
    void* out = *static_cast<void**>(destination);
    std::memcpy(out, source->value + 1, FldValueSize(source->type, source->value));
    return 0;
}

}  // namespace

namespace {

// How many records of the field's index hold a value's key.
enum class KeyCount { kNone, kOwnRecord, kOthers, kUnknown };

// Asks the engine again for the field's index (it gives back the index it
// still has, or builds it anew when it dropped a stale one).
bool RenewIndex(TableRecord* table, FieldRecord* field, ExpressionList* keyList) {
    int32_t number = 0;
    const int s = XIndex(table->engineTable, reinterpret_cast<SlotWord>(keyList), reinterpret_cast<SlotWord>(&number),
                         static_cast<SlotWord>(kFieldIndexOnDemand), 0);
    // Success without a positive index number is treated as a failure too.
    if (s != 0 || number <= 0) return false;
    // The new number goes into the field, where the repeated search and later ones pick it up.
    field->indexHandle = static_cast<uint32_t>(number);
    return true;
}

// Builds the index key for the value and counts the records that carry it. The result keeps a
// failed search (kUnknown) apart from an empty one (kNone), because the two callers treat failure
// in opposite ways: the unique rule as a duplicate, the lookup rule as not found.
KeyCount CountKeyHolders(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value, const ValidationRow* row) {
    FieldRecord* field = FldGetById(doc, fieldId);
    TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    // An empty value is not searched for, so a unique rule alone lets several records stay blank.
    if (!field || !field->indexHandle || !TableIsOpen(table) || IsEmpty(value)) return KeyCount::kNone;
    uint32_t idSize = 0;
    if (XRecIdSize(table->engineTable, &idSize) != 0 || idSize == 0) return KeyCount::kUnknown;
    // The index key of the value: the field's key expression evaluated with
    // the value in place of the field.
    ExpressionList* keyList = FormulaMakeExpression(doc, fieldId, kFormulaForEngine);
    if (!keyList) return KeyCount::kUnknown;
    KeySource source{value, field->dataType & 0xFFFF};
    uint8_t* key = nullptr;
    int32_t count = 2;
    // Each record found is delivered as its id followed by its key.
    std::vector<uint8_t> ids(2 * (idSize + exprSizeS(keyList) + 16));
    int s = exprEvalS(keyList, &KeyFieldValue, &source, &key);
    const auto search = [&] {
        // The count goes in as 2, matching the room in ids, and comes back as the number found. It
        // is reset here because a failed first search may have changed it.
        count = 2;
        return XSearchIdx(table->engineTable, static_cast<SlotWord>(field->indexHandle), reinterpret_cast<SlotWord>(key),
                          kSearchCountKeys, reinterpret_cast<SlotWord>(&count), reinterpret_cast<SlotWord>(ids.data()));
    };
    if (s == 0) {
        s = search();
        // The driver drops an on-demand index it finds stale: asked for
        // again, the index answers for the table as it is now.
        if (s != 0 && RenewIndex(table, field, keyList)) s = search();
    }
    // Deleted after the last search, since RenewIndex also needs the key expression.
    exprDelS(keyList);
    if (s != 0) return KeyCount::kUnknown;
    if (count <= 0) return KeyCount::kNone;
    // At most one of two holders can be the record being checked, so another one exists.
    if (count > 1) return KeyCount::kOthers;
    // Without a record id a single holder cannot be recognised as the row itself. The lookup rule
    // relies on this: it passes no row, so one match is enough to report kOthers.
    if (!row || !row->recordId) return KeyCount::kOthers;
    const uint32_t n = std::min(idSize, row->recordIdSize);
    return std::memcmp(ids.data(), row->recordId, n) == 0 ? KeyCount::kOwnRecord : KeyCount::kOthers;
}

}  // namespace

bool FldValueIsDuplicate(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value, const ValidationRow* row) {
    // A search that cannot be made counts as a duplicate: a unique rule
    // never lets a value in unchecked.
    const KeyCount found = CountKeyHolders(doc, fieldId, value, row);
    // A key held by the record itself is no duplicate, so saving a record with its value unchanged
    // passes.
    return found == KeyCount::kOthers || found == KeyCount::kUnknown;
}

// Returns 0 or the message code of the first broken rule, so the order of the tests decides which
// message is reported when several are broken. The value needs kValueCapacity readable bytes, as
// ConvertForField may copy that many.
int ValidationCheck(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value, const ValidationRow* row) {
    FieldRecord* field = FldGetById(doc, fieldId);
    const ValidationRecord* r = ValidationGet(field);
    if (!r) return 0;
    const TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    const bool empty = IsEmpty(value);
    if (r->notEmpty && empty) return kValidEmpty;
    if (r->unique && FldValueIsDuplicate(doc, fieldId, value, row)) return kValidUnique;
    // Range and list rules skip empty values; rejecting those is left to notEmpty.
    if (r->range && !empty && !InRange(table, field, r->range, value)) return kValidRange;
    if (r->members && !empty && !InList(table, field, r->members, value)) return kValidMembers;
    if (r->lookupField) {
        FieldRecord* lookup = FldGetById(doc, r->lookupField);
        // This comes before the test for an empty value, so a lookup field that is gone or has no
        // index fails even a blank.
        if (!lookup || !lookup->indexHandle) return kValidLookup;
        if (!empty) {
            TableRecord* lookupTable = DocGetTable(doc, FieldIdTable(r->lookupField));
            uint8_t converted[kValueCapacity];
            const bool convertible = ConvertForField(field, value, lookupTable, lookup, converted);
            // Present means held by a record of the lookup table; a search
            // that cannot be made finds nothing.
            if (!convertible || CountKeyHolders(doc, r->lookupField, converted, nullptr) != KeyCount::kOthers) {
                // The snapshot is consulted just when a row is being checked and the lookup refers
                // to another field; a field that looks itself up would otherwise find the value
                // being checked.
                const bool edited = convertible && row && r->lookupField != fieldId &&
                                    EditedLookupHolds(lookupTable, lookup, converted);
                if (!edited) return kValidLookup;
            }
        }
    }
    // The formula needs the row's callback to read field values, and without one it is skipped.
    // Unlike the range and list rules, it also runs for an empty value.
    if (r->formula && row && row->fieldValue && !FormulaHolds(r->formula, row)) return kValidFormula;
    return 0;
}

// Returns 1 when the record passes and 0 at the first failure, the reverse of ValidationCheck. A
// table that is not found has nothing to check and passes.
int TblValidateRecord(DocumentRecord* doc, RecordBuffer* image, uint16_t tableId, const ValidationRow* row,
                      ValidationError* error) {
    TableRecord* table = DocGetTable(doc, tableId);
    for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
        FieldRecord* field = &table->fields[i];
        if (!field->validation) continue;
        FieldDescriptor scratch;
        const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
        uint8_t value[kValueCapacity] = {};
        const auto* stored = static_cast<const uint8_t*>(DataBuffGetValuePtr(d, image));
        // The record buffer holds bare data, so the flag byte is rebuilt here: set for a missing
        // value, otherwise left zero with the data copied in behind it.
        if (!stored) value[0] = kValueEmpty;
        else std::memcpy(value + 1, stored, std::min<uint32_t>(DataBuffValueSz(d, stored), kValueCapacity - 1));
        // Field numbers start at 1 in an id, while the array starts at 0.
        const uint32_t id = MakeFieldId(tableId, static_cast<uint16_t>(i + 1));
        if (const int message = ValidationCheck(doc, id, value, row)) {
            if (error) *error = ValidationError{message, doc, id};
            return 0;
        }
    }
    return 1;
}

// Adds the two bounds to a range error so that its message can show them; other reports are left
// as they are.
void ValidationAddReportArgs(app::ErrorReportRecord* report) {
    if (!report || report->messageId != kValidRange) return;
    const ValidationRecord* rule = ValidationGet(FldGetById(report->document, report->fieldId));
    if (!rule || !rule->range || rule->range->count < 2) return;
    report->msgArg4 = ArrStrideItem(rule->range, 0);
    report->msgArg5 = ArrStrideItem(rule->range, 1);
}

uint32_t ValidationStoredSize(const ValidationRecord* record) {
    if (!record) return 0;
    // Must agree with ValidationWrite: two flag bytes, both lists, the four-byte lookup id and the
    // formula. With no lists the part before the formula is 2 + 2 + 2 + 4 = 10 bytes.
    return 2 + ListStoredSize(record->range) + ListStoredSize(record->members) + 4 +
           DocCountedBlockSize(record->formula);
}

// The order of the writes is the file format and must match the newer branch of ValidationRead.
// The record must not be null here, though ValidationStoredSize accepts that.
int ValidationWrite(const ValidationRecord* record) {
    if (int s = DocWriteU8(record->notEmpty)) return s;
    if (int s = DocWriteU8(record->unique)) return s;
    if (int s = WriteList(record->range)) return s;
    if (int s = WriteList(record->members)) return s;
    if (int s = DocWriteU32(record->lookupField)) return s;
    return DocWriteCountedBlock(record->formula);
}

int ValidationRead(uint32_t version, uint16_t segment, ValidationRecord** record) {
    *record = nullptr;
    ValidationRecord* r = ValidationNew(segment);
    if (!r) return kDocNoMemory;
    int s = kDocOk;
    if (version > docfile::kVersionCountedBlocks) {
        s = DocReadU8(&r->notEmpty);
        // After the first error the remaining reads are skipped, and the status reaches the common
        // cleanup below.
        if (!s) s = DocReadU8(&r->unique);
        if (!s) s = ReadList(segment, &r->range);
        if (!s) s = ReadList(segment, &r->members);
        if (!s) s = DocReadU32(&r->lookupField);
        if (!s) s = FormulaBlockRead(segment, &r->formula);
    } else {
        // {u8 not empty, u8 unique, u32 range?, u32 list?, u32 lookup, u32 formula?}
        uint16_t length = 0;
        s = DocReadU16(&length);
        uint8_t head[18] = {};
        // The head takes 18 bytes, two flags and four 32-bit words. A longer block is accepted and
        // its extra bytes are ignored.
        if (!s && length < sizeof head) s = kDocReadError;
        std::vector<uint8_t> block(length);
        if (!s) s = DocReadAll(block.data(), length);
        if (!s) {
            std::memcpy(head, block.data(), sizeof head);
            r->notEmpty = head[0];
            r->unique = head[1];
            uint32_t hasRange, hasList, hasFormula;
            // The words for range, list and formula just tell whether such a block follows; the
            // lookup word is the field id itself. They start at offset 2, so they are copied out
            // bytewise.
            std::memcpy(&hasRange, head + 2, 4);
            std::memcpy(&hasList, head + 6, 4);
            std::memcpy(&r->lookupField, head + 10, 4);
            std::memcpy(&hasFormula, head + 14, 4);
            // The blocks follow the head in this order, and those marked absent take no space in
            // the file.
            if (hasRange) s = ReadOldList(segment, &r->range);
            if (!s && hasList) s = ReadOldList(segment, &r->members);
            if (!s && hasFormula) s = FormulaBlockRead(segment, &r->formula);
        }
    }
    if (s != kDocOk) {
        // Also frees whatever was read before the error; parts not reached are still null from
        // ValidationNew.
        ValidationFree(r);
        return s;
    }
    *record = r;
    return kDocOk;
}

}  // namespace schema
