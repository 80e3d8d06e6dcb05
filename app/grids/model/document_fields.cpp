#include "document_fields.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calc_fields.h"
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
// Calculated fields have names of at most 32 characters.
constexpr int kMaxNameTries = 9999;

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
Bound& Current() {
    static Bound bound;
    return bound;
}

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
    if (n == 0 || !buffer[0]) return false;
    name = buffer;
    return true;
}

bool FunctionName(int index, std::string& name) {
    const ExpressionSettingsRecord* s = Current().Settings();
    if (!s || index < 0 || index >= kBuiltinFunctionCount || !s->functionNames[index]) return false;
    name = s->functionNames[index];
    return true;
}

uint32_t MakeCalculatedField(const std::string& formula) {
    DocumentRecord* doc = Current().Doc();
    if (!doc) return 0;
    uint8_t* block = nullptr;
    if (schema::FormulaCompile(formula.c_str(), doc, kContextTable, 0, &block) != 0 || !block) return 0;
    char name[33] = {};
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::snprintf(name, sizeof name, "Grid formula %d", n);
        if (schema::FldFindByName(doc, name, kCalculatedFields) == 0) break;
    }
    const uint32_t id = schemaops::CalcFieldCreate(doc, name, block, 0);
    if (!id) schema::FormulaFree(block);  // the document did not take it
    return id;
}

}  // namespace

void InstallDocumentFieldServices(DocumentRecord* doc, const ExpressionSettingsRecord* settings) {
    Current() = Bound{doc, settings, false, nullptr};
    GridFieldServices& s = FieldServices();
    if (!doc) {
        s = GridFieldServices();
        return;
    }
    s.fieldType = FieldType;
    s.displayName = DisplayName;
    s.makeCalculatedField = MakeCalculatedField;
    s.functionName = settings ? FunctionName : nullptr;
}

void InstallDocumentFieldServices(ExpressionSettingsSource settings) {
    Current() = Bound{nullptr, nullptr, true, settings};
    GridFieldServices& s = FieldServices();
    s.fieldType = FieldType;
    s.displayName = DisplayName;
    s.makeCalculatedField = MakeCalculatedField;
    s.functionName = FunctionName;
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
        for (int start = 1; schema::FldNextForLayout(doc, start, &info) == 1; start = 0)
            columns.emplace_back(info.id, info.name);
    }
    return std::make_unique<GridSpec>(columns, measure);
}

}  // namespace grid
