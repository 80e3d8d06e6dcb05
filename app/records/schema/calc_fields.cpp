/*
 * Turns compiled formulas or formula text into fields of the document's calculated table, reusing
 * an equal shared field where the caller allows it. The entry points that start from text compile
 * it first, look for a match with FindSharedCalc, then pick a free name and hand the block to
 * CreateNamed. Ownership of the block runs through all of this: it passes to the document when a
 * field is made or its formula replaced, and it is freed when a match is found or the creation
 * fails. Creating a field or setting a formula ends with DocRebuildFieldInfo, once the formula is
 * in place.
 */
#include "calc_fields.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "apply_definitions.h"
#include "calc_order.h"
#include "field_info.h"
#include "formula_block.h"
#include "formulas.h"
#include "names.h"
#include "schema.h"
#include "schema_fields.h"

namespace schemaops {

// The formula block belongs to the document only once a nonzero id comes back; on 0 it is still
// the caller's to free, as CreateNamed does. A name longer than the record's buffer is cut.
uint32_t CalcFieldCreate(DocumentRecord* doc, const char* name, uint8_t* formula, uint16_t options) {
    if (!doc || !name || !*name || !formula) return 0;
    FieldRecord field{};
    std::snprintf(field.name, sizeof field.name, "%s", name);
    field.dataType = schema::FormulaResultType(formula);
    field.decimals = -1;
    field.optionFlags = options;
    field.formula = formula;
    const uint32_t id = FldAddToDoc(&field, doc, kTableCalculated);
    if (!id) return 0;
    // The rebuild has to follow the add, since only then is the new formula part of the document.
    fields::DocRebuildFieldInfo(doc);
    doc->changedFlags |= 0x01;
    return id;
}

// Ids outside the calculated table are turned away before the lookup, so an ordinary field cannot
// be given a formula here. On 0 nothing has changed and the block stays with the caller.
int CalcFieldSetFormula(DocumentRecord* doc, uint32_t fieldId, uint8_t* formula) {
    FieldRecord* f = FieldIdTable(fieldId) == kTableCalculated ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!f || !f->name[0] || !formula) return 0;
    // Setting the block the field already holds must not free it, or the field would point at
    // released memory.
    if (f->formula != formula) schema::FormulaFree(f->formula);
    f->formula = formula;
    f->dataType = schema::FormulaResultType(formula);
    f->changedFlags |= kFieldChanged;
    // The new formula may close a cycle or reach a summary: its flags and
    // every referrer's follow.
    fields::DocRebuildFieldInfo(doc);
    doc->changedFlags |= 0x01;
    return 1;
}

// The use mark is read as it stands and not recomputed here, so it must be current before the
// call.
int CalcFieldDeleteUnused(DocumentRecord* doc, uint32_t fieldId) {
    const FieldRecord* f = FieldIdTable(fieldId) == kTableCalculated ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!f || !f->name[0] || (f->flags & schema::kFieldMarked)) return 0;
    DocumentRecord* copy = schema::DocCopySchema(doc, 1, 0);
    if (!copy) return 0;
    FldDeleteFromDoc(copy, fieldId);
    // This call destroys the copy, so the copy must be neither freed nor used afterwards.
    DocApplyFieldDefinitions(doc, copy);
    return 1;
}

namespace {

constexpr uint16_t kContextTable = 1;
constexpr int kFunctionTableOffset = 4364;
constexpr size_t kNameMax = kCalcNameSize - 1;

void MakeNameFree(DocumentRecord* doc, const std::string& base, char name[kCalcNameSize]) {
    CalcMakeNameFree(doc, base, name, &CalcNameTaken);
}

std::string NamePattern() {
    char pattern[kCalcNameSize] = {};
    // A missing or empty language string falls back to a fixed word, so that a name always has a
    // base in front of its suffix.
    if (schema::SchemaLoadString(kStringCalcNamePattern, pattern, sizeof pattern) <= 0 || !pattern[0])
        std::snprintf(pattern, sizeof pattern, "%s", "Calculation");
    return pattern;
}

std::string BaseFieldName(DocumentRecord* doc, uint32_t baseFieldId) {
    if (!baseFieldId) return std::string();
    const FieldRecord* f = schema::FldGetById(doc, baseFieldId);
    return f && f->name[0] ? std::string(f->name) : std::string();
}

// The first shared calculated field with the same formula.
uint32_t FindSharedCalc(DocumentRecord* doc, const uint8_t* formula) {
    const TableRecord* t = doc->calcTable;
    // Ids count fields from 1, so a match at index 0 returns field number 1. A document without a
    // calculated table gives 0.
    for (uint16_t i = 0; t && i < t->fieldCount; ++i) {
        const FieldRecord& f = t->fields[i];
        // A temporary field belongs to one owner, so it is passed over even when it is also
        // flagged shared and its formula is equal.
        if (f.name[0] && (f.optionFlags & kCalcShared) && !(f.optionFlags & kCalcTemporary) && f.formula &&
            CalcFormulasSame(f.formula, formula))
            return MakeFieldId(kTableCalculated, static_cast<uint16_t>(i + 1));
    }
    return 0;
}

// Disposes of the block in either case, so callers must not touch it after this call.
uint32_t CreateNamed(DocumentRecord* doc, const char* name, uint8_t* formula) {
    const uint32_t id = CalcFieldCreate(doc, name, formula, kCalcShared);
    if (!id) schema::FormulaFree(formula);  // the document did not take it
    return id;
}

}  // namespace

bool CalcNameTaken(DocumentRecord* doc, const char* name) {
    const TableRecord* t = doc ? doc->calcTable : nullptr;
    for (uint16_t i = 0; t && i < t->fieldCount; ++i)
        if (t->fields[i].name[0] && strcasecmp(t->fields[i].name, name) == 0) return true;
    return false;
}

// "_n" after the base, at character 30 at the latest, moving left while the
// name would pass 31 characters.
void CalcMakeNameFree(DocumentRecord* doc, std::string base, char name[kCalcNameSize],
                      bool (*taken)(DocumentRecord*, const char*)) {
    if (base.size() > kNameMax) base.resize(kNameMax);
    std::string candidate = base;
    // With a 32-character base the suffix starts at 30, where "_2" would make 32 characters; the
    // inner loop then moves it to 29 and the name has 31.
    size_t suffixAt = base.size() + 2 >= kNameMax ? 30 : base.size();
    for (int n = 2; taken(doc, candidate.c_str()) && n < 100000; ++n) {
        const std::string suffix = "_" + std::to_string(n);
        candidate = base.substr(0, suffixAt) + suffix;
        // The position stays reduced for later rounds. A 29-character base takes "_9" whole (31
        // characters), but "_10" would make 32 and cuts the base to 28.
        while (candidate.size() > kNameMax - 1 && suffixAt > 0) {
            --suffixAt;
            candidate = base.substr(0, suffixAt) + suffix;
        }
    }
    std::snprintf(name, kCalcNameSize, "%s", candidate.c_str());
}

bool CalcFormulasSame(const uint8_t* a, const uint8_t* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // The code length is stored low byte first: bytes 0x2C and 0x01 give 300.
    const uint16_t length = static_cast<uint16_t>(a[kFormulaCodeLengthAt] | (a[kFormulaCodeLengthAt + 1] << 8));
    const uint16_t other = static_cast<uint16_t>(b[kFormulaCodeLengthAt] | (b[kFormulaCodeLengthAt + 1] << 8));
    // The lengths are compared before the code, so memcmp does not read past the end of the
    // shorter one.
    return schema::FormulaResultType(a) == schema::FormulaResultType(b) &&
           (FormulaFlags(a) & ~kFormulaDerivedFlags) == (FormulaFlags(b) & ~kFormulaDerivedFlags) &&
           length == other && std::memcmp(FormulaCode(a), FormulaCode(b), length) == 0;
}

void CalcMakeUniqueName(DocumentRecord* doc, int kind, uint32_t baseFieldId, char name[kCalcNameSize]) {
    std::string base = NamePattern();
    const std::string field = BaseFieldName(doc, baseFieldId);
    if (kind != -1 && !field.empty()) base += "_" + field;
    MakeNameFree(doc, base, name);
}

void CalcMakeImportName(DocumentRecord* doc, uint32_t baseFieldId, char name[kCalcNameSize]) {
    std::string base = NamePattern();
    const std::string field = BaseFieldName(doc, baseFieldId);
    if (!field.empty()) base += "_" + field;
    MakeNameFree(doc, base, name);
}

uint32_t CalcFindOrCreateSummary(DocumentRecord* doc, const ExpressionSettingsRecord* settings, int code,
                                 uint32_t fieldId, int ungrouped) {
    // Code 4425 gives entry 61. A code below the offset gives a negative entry, which is rejected
    // before the name table is indexed.
    const int entry = code - kFunctionTableOffset;
    if (!doc || !settings || entry < 0 || entry >= kBuiltinFunctionCount || !settings->functionNames[entry])
        return 0;
    char field[256] = {};
    if (!schema::FldGetDisplayName(doc, fieldId, field, sizeof field, schema::kNameQuote) || !field[0]) return 0;
    const std::string text = std::string(settings->functionNames[entry]) + "(" + field + ")";
    uint8_t* formula = nullptr;
    if (schema::FormulaCompile(text.c_str(), doc, kContextTable, 0, &formula) != 0 || !formula) return 0;
    if (!ungrouped) {
        if (const uint32_t found = FindSharedCalc(doc, formula)) {
            // The new block served only for the comparison; the field found keeps its own.
            schema::FormulaFree(formula);
            return found;
        }
    }
    char name[kCalcNameSize] = {};
    CalcMakeUniqueName(doc, -1, fieldId, name);
    return CreateNamed(doc, name, formula);
}

uint32_t CalcFindOrCreateFromText(DocumentRecord* doc, char* text, size_t capacity, uint32_t baseFieldId, int flag) {
    if (!doc || !text || capacity < kCalcNameSize) return 0;
    uint8_t* formula = nullptr;
    if (schema::FormulaCompile(text, doc, kContextTable, 0, &formula) != 0 || !formula) return 0;
    char name[kCalcNameSize] = {};
    if (flag == 0) {
        if (const uint32_t found = FindSharedCalc(doc, formula)) {
            schema::FormulaFree(formula);
            std::snprintf(text, capacity, "%s", schema::FldGetById(doc, found)->name);
            return found;
        }
        CalcMakeImportName(doc, baseFieldId, name);
    } else {
        CalcMakeUniqueName(doc, -1, baseFieldId, name);
    }
    // The formula is compiled by now, so its text can be overwritten with the name.
    std::snprintf(text, capacity, "%s", name);
    return CreateNamed(doc, name, formula);
}

uint32_t CalcMakePercentOf(DocumentRecord* doc, uint32_t fieldId) {
    char field[256] = {};
    if (!doc || !schema::FldGetDisplayName(doc, fieldId, field, sizeof field, schema::kNameQuote) || !field[0])
        return 0;
    std::string text = std::string(field) + " / 100 ";
    // The buffer also receives the field's name, so zero bytes pad it well past the capacity the
    // callee demands; the formula text still ends at the first zero.
    text.resize(text.size() + 292, '\0');
    return CalcFindOrCreateFromText(doc, text.data(), text.size(), fieldId, 0);
}

}  // namespace schemaops
