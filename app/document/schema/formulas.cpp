// Compiling formulas against a document and showing them as text.
#include "formulas.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "error_report.h"
#include "field_values.h"
#include "formula_block.h"
#include "names.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {
namespace {

// Bounds the walk along remap ids in FormulaFieldText, so that nameless fields naming each other
// in a ring cannot hang the display.
constexpr uint32_t kMaxRemapSteps = 64;

bool IsNoFieldWord(const char* name) {
    char word[33] = {};
    SchemaLoadString(kStringNoField, word, sizeof word);
    return word[0] && EqualNoCase(word, name);
}

bool Computed(uint16_t table) { return table == kTableCalculated || table == kTablePlacedCalc; }

// The one match among the calculated and variable fields, then every table;
// two or more matches give none.
uint32_t FindAnywhere(DocumentRecord* doc, const char* name) {
    if (uint32_t id = FldFindByName(doc, name, kCalcAndVariableTables)) return id;
    uint32_t found = 0;
    for (uint16_t t = 1; t <= doc->tableCount; ++t) {
        const TableRecord* table = DocGetTable(doc, t);
        // Never gets past its first pass, since each path through the body leaves it; the loop
        // only skips tables without fields.
        for (uint16_t i = 0; table && table->fields && i < table->fieldCount; ++i) {
            const uint32_t id = FldFindByName(doc, name, t);
            if (FieldIdTable(id) != t) break;  // the calculated fallback does not count here
            // With Total in tables 1 and 3, the second id differs from the first and the name
            // stays unresolved.
            if (found && found != id) return 0;
            found = id;
            break;
        }
    }
    return found;
}

// Leaves *id at 0 with status 0 when the name is not found, which FormulaResolveName turns into
// kResolveNoField; only an unknown qualifier has a status of its own. The order of the tests
// matters: a preset id beats the text, and a qualifier beats the context table.
int Resolve(FormulaContext* c, const char* qualifier, const char* name, uint32_t* id) {
    *id = 0;
    if (FormulaPresetId()) {
        *id = FormulaPresetId();
        return 0;
    }
    if (qualifier && qualifier[0] && std::strcmp(qualifier, "\"\"") != 0) {
        const uint16_t table = DocFindTableByName(c->doc, qualifier);
        if (!table) return kResolveNoTable;
        *id = FldFindByName(c->doc, name, table);
        // FldFindByName can fall back to a field outside the asked table; under a qualifier that
        // is no match.
        if (FieldIdTable(*id) != table) *id = 0;
        return 0;
    }
    // Tested before the no-field word, so engine formulas look that word up as an ordinary name.
    if (c->kind == kFormulaForEngine) {
        *id = FldFindByName(c->doc, name, c->table);
        return 0;
    }
    if (IsNoFieldWord(name)) {
        *id = kNoFieldId;
        return 0;
    }
    *id = FindAnywhere(c->doc, name);
    return 0;
}

// The room counts the terminator's byte, but the text is charged without it, so the next piece can
// overwrite the terminator. With room 10, Amount leaves 4; with room 5, Amou is written, 1 is left
// and kDisplayTruncated is returned.
int NameInto(const char* text, uint32_t* remaining, char* buffer) {
    const auto n = static_cast<uint32_t>(std::strlen(text));
    if (*remaining == 0) return kDisplayTruncated;
    if (n >= *remaining) {
        const uint32_t keep = *remaining - 1;
        std::memcpy(buffer, text, keep);
        buffer[keep] = '\0';
        *remaining -= keep;
        return kDisplayTruncated;
    }
    std::memcpy(buffer, text, n + 1);
    *remaining -= n;
    return 0;
}

bool Showing(const FormulaContext* c, uint32_t id) {
    for (uint32_t i = 0; i < c->showingCount; ++i)
        if (c->showing[i] == id) return true;
    return false;
}

}  // namespace

// One value for the whole program, not part of FormulaContext: whoever sets it must put it back to
// 0 once the compile ends, or later formulas resolve their names to that field.
uint32_t& FormulaPresetId() {
    static uint32_t preset = 0;
    return preset;
}

// A computed field takes the answer from its formula's code, an ordinary one from its engine
// table; variable fields and ids without a real table compare without case.
int FldIsCaseSensitive(uint32_t fieldId, uint32_t* caseSensitive, void* context) {
    auto* c = static_cast<FormulaContext*>(context);
    *caseSensitive = 0;
    const uint16_t table = FieldIdTable(fieldId);
    if (Computed(table)) {
        const FieldRecord* f = FldGetById(c->doc, fieldId);
        *caseSensitive = f && f->formula && exprIsCaseSens(FormulaCode(f->formula)) == 1 ? 1 : 0;
        return 0;
    }
    if (table == kTableVariable || table == 0 || table == kTableUnused) return 0;
    const TableRecord* t = DocGetTable(c->doc, table);
    // Stays 1 when the table is not open or the engine's query fails, so case counts when in
    // doubt.
    int sensitive = 1;
    if (TableIsOpen(t) && XGetCaseSensitivity(t->engineTable, &sensitive) != 0) sensitive = 1;
    *caseSensitive = sensitive ? 1 : 0;
    return 0;
}

int FormulaResolveName(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType,
                       uint32_t* size, uint32_t* caseSensitive, void* context) {
    auto* c = static_cast<FormulaContext*>(context);
    if (FormulaPresetId() == kPresetNumberField) {
        *fieldId = kPresetNumberField;
        *valueType = kTypeNumber;
        *size = 8;
        *caseSensitive = 0;
        return 0;
    }
    uint32_t id = 0;
    if (int s = Resolve(c, qualifier, name, &id)) return s;
    if (!id) return kResolveNoField;
    if (id == kNoFieldId) {
        if (c->kind == kFormulaForEngine) return kResolveNoField;
        *fieldId = kNoFieldId;
        *valueType = kTypeText;
        *size = 1;
        *caseSensitive = 0;
        return 0;
    }
    const FieldRecord* f = FldGetById(c->doc, id);
    if (!f) return kResolveNoField;
    uint32_t answer = id;
    if (c->kind == kFormulaForEngine) {
        // An engine formula is tied to its context table, so a field found elsewhere, such as a
        // calculated one, is refused. The code then carries the engine's field number in place of
        // the document id.
        if (FieldIdTable(id) != c->table) return kResolveNoField;
        answer = f->engineFieldNumber;
    }
    FldIsCaseSensitive(id, caseSensitive, context);
    *fieldId = answer;
    *valueType = f->dataType & 0xFFFF;
    *size = f->storageSize;
    return 0;
}

// Parses into a scratch buffer first, since the block's size is known only afterwards. The block
// holds the head, the code and then the zeroed extra bytes; the caller owns it and releases it
// with FormulaFree.
int FormulaCompile(const char* text, DocumentRecord* doc, uint16_t contextTable, uint16_t kind, uint8_t** block) {
    *block = nullptr;
    if (!doc || !text) return kResolveNoField;
    FormulaContext c{doc, contextTable, kind, 0, {}, 0};
    std::vector<uint8_t> code(kFormulaCodeMax);
    uint32_t length = kFormulaCodeMax, extra = 0, errorPosition = 0;
    if (int s = exprParse(text, &length, code.data(), &FormulaResolveName, &extra, &errorPosition, &c)) return s;
    uint32_t type = 0, size = 0;
    if (int s = exprType(code.data(), &type, &size)) return s;
    if (type == kTypeMemo) size = 4;
    // The head keeps both lengths in 16 bits.
    if (length > 0xFFFF || extra > 0xFFFF) return kFormulaNoMemory;
    auto* b = static_cast<uint8_t*>(SubAlloc(kZeroFill, kFormulaHeadSize + length + extra, doc->segment));
    if (!b) return kFormulaNoMemory;
    bytes::Put32(b + kFormulaResultSizeAt, size);
    bytes::Put32(b + kFormulaResultTypeAt, type);
    bytes::Put16(b + kFormulaExtraLengthAt, static_cast<uint16_t>(extra));
    // Counted from the start of the block: 40 bytes of code put the extra bytes at
    // kFormulaHeadSize + 40. Without extra bytes the offset is 0.
    bytes::Put16(b + kFormulaExtraOffsetAt, static_cast<uint16_t>(extra ? length + kFormulaHeadSize : 0));
    bytes::Put16(b + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
    std::memcpy(b + kFormulaHeadSize, code.data(), length);
    *block = b;
    return 0;
}

void FormulaFree(uint8_t* block) { FormulaBlockFree(block); }

// Gives the caller a new block to free, or null. A computed field wanted for the engine is
// compiled again from its formula's text; other fields get a formula that is just the field.
uint8_t* FormulaForField(DocumentRecord* doc, uint32_t fieldId, uint16_t kind) {
    uint8_t* block = nullptr;
    if (kind == kFormulaForEngine && Computed(FieldIdTable(fieldId))) {
        const FieldRecord* f = FldGetById(doc, fieldId);
        const uint16_t table = f && f->formula ? FormulaBaseTable(f->formula) : 0;
        if (!table) return nullptr;
        std::vector<char> text(kFormulaCodeMax + 1);
        uint32_t room = kFormulaCodeMax;
        // Kind 0 shows the ids in the stored code as they stand; the compile below turns the names
        // into engine field numbers.
        if (FldFormulaText(FormulaCode(f->formula), doc, table, 0, &room, text.data()) != 0) return nullptr;
        if (FormulaCompile(text.data(), doc, table, kind, &block) != 0) return nullptr;
        return block;
    }
    // The text A is only a placeholder: with the preset set, Resolve answers fieldId for whatever
    // name is parsed. The preset is cleared before the status is looked at, so a failed compile
    // does not leave it behind.
    FormulaPresetId() = fieldId;
    const int s = FormulaCompile("A", doc, FieldIdTable(fieldId), kind, &block);
    FormulaPresetId() = 0;
    return s == 0 ? block : nullptr;
}

// The kind argument is ignored, as the block is compiled for the engine in each case. The list is
// the caller's, to be released with exprDelS.
ExpressionList* FormulaMakeExpression(DocumentRecord* doc, uint32_t fieldId, uint16_t) {
    uint8_t* block = FormulaForField(doc, fieldId, kFormulaForEngine);
    if (!block) return nullptr;
    ExpressionList* list = nullptr;
    if (exprCreateS(&list) == 0 && list) {
        if (exprAddS(FormulaCode(block), bytes::Get16(block + kFormulaCodeLengthAt),
                     bytes::Get32(block + kFormulaResultTypeAt), bytes::Get32(block + kFormulaResultSizeAt), 1,
                     &list) != 0) {
            exprDelS(list);
            list = nullptr;
        }
    }
    FormulaFree(block);
    return list;
}

int FormulaFieldText(uint32_t fieldId, uint32_t* remaining, char* buffer, void* context) {
    auto* c = static_cast<FormulaContext*>(context);
    // Engine code numbers fields from 0 and without a table, while document indexes start at 1:
    // number 4 becomes index 5 of the context table.
    if (c->kind == kFormulaForEngine && FieldIdTable(fieldId) == 0)
        fieldId = MakeFieldId(c->table, static_cast<uint16_t>(fieldId + 1));
    // A field without a name stands for the field its remap id names.
    for (uint32_t step = 0; step < kMaxRemapSteps; ++step) {
        const FieldRecord* f = FldGetById(c->doc, fieldId);
        if (!f || f->name[0] || !f->remapId || f->remapId == fieldId) break;
        fieldId = f->remapId;
    }
    char name[kTableNameMax + kFieldNameMax + 16] = {};
    FldGetDisplayName(c->doc, fieldId, name, sizeof name, c->nameFlags | kNameDriverRule | kNameDriverQuotes);
    // Cut to the room left (the display reports -2000), also beyond the
    // short rooms, so that a long name never runs past the buffer.
    return NameInto(name, remaining, buffer);
}

// Shows a computed field as its formula in parentheses, and runs again through exprDisplay for the
// computed fields inside. The showing array holds the fields now open, so one that refers back to
// itself, or a nesting past 16, is shown by name instead.
int FormulaNameInline(uint32_t fieldId, uint32_t* remaining, char* buffer, void* context) {
    auto* c = static_cast<FormulaContext*>(context);
    if (!Computed(FieldIdTable(fieldId)) || Showing(c, fieldId) || c->showingCount >= 16) {
        FormulaContext plain = *c;
        plain.kind = 0;
        return FormulaFieldText(fieldId, remaining, buffer, &plain);
    }
    const FieldRecord* f = FldGetById(c->doc, fieldId);
    if (!f || !f->formula) return 1;
    if (*remaining < 3) return kDisplayTruncated;
    buffer[0] = '(';
    uint32_t room = *remaining - 2;  // the two parentheses
    c->showing[c->showingCount++] = fieldId;
    const int s = exprDisplay(FormulaCode(f->formula), &room, buffer + 1, &FormulaNameInline, c);
    // Popped before the status is tested, so an error does not leave the field marked as open.
    --c->showingCount;
    if (s != 0) return s;
    // With room 10 and the inner text a+b, n is 4 with the opening parenthesis; 5 characters are
    // charged and 5 stay.
    const size_t n = std::strlen(buffer);
    buffer[n] = ')';
    buffer[n + 1] = '\0';
    *remaining -= static_cast<uint32_t>(n + 1);
    return 0;
}

int FldFormulaText(const uint8_t* code, DocumentRecord* doc, uint16_t contextTable, uint16_t kind, uint32_t* length,
                   char* buffer, uint32_t nameFlags) {
    FormulaContext c{doc, contextTable, kind, nameFlags, {}, 0};
    return exprDisplay(code, length, buffer, &FormulaFieldText, &c);
}

int FormulaBlockTextInline(const uint8_t* block, DocumentRecord* doc, uint16_t contextTable, uint16_t kind,
                           uint32_t* length, char* buffer, uint32_t nameFlags) {
    FormulaContext c{doc, contextTable, kind, nameFlags, {}, 0};
    return exprDisplay(FormulaCode(block), length, buffer, &FormulaNameInline, &c);
}

uint8_t* FldGetFormula(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FldGetById(doc, fieldId);
    return f ? f->formula : nullptr;
}

CalcInstance* DocGetAlias(DocumentRecord* doc, uint32_t fieldId) {
    if (FieldIdTable(fieldId) != kTablePlacedCalc || !doc || !doc->calcInstances) return nullptr;
    const uint16_t n = FieldIdIndex(fieldId);
    // Indexes start at 1, so index 3 is entries[2] and the last valid index equals the count.
    if (n == 0 || n > doc->calcInstances->count) return nullptr;
    return &doc->calcInstances->entries[n - 1];
}

int DsTypeGetCaps(uint32_t* caps, uint32_t typeIndex) {
    const app::EngineLink& link = app::Engine();
    if (!link.types || typeIndex >= link.typeCount) return 0;
    if (caps) *caps = link.types[typeIndex].kindFlags;
    return 1;
}

int DocGetVariableValue(DocumentRecord* doc, uint32_t fieldId, uint8_t* buffer, uint32_t wantedType) {
    // Set first, so that each failure below leaves the value marked empty; the flag turns 0 only
    // once a value is in place.
    buffer[0] = kValueEmpty;
    if (FieldIdTable(fieldId) != kTableVariable || !doc) return -1;
    TableRecord* table = doc->variableTable;
    const FieldRecord* f = FldGetById(doc, fieldId);
    if (!f || !table || !table->currentRecord) return -1;
    FieldDescriptor scratch;
    const FieldDescriptor* d = FldDescriptor(table, f, &scratch);
    const auto* value = static_cast<const uint8_t*>(DataBuffGetValuePtr(d, table->currentRecord));
    if (!value) return -1;
    const uint32_t type = f->dataType & 0xFFFF;
    // Equal types are copied raw, memo included; the memo refusal below concerns conversions only.
    if (type == wantedType) {
        std::memcpy(buffer + 1, value, DataBuffValueSz(d, value));
        buffer[0] = 0;
        return 0;
    }
    if (wantedType > kTypeBoolean || wantedType == kTypeMemo) return -1;
    ConversionTarget target{};
    target.type = wantedType;
    target.length = wantedType == kTypeText ? 255 : 0;
    target.decimals = 0xFFFFFFFFu;  // free decimals
    int error = 0;
    ConvertVal(type, 0, value, &target, &error, buffer + 1);
    if (error) return -1;
    buffer[0] = 0;
    return 0;
}

}  // namespace schema
