/*
 * Turns a field and a grouping option into a new calculated field. The text step picks a formula
 * pattern and a name pattern by data type and fills in the field's names; the grouping step
 * compiles that formula, finds a free name, creates the field and, for some date groups, looks up
 * a display format. String ids are computed from the option, so the option limits and the order of
 * the language strings must stay in step.
 */
#include "field_grouping.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "calc_fields.h"
#include "display_format.h"
#include "field_values.h"
#include "format_list.h"
#include "format_templates.h"
#include "formulas.h"
#include "locale_settings.h"
#include "message_box.h"
#include "names.h"
#include "schema.h"

namespace asst {

namespace {

// Indexed by option minus one, so option 3 means ranges of 50.
constexpr int kNumberRanges[] = {10, 25, 50, 100, 500};
constexpr int kDateOptions = 5;
constexpr int kTimeOptions = 2;
// Display names as the calculated-field code writes them into formulas:
// quoted where the formula language needs it, the table only where the
// name alone would not say which field.
constexpr uint32_t kFormulaNameFlags = schema::kNameQuote;
constexpr uint16_t kContextTable = 1;
constexpr int kTextSize = 512;

// A string that cannot be loaded comes back empty, which later makes AsstGroupingText return
// false.
std::string LoadFormula(int id) {
    char text[kTextSize] = {};
    return app::LoadStringLocalized(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

std::string LoadName(int id) {
    char text[kTextSize] = {};
    return app::UtilLoadString(id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

// The language strings are printf formats of our own bundle; the values
// are passed, never spliced into the format.
template <typename... Args>
std::string Format(const std::string& pattern, Args... args) {
    if (pattern.empty()) return std::string();
    char out[kTextSize] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // Text beyond 511 characters is cut. Arguments the pattern does not use are ignored, so one
    // call can serve patterns that name the field once or twice.
    std::snprintf(out, sizeof out, pattern.c_str(), args...);
#pragma GCC diagnostic pop
    return out;
}

// The date patterns of the month, quarter and week groups (the groups are
// dates: the first day of their period).
int DatePatternString(int option) {
    switch (option) {
    case 2: return kStringMonthGroupPattern;
    case 3: return kStringQuarterGroupPattern;
    case 5: return kStringWeekGroupPattern;
    default: return 0;
    }
}

// The document's display format of a date group; 0 for none.
uint16_t DateGroupFormat(DocumentRecord* doc, int option) {
    const int patternId = DatePatternString(option);
    if (!patternId) return 0;
    const std::string pattern = app::UtilLoadText(patternId);
    char templateText[kTextSize] = {};
    if (pattern.empty() ||
        app::LoadStringLocalized(records::kStringDateFormatTemplate, templateText, sizeof templateText) <= 0)
        return 0;
    // A compiled length no greater than the header means the pattern produced no format, and the
    // group then has none.
    std::vector<uint8_t> blob(records::kFormatBlobMax);
    if (records::FmtCompileArgFormula(templateText, blob.data(), pattern.c_str()) <= records::kFormatHeaderSize)
        return 0;
    return records::FmtFindOrAdd(doc, blob.data());
}

}  // namespace

// The display name goes into the formula, where it has to be found again, while the plain field
// name goes into the new field's name.
bool AsstGroupingText(DocumentRecord* doc, uint32_t fieldId, int option, GroupingText* out) {
    const FieldRecord* field = doc ? schema::FldGetById(doc, fieldId) : nullptr;
    if (!field || !out || option <= 0) return false;
    char display[256] = {};
    if (!schema::FldGetDisplayName(doc, fieldId, display, sizeof display, kFormulaNameFlags) || !display[0])
        return false;
    const char* name = field->name;
    switch (field->dataType) {
    case schema::kTypeNumber: {
        if (option > static_cast<int>(std::size(kNumberRanges))) return false;
        // Option 3 on a number field gives 50: a value of 73 divided by 50, truncated and
        // multiplied by 50 falls in group 50.
        const int range = kNumberRanges[option - 1];
        out->formula = Format(LoadFormula(kStringGroupFormula), display, range, range);
        out->name = Format(LoadName(kStringGroupName), range, name);
        break;
    }
    case schema::kTypeText:
        // For texts the option is itself the number of leading characters, with no upper limit
        // here.
        out->formula = Format(LoadFormula(kStringGroupFormula + 1), display, option);
        out->name = Format(LoadName(kStringGroupName + 1), option, name);
        break;
    case schema::kTypeDate:
        if (option > kDateOptions) return false;
        // Option 1 loads 38182 and option 5 loads 38186, the last date formula.
        out->formula = Format(LoadFormula(kStringGroupFormula + 1 + option), display, display);
        out->name = Format(LoadName(kStringGroupName + 1 + option), name, name);
        break;
    case schema::kTypeTime:
        if (option > kTimeOptions) return false;
        out->formula = Format(LoadFormula(kStringGroupFormula + 6 + option), display, display);
        out->name = Format(LoadName(kStringGroupName + 6 + option), name, name);
        break;
    case schema::kTypeBoolean: {
        // The whole value as text: more leading characters than it can have.
        const std::string pattern = LoadFormula(kStringGroupFormula + 1);
        // The option plays no part in this length. For a 12-character pattern and the name ACTIVE
        // it is 12 + 6 + 3 = 21.
        const int all = static_cast<int>(pattern.size() + std::strlen(display) + 3);
        out->formula = Format(pattern, display, all);
        out->name = name;
        break;
    }
    default: return false;
    }
    return !out->formula.empty() && !out->name.empty();
}

// Returns 0 both on failure and when the group needs no format, so a caller learns of success only
// from a changed *fieldId.
uint16_t AsstGroupField(DocumentRecord* doc, uint32_t* fieldId, int option) {
    if (!fieldId || option == 0) return 0;
    GroupingText text;
    if (!AsstGroupingText(doc, *fieldId, option, &text)) return 0;
    uint8_t* formula = nullptr;
    const int status = schema::FormulaCompile(text.formula.c_str(), doc, kContextTable, 0, &formula);
    if (status != 0 || !formula) {
        app::ShowMessageId(kMsgGroupingNotCompiled, MB_ICONEXCLAMATION, {app::MsgArg(status)});
        return 0;
    }
    char name[schemaops::kCalcNameSize] = {};
    schemaops::CalcMakeNameFree(doc, text.name, name, &schemaops::CalcNameTaken);
    const uint32_t made = schemaops::CalcFieldCreate(doc, name, formula, 0);
    if (!made) {
        // The compiled formula is released here only when no field was created; after success it
        // must not be freed here, as the new field uses it.
        schema::FormulaFree(formula);
        return 0;
    }
    *fieldId = made;
    // The format depends on the type of the new field, not the source: a year taken from a date is
    // a number and gets 0.
    const FieldRecord* grouped = schema::FldGetById(doc, made);
    return grouped && grouped->dataType == schema::kTypeDate ? DateGroupFormat(doc, option) : 0;
}

}  // namespace asst
