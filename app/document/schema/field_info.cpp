// Field information, layout offers, texts, variable fields, option records
// and data types.
#include "field_info.h"

#include <cctype>
#include <cstring>

#include "byte_order.h"
#include "field_definition.h"
#include "field_values.h"
#include "names.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Answers questions about fields for dialogs and layouts, and changes some of their properties in
// place. Functions given a field id find the record through FldGetById; the id joins a table id
// with an index counted from 1, while the fields array counts from 0. Setters that attach a block
// to a field also set the flag bit that announces it, the same bit the definition reader tests.
// Two pieces of state outlast a call: the expression settings pointer, which date widths depend
// on, and the position of the layout walk.
constexpr uint32_t kDefaultWidth = 10;
constexpr uint32_t kFreeNumberWidth = 11;
constexpr SlotWord kPropertyLayoutOffers = 4;
constexpr char kKeyFieldName[] = "VR_key_name";

// Returns a reference to the static pointer, so SetSchemaExpressionSettings can assign through it.
// Only the pointer is kept, so the settings must stay alive while widths are asked for.
const ExpressionSettingsRecord*& Settings() {
    static const ExpressionSettingsRecord* settings = nullptr;
    return settings;
}

uint32_t StringLength(int id) {
    char text[80] = {};
    SchemaLoadString(id, text, sizeof text);
    return static_cast<uint32_t>(std::strlen(text));
}

// A number of width 8 with 2 decimals gives 10; negative decimals add nothing, and width 0 gives
// kFreeNumberWidth. Time and boolean widths are the lengths of loaded strings, so they follow the
// language in use.
uint32_t DisplayWidth(const FieldRecord* f) {
    switch (f->dataType & 0xFFFF) {
        case kTypeNumber:
            if (f->width == 0) return kFreeNumberWidth;
            return f->width + (f->decimals < 0 ? 0u : static_cast<uint32_t>(f->decimals));
        case kTypeText: return f->width;
        case kTypeDate: return Settings() && Settings()->fourDigitYear ? 10 : 8;
        case kTypeTime: return StringLength(kStringTimeWidth);
        case kTypeBoolean: return StringLength(kStringBooleanWidth);
        default: return kDefaultWidth;
    }
}

// Whether the open table offers only fields marked for layouts.
bool OffersMarkedOnly(const TableRecord* table) {
    if (!TableIsOpen(table)) return false;
    SlotWord value = 0;
    // The engine writes the property through the address passed as a slot word. A failed call
    // counts as unmarked, and then the table's fields are offered whether marked or not.
    return XGetTableProperty(table->engineTable, kPropertyLayoutOffers, reinterpret_cast<SlotWord>(&value)) == 0 &&
           value == 1;
}

bool Offered(const TableRecord* table, uint16_t index, bool markedOnly) {
    const FieldRecord& f = table->fields[index];
    if (!f.name[0]) return false;
    if (markedOnly && !(f.layoutBits & 0x01)) return false;
    // Only the first field can be left out as the key field; a later field of the same name is
    // still offered. The loaded name is compared without case, the built-in one exactly.
    if (index == 0) {
        char keyName[40] = {};
        SchemaLoadString(kStringKeyFieldName, keyName, sizeof keyName);
        if ((keyName[0] && EqualNoCase(f.name, keyName)) || std::strcmp(f.name, kKeyFieldName) == 0) return false;
    }
    return true;
}

// The tables walked for layouts in their order: 1..n, then the two special tables.
uint16_t WalkTable(const DocumentRecord* doc, uint32_t n) {
    // With 3 tables, steps 0 to 2 give tables 1 to 3, step 3 the calculated table, step 4 the
    // variable table, and step 5 gives 0, which ends the walk.
    if (n < doc->tableCount) return static_cast<uint16_t>(n + 1);
    if (n == doc->tableCount) return kTableCalculated;
    if (n == doc->tableCount + 1u) return kTableVariable;
    return 0;
}

}  // namespace

void SetSchemaExpressionSettings(const ExpressionSettingsRecord* settings) { Settings() = settings; }

uint32_t FldGetInfo(DocumentRecord* doc, uint32_t fieldId, FieldInfo* info) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    if (!info) return 0;
    *info = FieldInfo{};
    // The id is filled in even when the field does not exist; the rest of info then stays zero.
    info->id = fieldId;
    if (!f) return 0;
    info->type = f->dataType & 0xFFFF;
    std::memcpy(info->name, f->name, sizeof info->name);
    info->name[32] = '\0';
    info->displayWidth = DisplayWidth(f);
    return info->displayWidth;
}

int FldGetInfoIfValid(DocumentRecord* doc, uint32_t fieldId, FieldInfo* info) {
    const TableRecord* table = DocGetTable(doc, FieldIdTable(fieldId));
    const uint16_t index = FieldIdIndex(fieldId);
    // The index is checked here against the table's count, from 1 to fieldCount inclusive, so
    // index 0 is refused too.
    if (table && index >= 1 && index <= table->fieldCount) {
        FldGetInfo(doc, fieldId, info);
        return 1;
    }
    if (info) {
        *info = FieldInfo{};
        info->fieldCount = table ? table->fieldCount : 0;
    }
    return 0;
}

// The position lives in statics shared by all callers and does not record the document, so two
// walks cannot be interleaved, and a walk over another document has to begin with start 1.
int FldNextForLayout(DocumentRecord* doc, int start, FieldInfo* out) {
    static uint32_t tableStep = 0, fieldStep = 0;
    if (start == 1) tableStep = fieldStep = 0;
    if (!doc) return 0;
    // The fieldStep reset belongs to the loop step, so it also runs when a table is skipped by
    // continue. A return from inside leaves both counters in place for the next call.
    for (uint16_t tableId; (tableId = WalkTable(doc, tableStep)) != 0; ++tableStep, fieldStep = 0) {
        const TableRecord* table = DocGetTable(doc, tableId);
        if (!table || !table->fields) continue;
        const bool markedOnly = OffersMarkedOnly(table);
        while (fieldStep < table->fieldCount) {
            // Advanced before the field is judged, so the next call resumes after this field
            // whether it was offered or not.
            const auto index = static_cast<uint16_t>(fieldStep++);
            if (!Offered(table, index, markedOnly)) continue;
            FldGetInfo(doc, MakeFieldId(tableId, static_cast<uint16_t>(index + 1)), out);
            return 1;
        }
    }
    return 0;
}

uint32_t FldGetMark(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f ? (f->flags & kFieldMarked) : 0;
}

void* FldGetSummaryDefinition(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f ? f->summaryDefinition : nullptr;
}

char* FldGetText(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f ? f->text : nullptr;
}

int FldSetText(DocumentRecord* doc, uint32_t fieldId, const char* text) {
    FieldRecord* f = FldGetById(doc, fieldId);
    if (!f) return -1;
    char* copy = nullptr;
    // The copy is made before the old text is freed: text may point at the field's own string, and
    // when memory is short the old text stays.
    if (text && !(copy = DocHeapStrDup(text, doc->segment))) return -1;
    if (f->text != copy) DocHeapFree(f->text);
    f->text = copy;
    // The flag follows the pointer, so an empty string still counts as a text and only null clears
    // the bit.
    if (copy) f->optionFlags |= kFieldHasText;
    else f->optionFlags &= static_cast<uint16_t>(~kFieldHasText);
    return 0;
}

int VarFieldGetStored(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f && (f->flags & kFieldVariableStored) ? 1 : 0;
}

int VarFieldSetStored(DocumentRecord* doc, uint32_t fieldId, int stored) {
    FieldRecord* f = FldGetById(doc, fieldId);
    if (!f) return -1;
    if (stored) f->flags |= kFieldVariableStored;
    else f->flags &= ~kFieldVariableStored;
    return 0;
}

// The block has one entry for each field of the variable table, stored or not, and the caller has
// to free it. The count is set to 0 first, so it is right on the early returns as well.
VariableFieldEntry* DocListVariableFields(DocumentRecord* doc, uint16_t* count) {
    if (count) *count = 0;
    const TableRecord* table = doc ? doc->variableTable : nullptr;
    if (!table || !table->fields || table->fieldCount == 0) return nullptr;
    auto* list = static_cast<VariableFieldEntry*>(dallocGFixed(sizeof(VariableFieldEntry) * table->fieldCount));
    if (!list) return nullptr;
    for (uint16_t i = 0; i < table->fieldCount; ++i) {
        const FieldRecord& f = table->fields[i];
        // The entry's position is turned into an id: entry 0 gets index 1, so the id can go
        // straight to VarFieldSetValue.
        list[i].id = MakeFieldId(kTableVariable, static_cast<uint16_t>(i + 1));
        std::memcpy(list[i].name, f.name, sizeof list[i].name);
        list[i].name[32] = '\0';
        list[i].type = static_cast<uint16_t>(f.dataType);
        list[i].stored = (f.flags & kFieldVariableStored) ? 1 : 0;
    }
    if (count) *count = table->fieldCount;
    return list;
}

int VarFieldSetValue(DocumentRecord* doc, uint32_t fieldId, const uint8_t* value) {
    // The table check comes first because the value is written to the variable table's record,
    // whatever table the id names.
    if (FieldIdTable(fieldId) != kTableVariable || !VarFieldGetStored(doc, fieldId)) return -1;
    TableRecord* table = doc->variableTable;
    FieldRecord* f = FldGetById(doc, fieldId);
    if (!table->currentRecord) return -1;
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, f, &scratch);
    // A null value and one with the kValueEmpty bit are both handed on as null; otherwise the flag
    // byte is skipped and only the value bytes are passed.
    const void* bytes = value && !(value[0] & kValueEmpty) ? value + 1 : nullptr;
    // A result above the record buffer's size is taken as failure.
    return DataBuffSetValue(d, table->currentRecord, table->recordBufferSize, bytes) > table->recordBufferSize ? -1 : 0;
}

void* OptionRecordANew(uint16_t choices, uint16_t word, uint16_t segment) {
    auto* r = static_cast<uint8_t*>(SubAlloc(kZeroFill, kOptionRecordASize, segment));
    if (r) {
        bytes::Put16(r, choices);
        bytes::Put16(r + 2, word);
    }
    return r;
}

void* OptionRecordBNew(uint16_t choice, uint32_t view, uint16_t segment) {
    auto* r = static_cast<uint8_t*>(SubAlloc(kZeroFill, kOptionRecordBSize, segment));
    if (r) {
        bytes::Put16(r, choice);
        // The view follows the two-byte choice at offset 2, the layout ReadOptionRecords also
        // fills.
        bytes::Put32(r + 2, view);
    }
    return r;
}

// SubSeg finds the segment from the record itself, so the caller need not know the document.
void* OptionRecordCopy(const void* record) { return record ? DocHeapBlockCopy(record, SubSeg(record)) : nullptr; }

void FldSetOptionRecordA(FieldRecord* field, void* record) {
    // Setting the record already held must not free it, or the field would keep a dangling
    // pointer. A different record becomes the field's own.
    if (field->optionRecordA != record) DocHeapFree(field->optionRecordA);
    field->optionRecordA = record;
    if (record) field->flags |= kFieldOptionA;
    else field->flags &= ~kFieldOptionA;
}

void FldSetOptionRecordB(FieldRecord* field, void* record) {
    if (field->optionRecordB != record) DocHeapFree(field->optionRecordB);
    field->optionRecordB = record;
    if (record) field->flags |= kFieldOptionB;
    else field->flags &= ~kFieldOptionB;
}

// Works in two steps: the type and its storage values go into the field, then the text is parsed
// under that type. A type outside the switch, such as memo, returns before the field is touched.
int FldSetDataType(TableRecord* table, const uint8_t* typedText, FieldRecord* field) {
    if (!typedText || !field) return -1;
    const uint16_t type = bytes::Get16(typedText);
    switch (type) {
        // Width 0 marks a free number: FldParseInputText then parses without a descriptor, and
        // DisplayWidth gives 11.
        case kTypeNumber: field->width = 0; field->decimals = -1; field->storageSize = 8; break;
        case kTypeText: field->width = 254; field->storageSize = 255; break;
        case kTypeDate:
        // Width and decimals are left alone here, as they are for booleans; DisplayWidth does not
        // use them for these types.
        case kTypeTime: field->storageSize = 4; break;
        case kTypeBoolean: field->storageSize = 2; break;
        default: return -1;
    }
    // Has to be set before parsing, because FldParseInputText chooses its case by field->dataType.
    field->dataType = type;
    const char* text = reinterpret_cast<const char*>(typedText + 2);
    uint8_t value[kValueCapacity];
    const int status = FldParseInputText(table, field, text, value);
    // When the caller passes the field's own typed text, it is already in place and must be
    // neither copied nor freed.
    if (status == 0 && field->typedText != typedText) {
        // A copy in the document's segment (the table record lives there).
        const uint16_t segment = table ? SubSeg(table) : SubSeg(typedText);
        void* copy = DocNewNumberedString(type, text, segment);
        if (!copy) return -1;
        // Freed only once the copy exists, so a failed allocation leaves the old typed text
        // attached.
        DocHeapFree(field->typedText);
        field->typedText = copy;
    }
    if (status == 0) field->optionFlags |= kFieldHasTypedText;
    return status;
}

}  // namespace schema
