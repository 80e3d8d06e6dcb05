// Auto-enter definitions: records, checks, values and serial numbers.
#include "auto_enter.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "doc_file.h"
#include "field_values.h"
#include "formula_block.h"
#include "neighbours.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Byte count of everything ahead of text, including any padding. Allocation and copying add the
// text length plus one for its zero to it.
constexpr size_t kFixedSize = offsetof(AutoEnterRecord, text);
constexpr uint16_t kSerialPayload = 12;
// Written to the file as a fixed length word. It is neither the formula block's size nor the size
// of the pointer held in memory.
constexpr uint16_t kFormulaPayload = 4;
constexpr uint32_t kMaxText = 255;

bool KnownKind(uint8_t kind) { return kind >= kAutoLastValue && kind <= kAutoModificationFormula; }
bool FormulaKind(uint8_t kind) { return kind == kAutoCreationFormula || kind == kAutoModificationFormula; }

// The extra byte holds the terminating zero of text, so textBytes is the plain string length.
// AutoEnterNew leaves sequenceId unset and, for a null source, the other words too, so it depends
// on kZeroFill here.
AutoEnterRecord* Allocate(uint8_t kind, size_t textBytes, uint16_t segment) {
    auto* r = static_cast<AutoEnterRecord*>(SubAlloc(kZeroFill, static_cast<uint32_t>(kFixedSize + textBytes + 1), segment));
    if (r) r->kind = kind;
    return r;
}

// The type is compared by the low 16 bits of dataType alone; the upper bits are dropped before any
// comparison.
uint32_t FieldType(const FieldRecord* field) { return field->dataType & 0xFFFF; }

// Whether the field's entry options allow a value in a record of this state.
bool EntryAllowed(const FieldRecord* field, int recordState) {
    // With neither bit set the field has no restriction. With kEntryInOldRecords alone, a record
    // in state 3 or -1 is refused and a record in another state is allowed.
    const uint16_t options = field->entryOptions & (kEntryInOldRecords | kEntryInNewRecords);
    if (options == 0) return true;
    const bool isNew = recordState == kRecordNew || recordState == kRecordUnknown;
    return (options & (isNew ? kEntryInNewRecords : kEntryInOldRecords)) != 0;
}

// Stores an unflagged value (null = empty) into the target image.
int Store(const FieldDescriptor* d, RecordBuffer* target, uint32_t capacity, const void* value) {
    // DataBuffSetValue returns the size the image needs with the new value, so a result above
    // capacity means the value did not fit.
    const uint32_t needed = DataBuffSetValue(d, target, capacity, value);
    return needed > capacity ? kAutoNotApplied : 0;
}

int StoreText(const FieldDescriptor* d, const FieldRecord* field, RecordBuffer* target, uint32_t capacity,
              const char* text) {
    char cut[kMaxText + 1] = {};
    // One byte of the storage size is kept for the zero: size 11 gives 10 characters. Longer text
    // is cut without a status, and the zeroed buffer supplies the terminator that strncpy may
    // leave out.
    const size_t limit = field->storageSize ? field->storageSize - 1u : kMaxText;
    std::strncpy(cut, text, std::min<size_t>(limit, kMaxText));
    // Text that is empty after cutting is stored as an empty value, not as a zero-length string.
    return Store(d, target, capacity, cut[0] ? cut : nullptr);
}

// Serial number text written with "%ld" into a text field, or its number
// through the engine's number check: 0 or -9910/-9913 (fit).
int SerialValue(const TableRecord* table, const FieldRecord* field, int32_t value, uint8_t* out, bool* isText) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    *isText = FieldType(field) == kTypeText;
    if (*isText) {
        // The zero must fit as well: storage size 4 takes "999" but refuses "1000". A serial
        // number is refused rather than cut, since a shortened number would be a different one.
        if (std::strlen(text) >= field->storageSize) return kAutoSerialTooLong;
        std::memcpy(out, text, std::strlen(text) + 1);
        return 0;
    }
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
    double number = 0;
    int status = 0;
    // A width of 0 or 0xFFFFFFFF counts as no width, and the number is then checked without a
    // descriptor to limit it.
    const bool hasWidth = field->width != 0 && field->width != 0xFFFFFFFFu;
    if (!XValidNum(hasWidth ? d : nullptr, text, &number, &status) || status) return kAutoSerialTooLong;
    // out now holds a raw double, where the branch above left a string. Callers pass it on to
    // Store unchanged either way, so their buffer must suit both; 16 bytes hold a double or the
    // longest 32-bit number, "-2147483648" with its zero.
    std::memcpy(out, &number, sizeof number);
    return 0;
}

uint32_t TodayDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become year 2025 and month 1.
    return toDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

uint32_t NowTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return toTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

// Time as text: three parts, else two, else one, the first that fits in
// storage size - 1 characters; else one part in at most 31.
void TimeText(uint32_t time, const FieldRecord* field, char* out) {
    // timetoa counts the parts after the hours: 2 = h:m:s, 1 = h:m, 0 = h.
    const int room = field->storageSize > 1 ? field->storageSize - 1 : 0;
    // With storage size 6 room is 5, so an 8-character text with seconds is passed over and a
    // 5-character one without them is taken. Dropping whole parts avoids a time cut in the middle
    // of a part.
    for (int after = 2; after >= 0; --after) {
        char text[64] = {};
        int error = 0;
        timetoa(time, sizeof text, after, text, &error);
        if (!error && static_cast<int>(std::strlen(text)) <= room) {
            std::strcpy(out, text);
            return;
        }
    }
    // Reached when no form fits, for example with storage size 0. The text may be longer than the
    // field allows; StoreText, which receives it next, does the cutting.
    int error = 0;
    timetoa(time, 32, 0, out, &error);
}

// A text field gets the formatted date or time; other fields get the 32-bit value itself.
// AutoEnterBuild has limited those others to the matching date or time type.
int ApplyDateOrTime(const FieldDescriptor* d, const FieldRecord* field, RecordBuffer* target, uint32_t capacity,
                    bool isDate) {
    const uint32_t value = isDate ? TodayDay() : NowTime();
    if (FieldType(field) == kTypeText) {
        char text[64] = {};
        int error = 0;
        if (isDate) datetoa(value, 32, text, &error, 0);
        else TimeText(value, field, text);
        return StoreText(d, field, target, capacity, error ? "" : text);
    }
    return Store(d, target, capacity, &value);
}

// Field values for a formula evaluated for the target record: fields of the
// record's table from the image, variables from the variable table.
struct FormulaSource {
    DocumentRecord* doc;
    uint16_t table;
    // The image being filled, so a formula sees values already stored in the record, including
    // those from fields applied earlier.
    RecordBuffer* image;
};

// Callback handed to exprEval. It returns 0 even when there is nothing to read and reports that
// through *blank, which is set to 1 first and cleared once a value has been copied.
int FormulaFieldValue(uint32_t fieldId, void* destination, uint32_t* blank, void* userData) {
    const auto* source = static_cast<const FormulaSource*>(userData);
    *blank = 1;
    const uint16_t tableId = FieldIdTable(fieldId);
    TableRecord* table = DocGetTable(source->doc, tableId);
    const FieldRecord* field = FldGetById(source->doc, fieldId);
    // Fields of a third table have no image here and read as blank, as the formula is computed for
    // one record without looking up others.
    RecordBuffer* image = tableId == source->table ? source->image
                          : tableId == kTableVariable && table ? table->currentRecord
                                                               : nullptr;
    if (!field || !image) return 0;
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
    const void* value = DataBuffGetValuePtr(d, image);
    if (!value) return 0;
    // destination is the address of a pointer to the buffer, hence the extra dereference; the
    // bytes go to the buffer it points to.
    std::memcpy(*static_cast<void**>(destination), value, DataBuffValueSz(d, value));
    *blank = 0;
    return 0;
}

// The formula's result converted for the field and stored.
int StoreResult(const TableRecord* table, const FieldRecord* field, const FieldDescriptor* d, RecordBuffer* target,
                uint32_t capacity, const ExprResult& result) {
    const uint32_t type = FieldType(field);
    // A blank result is a valid outcome: it empties the field and is not reported as a failure.
    if (result.blank || !result.value) return Store(d, target, capacity, nullptr);
    if (type == kTypeText) {
        char text[kMaxText + 1] = {};
        if (result.type == kTypeText || result.type == kTypeMemo) {
            // The copy goes by the result's length and does not look for a zero. At most 255 bytes
            // are taken, so the last byte of the zeroed buffer still ends the string.
            std::memcpy(text, result.value, std::min<uint32_t>(result.length, kMaxText));
        } else {
            ConversionTarget to{kTypeText, kMaxText, 0xFFFFFFFFu};
            int error = 0;
            ConvertVal(result.type, 0, result.value, &to, &error, text);
            if (error) return Store(d, target, capacity, nullptr);
        }
        return StoreText(d, field, target, capacity, text);
    }
    // Applies to number fields with both a width and fixed decimals; negative decimals mean no
    // fixed count. Other number results fall through to the plain same-type store below.
    if (type == kTypeNumber && field->width != 0 && field->width != 0xFFFFFFFFu && field->decimals >= 0 &&
        result.type == kTypeNumber) {
        // Through the number's text so that it gets the field's rounding.
        double number = 0;
        std::memcpy(&number, result.value, sizeof number);
        char text[kMaxText + 1] = {};
        // With decimals 2, 3.14159 becomes "3.14" and is then parsed back to the double that is
        // stored.
        std::snprintf(text, sizeof text, "%.*f", field->decimals, number);
        double rounded = 0;
        int status = 0;
        FieldDescriptor scratch;
        // A number too wide for the field empties it and returns -9910, so the caller hears of it.
        // A failed type conversion further down empties the field too, but returns just the status
        // of that store.
        if (!XValidNum(FldDescriptor(table, field, &scratch), text, &rounded, &status) || status) {
            Store(d, target, capacity, nullptr);
            return kAutoNotApplied;
        }
        return Store(d, target, capacity, &rounded);
    }
    if (result.type == type) return Store(d, target, capacity, result.value);
    uint8_t converted[kMaxText + 1] = {};
    ConversionTarget to{type, field->storageSize, field->decimals < 0 ? 0xFFFFFFFFu : uint32_t(field->decimals)};
    int error = 0;
    ConvertVal(result.type, 0, result.value, &to, &error, converted);
    return Store(d, target, capacity, error ? nullptr : converted);
}

int ApplyFormula(DocumentRecord* doc, uint16_t tableId, const TableRecord* table, const FieldRecord* field,
                 const FieldDescriptor* d, RecordBuffer* target, uint32_t capacity, uint8_t* formula) {
    if (!formula) return 0;
    FormulaSource source{doc, tableId, target};
    ExprResult result{};
    // Evaluated for this record alone while it is applied.
    const uint8_t flags = formula[kFormulaFlagsWordAt];
    formula[kFormulaFlagsWordAt] = static_cast<uint8_t>(flags & ~kFormulaNotPerRecord);
    const int s = exprEval(FormulaCode(formula), &result, &FormulaFieldValue, nullptr, &source);
    formula[kFormulaFlagsWordAt] = flags;
    if (s != 0) return Store(d, target, capacity, nullptr);
    return StoreResult(table, field, d, target, capacity, result);
}

}  // namespace

// Builds a detached record; AutoEnterBuild later checks it and hands it to a field. A kind outside
// 1 to 9 still yields a record without payload here, and it is AutoEnterBuild that refuses it.
AutoEnterRecord* AutoEnterNew(uint8_t kind, const void* source, uint16_t segment) {
    if (kind == 0) return nullptr;
    if (kind == kAutoData) {
        const char* text = source ? static_cast<const char*>(source) : "";
        const size_t n = std::strlen(text);
        // payloadLength counts the zero too and is 16 bits wide: 0xFFFE characters give 0xFFFF,
        // and one more would wrap to 0.
        if (n > 0xFFFE) return nullptr;
        AutoEnterRecord* r = Allocate(kind, n, segment);
        if (!r) return nullptr;
        std::memcpy(r->text, text, n + 1);
        r->payloadLength = static_cast<uint16_t>(n + 1);
        return r;
    }
    AutoEnterRecord* r = Allocate(kind, 0, segment);
    if (!r) return nullptr;
    if (kind == kAutoSerial) {
        r->payloadLength = kSerialPayload;
        if (source) {
            const auto* words = static_cast<const uint32_t*>(source);
            r->nextValue = words[0];
            r->increment = words[1];
        }
    } else if (FormulaKind(kind)) {
        r->payloadLength = kFormulaPayload;
        if (source) {
            // The record gets its own copy in its segment, so the caller keeps ownership of
            // source.
            r->formula = FormulaBlockCopy(static_cast<const uint8_t*>(source), segment);
            if (!r->formula) {
                MemFreePtr(r);
                return nullptr;
            }
        }
    }
    return r;
}

// The formula block is a separate allocation reached through the record, so it has to go before
// the record does.
void AutoEnterFree(AutoEnterRecord* record) {
    if (!record) return;
    if (FormulaKind(record->kind)) FormulaBlockFree(record->formula);
    MemFreePtr(record);
}

AutoEnterRecord* AutoEnterCopy(const AutoEnterRecord* record) {
    return record ? AutoEnterCopyTo(record, SubSeg(record)) : nullptr;
}

AutoEnterRecord* AutoEnterCopyTo(const AutoEnterRecord* record, uint16_t segment) {
    if (!record) return nullptr;
    const size_t textBytes = record->kind == kAutoData ? std::strlen(record->text) : 0;
    AutoEnterRecord* copy = Allocate(record->kind, textBytes, segment);
    if (!copy) return nullptr;
    // This copies the formula pointer as well, which still belongs to the original. It must be
    // replaced below before the copy can go to AutoEnterFree, or both records would free one
    // block; on failure just the copy's own memory is released.
    std::memcpy(copy, record, kFixedSize + textBytes + 1);
    if (FormulaKind(record->kind) && record->formula) {
        copy->formula = FormulaBlockCopy(record->formula, segment);
        if (!copy->formula) {
            MemFreePtr(copy);
            return nullptr;
        }
    }
    return copy;
}

int AutoEnterForEdit(const AutoEnterRecord* record, uint8_t* kind, int* status, void** copy) {
    *copy = nullptr;
    if (!record) {
        *kind = 0;
        *status = -1;
        return 1;
    }
    *kind = record->kind;
    *status = 0;
    // The dialog gets a duplicate, so editing or cancelling does not touch the definition. A
    // formula kind without a block falls to the last branch and returns 1 with a null copy, which
    // is not an allocation failure.
    if (record->kind == kAutoData) *copy = DocHeapStrDup(record->text, SubSeg(record));
    else if (FormulaKind(record->kind) && record->formula) *copy = FormulaBlockCopy(record->formula, SubSeg(record));
    else return 1;
    return *copy ? 1 : 0;
}

AutoEnterRecord* AutoEnterGet(const FieldRecord* field) {
    return field ? static_cast<AutoEnterRecord*>(field->autoEnter) : nullptr;
}

// The pointer leads into the record and is valid as long as the record is. Writing through it
// changes the definition alone; the engine gets the number when TblSyncFieldSequence runs with
// kFieldWriteSequence set.
uint32_t* AutoEnterSerialNext(AutoEnterRecord* record) {
    return record && record->kind == kAutoSerial ? &record->nextValue : nullptr;
}

// On success the field owns record and the former definition is freed. On a failure status nothing
// is attached and the caller still owns record, though the storage size may already have been
// updated.
int AutoEnterBuild(TableRecord* table, AutoEnterRecord* record, FieldRecord* field) {
    if (!field) return kAutoUnknownKind;
    FieldDescriptor scratch;
    // Done before the checks because the text check in SerialValue depends on it. For a closed
    // table the size already in the field stays in use.
    if (TableIsOpen(table)) field->storageSize = static_cast<uint16_t>(XFieldSize(FldDescriptor(table, field, &scratch)));
    if (!record) return 0;
    const uint32_t type = FieldType(field);
    int status = 0;
    switch (record->kind) {
        case kAutoLastValue: break;
        case kAutoSerial: {
            if (type != kTypeNumber && type != kTypeText) return kAutoSerialWrongType;
            uint8_t value[16];
            bool isText = false;
            // A trial run whose value is thrown away: it shows whether the current next value
            // fits. Next value 1000 in a text field of storage size 4 gives -9913.
            status = SerialValue(table, field, static_cast<int32_t>(record->nextValue), value, &isText);
            break;
        }
        case kAutoCreationDate:
        case kAutoModificationDate:
            if (type != kTypeDate && type != kTypeText) return kAutoDateWrongType;
            break;
        case kAutoCreationTime:
        case kAutoModificationTime:
            if (type != kTypeTime && type != kTypeText) return kAutoTimeWrongType;
            break;
        case kAutoData: {
            uint8_t value[kValueCapacity];
            // The text is parsed for its status alone. The record keeps the text itself, and
            // AutoEnterApply parses it again each time it is applied.
            switch (FldParseInputText(table, field, record->text, value)) {
                case 0: break;
                case kParseBadValue: return kAutoDataBadSize;
                case kParseNotNumber: return kAutoDataNotNumber;
                case kParseNotDate: return kAutoDataNotDate;
                case kParseNotTime: return kAutoDataNotTime;
                default: return FldParseInputText(table, field, record->text, value);
            }
            break;
        }
        case kAutoCreationFormula:
        case kAutoModificationFormula:
            // A text field accepts a result of any type, as StoreResult turns it into text. Other
            // fields need the formula's type to match exactly.
            if (type != kTypeText && FormulaResultType(record->formula) != type) return kAutoFormulaWrongType;
            break;
        default:
            return kAutoUnknownKind;
    }
    if (status != 0) return status;
    auto* old = static_cast<AutoEnterRecord*>(field->autoEnter);
    // TblSyncFieldSequence may pass in the record that is already attached. Without this test it
    // would be freed and then attached again.
    if (old != record) AutoEnterFree(old);
    field->autoEnter = record;
    field->optionFlags |= kFieldHasAutoEnter;
    return 0;
}

// Returns 0 both when a value was stored and when there was nothing to do, so 0 alone does not
// tell that target changed.
int AutoEnterApply(DocumentRecord* doc, uint32_t fieldId, RecordBuffer* target, uint32_t capacity, int recordState) {
    FieldRecord* field = FldGetById(doc, fieldId);
    const AutoEnterRecord* r = AutoEnterGet(field);
    if (!r || !KnownKind(r->kind) || !EntryAllowed(field, recordState)) return 0;
    TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
    switch (r->kind) {
        case kAutoLastValue: {
            if (!table || !table->lastRecordImage) return 0;
            // If the last record had no value in this field, last is null and the field is
            // emptied.
            const void* last = DataBuffGetValuePtr(d, table->lastRecordImage);
            return Store(d, target, capacity, last) == 0 ? 0 : kAutoNotApplied;
        }
        case kAutoSerial: {
            if (!TableIsOpen(table)) return 0;
            int32_t value = 0;
            // The number comes from the engine's sequence under sequenceId, not from r->nextValue,
            // which is the definition's own copy. The engine writes it through the address passed
            // as a SlotWord.
            if (XGetSequence(table->engineTable, static_cast<SlotWord>(r->sequenceId),
                             reinterpret_cast<SlotWord>(&value)) != 0)
                return 0;  // an engine error leaves the field as it was
            uint8_t out[16] = {};
            bool isText = false;
            if (SerialValue(table, field, value, out, &isText) != 0) return kAutoNotApplied;
            return Store(d, target, capacity, out);
        }
        case kAutoData: {
            uint8_t value[kValueCapacity];
            // The text passed this parse when it was attached, but the field may have changed
            // since. A failure now empties the field instead of leaving its former content.
            if (FldParseInputText(table, field, r->text, value) != 0) {
                Store(d, target, capacity, nullptr);
                return kAutoNotApplied;
            }
            // The parsed form begins with a flag byte and the data follows it. Store expects an
            // unflagged value, hence the step of one.
            return Store(d, target, capacity, value[0] & kValueEmpty ? nullptr : value + 1);
        }
        case kAutoCreationDate:
        case kAutoModificationDate:
            return ApplyDateOrTime(d, field, target, capacity, true);
        case kAutoCreationTime:
        case kAutoModificationTime:
            return ApplyDateOrTime(d, field, target, capacity, false);
        default:
            // Just kinds 6 and 9 get here: KnownKind has turned away foreign kinds and the other
            // seven have their own cases.
            return ApplyFormula(doc, FieldIdTable(fieldId), table, field, d, target, capacity, r->formula);
    }
}

// Called for a change to a record. Creation dates and times, serials, data and last values are
// left alone; a creation formula is computed again as long as the record is new.
bool AutoEnterApplyOnModify(DocumentRecord* doc, uint32_t fieldId, RecordBuffer* target, uint32_t capacity,
                            int recordState, uint8_t* changeBuffer, uint32_t* changePosition) {
    FieldRecord* field = FldGetById(doc, fieldId);
    const AutoEnterRecord* r = AutoEnterGet(field);
    if (!r || !EntryAllowed(field, recordState)) return false;
    const bool isNew = recordState == kRecordNew || recordState == kRecordUnknown;
    const bool applies = r->kind == kAutoModificationDate || r->kind == kAutoModificationTime ||
                         r->kind == kAutoModificationFormula || (r->kind == kAutoCreationFormula && isNew);
    if (!applies) return false;
    TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, field, &scratch);
    std::vector<uint8_t> old;
    // A copy is needed because AutoEnterApply rewrites target, after which a pointer into it no
    // longer leads to the old value.
    if (const auto* p = static_cast<const uint8_t*>(DataBuffGetValuePtr(d, target))) old.assign(p, p + DataBuffValueSz(d, p));
    const bool hadValue = DataBuffGetValuePtr(d, target) != nullptr;
    if (changeBuffer && changePosition) {
        // A slot is one flag byte plus storageSize + 4 bytes, whether or not there was a value.
        // With storage size 8 it takes 13 bytes and moves the position from 20 to 33. The caller
        // must provide that room, as the buffer's size is not known here.
        uint8_t* at = changeBuffer + *changePosition;
        at[0] = hadValue ? 0 : kValueEmpty;
        if (!old.empty()) std::memcpy(at + 1, old.data(), std::min<size_t>(old.size(), field->storageSize + 4u));
        *changePosition += field->storageSize + 5u;
    }
    if (AutoEnterApply(doc, fieldId, target, capacity, recordState) != 0) return false;
    const auto* now = static_cast<const uint8_t*>(DataBuffGetValuePtr(d, target));
    // Going from empty to a value or back counts as a change; two values are then compared by size
    // and bytes. A date applied twice on one day therefore returns false the second time.
    if ((now != nullptr) != hadValue) return true;
    if (!now) return false;
    const uint32_t size = DataBuffValueSz(d, now);
    return size != old.size() || std::memcmp(now, old.data(), size) != 0;
}

// Refreshes the definition from the engine. An engine error leaves both words as they were, and a
// record that is not serial or a closed table gives 0 without any reading.
int AutoEnterNextSerial(TableRecord* table, AutoEnterRecord* record) {
    if (!record || record->kind != kAutoSerial || !TableIsOpen(table)) return 0;
    int32_t next = 0, upper = 0, lower = 0, step = 0, wrap = 0;
    uint32_t exhausted = 0;
    // The limits, wrap and exhausted words are taken because the call returns them together; the
    // definition keeps just the next value and the step.
    const int s = XReadSequence(table->engineTable, static_cast<SlotWord>(record->sequenceId),
                                reinterpret_cast<SlotWord>(&next), reinterpret_cast<SlotWord>(&upper),
                                reinterpret_cast<SlotWord>(&lower), reinterpret_cast<SlotWord>(&step),
                                reinterpret_cast<SlotWord>(&wrap), reinterpret_cast<SlotWord>(&exhausted));
    if (s == 0) {
        record->nextValue = static_cast<uint32_t>(next);
        record->increment = static_cast<uint32_t>(step);
    }
    return s;
}

// A request flag on the field decides first: delete, then write. Without an applicable request the
// engine is the authority, and the definition is made to match the sequence found there or is
// dropped.
int TblSyncFieldSequence(TableRecord* table, FieldRecord* field) {
    if (!table || !field || !TableIsOpen(table)) return 1;
    const SlotWord engineField = static_cast<SlotWord>(field->engineFieldNumber & 0xFFFF);
    uint32_t sequenceField = 0;
    const bool hasSequence =
        XFieldSequence(table->engineTable, engineField, reinterpret_cast<SlotWord>(&sequenceField)) == 0;
    AutoEnterRecord* r = AutoEnterGet(field);
    const bool serial = r && r->kind == kAutoSerial;
    bool drop = false;
    int result = 1;
    if ((field->optionFlags & kFieldDeleteSequence) && hasSequence) {
        XDeleteSequence(table->engineTable, static_cast<SlotWord>(sequenceField));
        // Only a serial definition goes with its sequence; a definition of another kind on the
        // field stays.
        drop = serial;
    } else if ((field->optionFlags & kFieldWriteSequence) && serial) {
        uint32_t id = 0;
        const int s = XWriteSequence(table->engineTable, reinterpret_cast<SlotWord>(&id), engineField,
                                     static_cast<SlotWord>(static_cast<int32_t>(r->nextValue)), 0x7FFFFFFF,
                                     static_cast<SlotWord>(INT32_MIN),
                                     static_cast<SlotWord>(static_cast<int32_t>(r->increment)), 1);
        // The engine assigns the id, and AutoEnterApply needs it to draw numbers. If the write
        // fails, a definition without a sequence could give no numbers, so it is dropped and 0 is
        // returned.
        if (s == 0) r->sequenceId = id;
        else drop = true, result = 0;
    } else if (hasSequence) {
        // An attached serial record is updated in place. Otherwise a new one is made, which
        // AutoEnterBuild attaches in place of whatever the field had.
        AutoEnterRecord* fresh = serial ? r : AutoEnterNew(kAutoSerial, nullptr, SubSeg(table));
        if (!fresh) return 0;
        fresh->sequenceId = sequenceField;
        // The order matters: AutoEnterBuild checks that nextValue fits the field, so the engine's
        // number has to be in the record first.
        if (AutoEnterNextSerial(table, fresh) != 0 || AutoEnterBuild(table, fresh, field) != 0) {
            // A new record that was not attached is reachable from here alone, so it is freed now.
            // The attached r is left to the drop step below; freeing it here too would release it
            // twice.
            if (fresh != r) AutoEnterFree(fresh);
            drop = true;
            result = 0;
        }
    } else if (serial) {
        // A serial definition without an engine sequence or a request to write one is dropped as
        // well, but this does not count as a failure and the result stays 1.
        drop = true;
    }
    // The requests are used up, so a later call does not write or delete the sequence again.
    field->optionFlags &= static_cast<uint16_t>(~(kFieldWriteSequence | kFieldDeleteSequence));
    if (drop) {
        AutoEnterFree(static_cast<AutoEnterRecord*>(field->autoEnter));
        field->autoEnter = nullptr;
        field->optionFlags &= static_cast<uint16_t>(~kFieldHasAutoEnter);
    }
    return result;
}

int TblSyncSequences(DocumentRecord*, TableRecord* table) {
    // One failed field sets the result to 0 but does not stop the loop, so the remaining fields
    // are still reconciled.
    int result = 1;
    for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i)
        if (TblSyncFieldSequence(table, &table->fields[i]) == 0) result = 0;
    return result;
}

int FldFormatCurrentValue(DocumentRecord* doc, uint32_t fieldId, int recordState, char* text, int size, int format) {
    const FieldRecord* field = FldGetById(doc, fieldId);
    TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    if (!field || !table || !table->lastRecordImage || size <= 0) return -1;
    if (recordState != kRecordNew && recordState != kRecordUnknown) return -1;
    const uint32_t type = FieldType(field);
    if (type == kValueMemo || type == kValuePicture) return -1;
    FieldDescriptor scratch;
    const void* value = DataBuffGetValuePtr(FldDescriptor(table, field, &scratch), table->lastRecordImage);
    // Cleared once the checks have passed, so on those -1 returns text is untouched. The size test
    // above guarantees room for this byte.
    text[0] = '\0';
    if (!value) return 0;
    return app::Neighbour().records->FmtFormatValue(text, size, value, field, format);
}

void TblKeepLastRecord(TableRecord* table, const RecordBuffer* image) {
    if (!table || !table->lastRecordImage || !image) return;
    uint32_t length = 0;
    std::memcpy(&length, image, sizeof length);
    const size_t room = MemSizePtr(table->lastRecordImage);
    // An image longer than the block is skipped whole and the earlier one stays. That block is
    // what kAutoLastValue and FldFormatCurrentValue read.
    if (room == MEM_ERROR_RET || length > room) return;
    std::memcpy(table->lastRecordImage, image, length);
}

uint32_t AutoEnterStoredSize(const AutoEnterRecord* record) {
    if (!record) return 0;
    if (FormulaKind(record->kind)) return DocCountedBlockSize(record->formula) + 3;
    // The 3 is the kind byte plus the 16-bit length: a serial takes 12 + 3 = 15 bytes, and the
    // text "abc" with its zero 4 + 3 = 7.
    return record->payloadLength + 3u;
}

int AutoEnterWrite(const AutoEnterRecord* record) {
    if (int s = DocWriteU8(record->kind)) return s;
    if (FormulaKind(record->kind)) {
        // AutoEnterRead tests this word just for being nonzero; the block that follows carries its
        // own count.
        if (int s = DocWriteU16(kFormulaPayload)) return s;
        return DocWriteCountedBlock(record->formula);
    }
    if (int s = DocWriteU16(record->payloadLength)) return s;
    if (record->kind == kAutoSerial) {
        // The order is part of the file form: ReadPayload takes these words from offsets 0, 4 and
        // 8.
        for (uint32_t w : {record->sequenceId, record->nextValue, record->increment})
            if (int s = DocWriteU32(w)) return s;
        return kDocOk;
    }
    if (record->payloadLength) {
        if (record->kind != kAutoData) return kDocWriteError;
        return DocWriteBytes(record->text, record->payloadLength);
    }
    return kDocOk;
}

namespace {

// The payload of a non-formula kind: serial words, data text, or bytes of
// a kind without payload skipped.
int ReadPayload(uint8_t kind, uint16_t length, const uint8_t* bytes, uint16_t segment, AutoEnterRecord** out) {
    if (kind == kAutoData) {
        std::string text(reinterpret_cast<const char*>(bytes), length);
        // Bytes behind the first zero are dropped and AutoEnterNew counts the length afresh: "ab",
        // a zero and one more byte arrive as 4 but give payloadLength 3.
        text = text.c_str();  // up to its terminating zero
        *out = AutoEnterNew(kind, text.c_str(), segment);
        return *out ? kDocOk : kDocNoMemory;
    }
    // For kinds without payload the bytes are ignored and payloadLength stays 0, which
    // AutoEnterWrite requires of them.
    AutoEnterRecord* r = AutoEnterNew(kind, nullptr, segment);
    if (!r) return kDocNoMemory;
    if (kind == kAutoSerial) {
        if (length < kSerialPayload) {
            AutoEnterFree(r);
            return kDocReadError;
        }
        std::memcpy(&r->sequenceId, bytes, 4);
        std::memcpy(&r->nextValue, bytes + 4, 4);
        std::memcpy(&r->increment, bytes + 8, 4);
    }
    *out = r;
    return kDocOk;
}

}  // namespace

int AutoEnterRead(uint32_t version, uint16_t segment, AutoEnterRecord** record) {
    *record = nullptr;
    uint8_t kind = 0;
    uint16_t length = 0;
    std::vector<uint8_t> payload;
    // Newer files hold the kind and length directly, as AutoEnterWrite puts them; the other branch
    // reads the older wrapped form. Both end in ReadPayload, except for formula kinds.
    if (version > docfile::kVersionCountedBlocks) {
        if (int s = DocReadU8(&kind)) return s;
        if (int s = DocReadU16(&length)) return s;
        if (!KnownKind(kind)) return kDocReadError;
        if (FormulaKind(kind)) {
            AutoEnterRecord* r = AutoEnterNew(kind, nullptr, segment);
            if (!r) return kDocNoMemory;
            // A zero length means that no block follows; reading one anyway would consume bytes of
            // whatever comes next in the file.
            if (length != 0) {
                if (int s = FormulaBlockRead(segment, &r->formula)) {
                    AutoEnterFree(r);
                    return s;
                }
            }
            *record = r;
            return kDocOk;
        }
        payload.resize(length);
        uint32_t n = length;
        if (length)
            if (int s = DocReadBytes(payload.data(), &n); s || n != length) return s ? s : kDocShortRead;
    } else {
        // {u8 kind, 4 bytes, u16 payload length, payload} in one counted block.
        uint16_t blockLength = 0;
        if (int s = DocReadU16(&blockLength)) return s;
        // The whole block is read before its content is checked, so the file position is past it
        // even when the content is refused.
        std::vector<uint8_t> block(blockLength);
        uint32_t n = blockLength;
        if (blockLength)
            if (int s = DocReadBytes(block.data(), &n); s || n != blockLength) return s ? s : kDocShortRead;
        if (blockLength < 7) return kDocReadError;
        kind = block[0];
        // The length is stored low byte first: bytes 12 and 0 give 12.
        length = static_cast<uint16_t>(block[5] | (block[6] << 8));
        // The payload must lie inside the block, so a serial with 12 bytes needs a block of at
        // least 19. Bytes beyond the payload are ignored.
        if (!KnownKind(kind) || 7u + length > blockLength) return kDocReadError;
        if (FormulaKind(kind)) return kDocReadError;  // old formula payloads are converted by the loader
        payload.assign(block.begin() + 7, block.begin() + 7 + length);
    }
    return ReadPayload(kind, length, payload.data(), segment, record);
}

}  // namespace schema
