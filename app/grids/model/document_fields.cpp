/*
 * Answers the grids' questions about fields from a document: types, names, and calculated fields
 * made from formulas. An install call records in one shared binding which document and settings to
 * use, then fills the services table with the functions here. Each answer looks the binding up
 * again when called, so a later install, or a change of the current view, takes effect at once.
 * Formula text is compiled to a block, and the block either goes to the document as a field's
 * formula or is freed. Worksheet definitions can also be built from a field list.
 */
#include "document_fields.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc_fields.h"
#include "document_records.h"
#include "expr_types.h"
#include "field_info.h"
#include "formulas.h"
#include "grid_items.h"
#include "names.h"
#include "table_helpers.h"
#include "view_context.h"

namespace grid {

namespace {

// Calculated and variable fields, for FldFindByName.
constexpr uint16_t kCalculatedFields = 0x7F00;
// Formulas of grid columns and headings read the document's first table.
constexpr uint16_t kContextTable = 1;
constexpr uint32_t kNoType = 0xFFFF;

// The document and settings the services answer for: fixed ones, or the
// current view's document and the settings source's answer at each question.
struct Bound {
    DocumentRecord* fixedDoc = nullptr;
    const ExpressionSettingsRecord* fixedSettings = nullptr;
    bool followCurrentView = false;
    ExpressionSettingsSource settingsSource = nullptr;

    DocumentRecord* Doc() const { return followCurrentView ? app::CurrentView().document : fixedDoc; }
    const ExpressionSettingsRecord* Settings() const {
        if (!followCurrentView) return fixedSettings;
        return settingsSource ? settingsSource() : nullptr;
    }
};
// One binding serves the whole program, so installing for a second document redirects every grid
// that uses these services.
Bound& Current() {
    static Bound bound;
    return bound;
}

// Both a missing document and a type of 0xFFFF come back as -1, so callers have a single value to
// test for an unknown field.
int FieldType(uint32_t fieldId) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) return -1;
    const uint32_t type = schema::FldGetType(doc, fieldId);
    return type == kNoType ? -1 : static_cast<int>(type);
}

bool DisplayName(uint32_t fieldId, std::string& name) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) return false;
    char buffer[256] = {};
    const uint32_t n = schema::FldGetDisplayName(doc, fieldId, buffer, sizeof buffer, schema::kNameNeverPrefix);
    // On failure `name` keeps what the caller had in it.
    if (n == 0 || !buffer[0]) return false;
    name = buffer;
    return true;
}

bool FunctionName(int index, std::string& name) {
    const ExpressionSettingsRecord* s = Current().Settings();
    // The index is checked against the built-in count before the table is read, and an entry
    // without a name counts as unknown.
    if (!s || index < 0 || index >= kBuiltinFunctionCount || !s->functionNames[index]) return false;
    name = s->functionNames[index];
    return true;
}

// A new calculated field of a compiled formula, named free among the
// document's calculated fields and marked for this one use (never shared
// with an equal summary made elsewhere); the document takes the block, or
// it is freed.
uint32_t CreateFieldOf(DocumentRecord* doc, uint8_t* block) {
    char name[schemaops::kCalcNameSize] = {};
    schemaops::CalcMakeUniqueName(doc, -1, 0, name);
    const uint32_t id = schemaops::CalcFieldCreate(doc, name, block, schemaops::kCalcTemporary);
    if (!id) schema::FormulaFree(block);  // the document did not take it
    return id;
}

// On success the caller owns the block and must hand it on or free it; null means that the text
// did not compile.
uint8_t* Compile(DocumentRecord* doc, const std::string& formula) {
    uint8_t* block = nullptr;
    if (schema::FormulaCompile(formula.c_str(), doc, kContextTable, 0, &block) != 0) {
        schema::FormulaFree(block);
        return nullptr;
    }
    return block;
}

uint32_t MakeCalculatedField(const std::string& formula) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) return 0;
    uint8_t* block = Compile(doc, formula);
    return block ? CreateFieldOf(doc, block) : 0;
}

// Takes over `block` on every path, even without a document, so the caller must not free it
// afterwards.
uint32_t MakeFieldOfFormula(uint8_t* block) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) {
        schema::FormulaFree(block);
        return 0;
    }
    return CreateFieldOf(doc, block);
}

// The calculated field whose formula a column's formula replaces: the
// field itself, or the field a placed instance shows; 0 for other fields.
uint32_t FormulaOwner(DocumentRecord* doc, uint32_t fieldId) {
    if (fieldId == kNoField) return 0;
    if (FieldIdTable(fieldId) == kTableCalculated) return fieldId;
    if (FieldIdTable(fieldId) == kTablePlacedCalc) {
        const CalcInstance* instance = schema::DocGetAlias(doc, fieldId);
        // An instance that shows something other than a calculated field gives 0, which makes
        // ApplyFormula create a new field instead of changing what the instance shows.
        return instance && FieldIdTable(instance->calculatedField) == kTableCalculated ? instance->calculatedField : 0;
    }
    return 0;
}

// `*bound` is written only with kStored; the other outcomes leave the caller's field as it was.
// When an existing formula is replaced it gets `fieldId`, not the owner, so a column on a placed
// instance stays on that instance.
FormulaOutcome ApplyFormula(uint32_t fieldId, const std::string& text, uint32_t* bound) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) return FormulaOutcome::kNotCompiled;
    uint8_t* block = Compile(doc, text);
    if (!block) return FormulaOutcome::kNotCompiled;
    const uint32_t owner = FormulaOwner(doc, fieldId);
    if (owner == 0) {
        const uint32_t made = CreateFieldOf(doc, block);
        if (!made) return FormulaOutcome::kNotMade;
        *bound = made;
        return FormulaOutcome::kStored;
    }
    // Compared as compiled blocks, not as text; an equal formula leaves the document untouched and
    // only the new block is freed.
    if (schemaops::CalcFormulasSame(schema::FldGetFormula(doc, owner), block)) {
        schema::FormulaFree(block);
        return FormulaOutcome::kUnchanged;
    }
    if (!schemaops::CalcFieldSetFormula(doc, owner, block)) {
        schema::FormulaFree(block);
        return FormulaOutcome::kNotMade;
    }
    *bound = fieldId;
    return FormulaOutcome::kStored;
}

// Needs settings as well as a document, and answers 0 when either is missing.
uint32_t FindOrCreateSummary(int function, uint32_t fieldId) {
    DocumentRecord* doc = Current().Doc();
    const ExpressionSettingsRecord* settings = Current().Settings();
    if (!doc || !settings) return 0;
    return schemaops::CalcFindOrCreateSummary(doc, settings, function, fieldId, 0);
}

// The two services that depend on settings are set to null without names, so callers must test
// them before calling. Services not listed here, such as `findSummary`, keep what they had.
void InstallAnswers(GridFieldServices& s, bool withNames) {
    s.fieldType = FieldType;
    s.displayName = DisplayName;
    s.makeCalculatedField = MakeCalculatedField;
    s.makeFieldOfFormula = MakeFieldOfFormula;
    s.applyFormula = ApplyFormula;
    s.functionName = withNames ? FunctionName : nullptr;
    s.findOrCreateSummary = withNames ? FindOrCreateSummary : nullptr;
}

}  // namespace

void InstallDocumentFieldServices(DocumentRecord* doc, const ExpressionSettingsRecord* settings) {
    Current() = Bound{doc, settings, false, nullptr};
    GridFieldServices& s = FieldServices();
    if (!doc) {
        // Resets the whole table, including entries that InstallAnswers does not set.
        s = GridFieldServices();
        return;
    }
    InstallAnswers(s, settings != nullptr);
}

void InstallDocumentFieldServices(ExpressionSettingsSource settings) {
    Current() = Bound{nullptr, nullptr, true, settings};
    GridFieldServices& s = FieldServices();
    // The names are installed even when no source is given; FunctionName and FindOrCreateSummary
    // then find no settings at call time and report failure.
    InstallAnswers(s, true);
}

std::unique_ptr<GridSpec> GridSpecFromFieldList(DocumentRecord* doc, const std::vector<uint32_t>* fieldIds,
                                                const ColumnMeasure& measure) {
    std::vector<std::pair<uint32_t, std::string>> columns;
    schema::FieldInfo info{};
    if (fieldIds) {
        for (uint32_t id : *fieldIds) {
            if (schema::FldGetType(doc, id) == kNoType) break;
            schema::FldGetInfo(doc, id, &info);
            columns.emplace_back(id, info.name);
        }
    } else {
        // The 1 asks for the first field and the 0 of later rounds for the one after it; any
        // result other than 1 ends the list.
        for (int start = 1; schema::FldNextForLayout(doc, start, &info) == 1; start = 0)
            columns.emplace_back(info.id, info.name);
    }
    return std::make_unique<GridSpec>(columns, measure);
}

}  // namespace grid
