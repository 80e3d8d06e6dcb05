/*
 * Turns a condition panel's operator and typed rows into a quoted summary, a stored item or the
 * text of a find condition. Wherever values are needed the rows come through UsedRows, so the
 * outputs agree on which rows count. For the find text, FindRow turns each row into a date
 * expression, a number or a quoted literal, and the first row it refuses ends the whole condition.
 */
#include "condition_modes.h"

#include <cstdlib>

#include "app_state.h"
#include "condition_operators.h"
#include "locale_settings.h"
#include "platform/win_resources.h"

namespace {

// An index past the operator table gives null, which AsstCondFindText answers with a default
// result.
const AsstConditionOperator* OperatorOf(const AsstPanelCondition& c) {
    const auto& ops = AsstConditionOperators();
    return c.op < ops.size() ? &ops[c.op] : nullptr;
}

std::string Quoted(const std::string& typed) { return "\"" + typed + "\""; }

std::string JoinAsList(const std::vector<std::string>& texts) {
    if (texts.empty()) return {};
    std::vector<const char*> list;
    // These pointers borrow from texts, so the strings must stay unchanged until the join returns.
    // The joined buffer is copied and then released with MemFree.
    for (const std::string& t : texts) list.push_back(t.c_str());
    char* joined = app::StrJoinValueList(static_cast<int>(list.size()), list.data(), 0);
    if (!joined) return {};
    std::string out = joined;
    app::MemFree(joined);
    return out;
}

// The rows a builder uses: list rows with a value, the single value, range
// rows with both values.
std::vector<AsstValuePair> UsedRows(const AsstPanelCondition& c) {
    std::vector<AsstValuePair> rows;
    for (const AsstValuePair& r : c.rows) {
        if (r.first.empty()) continue;
        // A range with one bound missing is skipped rather than treated as open: of the rows (5,
        // 10) and (7, empty) only the first is kept.
        if (c.grid == AsstGridKind::kRange && r.second.empty()) continue;
        rows.push_back({r.first, c.grid == AsstGridKind::kRange ? r.second : std::string()});
        // Empty rows were skipped above, so the single value is the first filled row, not
        // necessarily row 0.
        if (c.grid == AsstGridKind::kValue) break;
    }
    // Only the single value is cut, to 100 bytes; list and range values keep their full length.
    if (c.grid == AsstGridKind::kValue && !rows.empty() && rows[0].first.size() > 100) rows[0].first.resize(100);
    return rows;
}

// Shared by both item kinds; the callers add what identifies the field. Null comes back only for
// the single-value grid without a value, while a list or range grid with no usable rows still
// gives an item with an empty value list.
template <class Item>
std::unique_ptr<Item> MakeItem(const AsstPanelCondition& c) {
    const std::vector<AsstValuePair> rows = UsedRows(c);
    if (c.grid == AsstGridKind::kValue && rows.empty()) return nullptr;
    auto item = std::make_unique<Item>();
    item->op = c.op;
    if (c.grid != AsstGridKind::kNone) item->values = rows;
    return item;
}

bool IsPlainNumber(const std::string& s) {
    // Nine digits at most keep the number within 32 bits. Signs, spaces and decimal points fail
    // the digit test, while leading zeros pass and are kept as typed.
    if (s.empty() || s.size() > 9) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The number a month, day or year condition compares: the choice word's
// number or a typed number; empty when the text is neither.
std::string NumberOf(const AsstPanelCondition& c, int opName, const std::string& typed) {
    using namespace asstop;
    // The month ids are consecutive, so the offset gives 1 for kJanuary. A text that matches no
    // month word falls through to the plain number test at the end.
    if (opName == kMonth)
        for (int id = kJanuary; id <= kDecember; ++id)
            if (c.text && typed == c.text(id)) return std::to_string(id - (kJanuary - 1));
    // Sunday is matched apart from the other days because it is numbered 1, ahead of them, and
    // does not follow from the id offset.
    if (opName == kDay) {
        for (int id = kMonday; id <= kSaturday; ++id)
            if (c.text && typed == c.text(id)) return std::to_string(id - 40130);
        if (c.text && typed == c.text(kSunday)) return "1";
    }
    return IsPlainNumber(typed) ? typed : std::string();
}

std::string TodayText(const AsstFormulaWords& w) { return "@" + w.today + "()"; }

// The condition of one row; false when a value is not what the operator
// compares.
bool FindRow(const AsstPanelCondition& c, const AsstConditionOperator& op, const std::string& name,
             const AsstValuePair& row, const AsstFormulaWords& w, std::string* out) {
    using namespace asstop;
    const std::string tmpl = c.text ? c.text(op.formulaTemplateId) : std::string();
    const std::string& q = row.first;
    auto is = [&](int id) { return c.text && q == c.text(id); };
    if (c.choices == AsstChoiceSet::kMonths) {
        // These words need a function call instead of the operator's template. With the default
        // words, this month on a field Due gives if(InMonth(1,"Due")), and next month gives the
        // same with 2.
        if (is(kThisMonth) || is(kNextMonth)) {
            *out = "if(" + w.inMonth + "(" + (is(kThisMonth) ? "1" : "2") + "," + name + "))";
            return true;
        }
        if (is(kLastMonth)) {
            *out = "if(" + w.lastMonth + "(" + name + "))";
            return true;
        }
    }
    if (c.choices == AsstChoiceSet::kDays) {
        // The comma expression stores the text and then returns true. Tomorrow with the default
        // words becomes @Today()+1, left unquoted so that it is calculated and not compared as
        // text.
        if (is(kToday)) return *out = TodayText(w), true;
        if (is(kTomorrow)) return *out = TodayText(w) + "+1", true;
        if (is(kYesterday)) return *out = TodayText(w) + "-1", true;
    }
    // Here the template receives the field name and a bare number, unlike the literal cases below.
    // For a year, 2024 passes as typed, while abc gives an empty number and makes the row fail.
    if (op.nameId == kMonth || op.nameId == kDay || op.nameId == kYear) {
        const std::string n = NumberOf(c, op.nameId, q);
        if (n.empty()) return false;
        *out = AsstFormatText(tmpl, {name, n});
        return true;
    }
    // The choice words become 1 and 0, so the condition does not depend on the language of the
    // panel. Any other text is passed on as a quoted literal.
    if (c.choices == AsstChoiceSet::kYesNo) {
        *out = AsstFormatText(tmpl, {is(kYes) ? "1" : is(kNo) ? "0" : AsstFindLiteral(q)});
        return true;
    }
    if (c.grid == AsstGridKind::kRange)
        *out = AsstFormatText(tmpl, {AsstFindLiteral(q), AsstFindLiteral(row.second)});
    else
        *out = AsstFormatText(tmpl, {AsstFindLiteral(q)});
    return true;
}

}  // namespace

// The single blank for an operator without a value differs from the empty string that means no
// value was entered.
std::string AsstCondReadable(const AsstPanelCondition& c) {
    if (c.grid == AsstGridKind::kNone) return " ";
    const std::vector<AsstValuePair> rows = UsedRows(c);
    if (c.grid == AsstGridKind::kValue) return rows.empty() ? std::string() : Quoted(rows[0].first);
    std::vector<std::string> texts;
    const std::string between = c.text ? c.text(40141) : std::string("and");
    for (const AsstValuePair& r : rows)
        texts.push_back(c.grid == AsstGridKind::kRange ? Quoted(r.first) + " " + between + " " + Quoted(r.second)
                                                       : Quoted(r.first));
    return JoinAsList(texts);
}

std::unique_ptr<AsstFieldConditionItem> AsstCondFieldItem(const AsstPanelCondition& c) {
    auto item = MakeItem<AsstFieldConditionItem>(c);
    if (item) item->fieldId = c.fieldId;
    return item;
}

std::unique_ptr<AsstNamedConditionItem> AsstCondNamedItem(const AsstPanelCondition& c) {
    auto item = MakeItem<AsstNamedConditionItem>(c);
    if (item) {
        item->table = c.table;
        item->field = c.field;
    }
    return item;
}

AsstFormulaWords AsstReadFormulaWords(HMODULE library) {
    AsstFormulaWords w;
    // LoadStringA returns 0 when the string is not found, so the default name stays. A name is cut
    // to 19 characters, leaving room for the terminator.
    auto read = [library](UINT id, std::string* name) {
        char buffer[20] = {};
        if (library && LoadStringA(library, id, buffer, sizeof buffer) > 0) *name = buffer;
    };
    read(120, &w.today);
    read(187, &w.lastMonth);
    read(188, &w.inMonth);
    return w;
}

// O'Brien becomes 'O''Brien'; without the doubling the literal would end after the O.
std::string AsstFindLiteral(const std::string& typed) { return "'" + SqlDoubleApostrophes(typed) + "'"; }

std::string AsstFormulaName(const std::string& name) { return "\"" + name + "\""; }

AsstCondText AsstCondFindText(const AsstPanelCondition& c, const std::string& fieldName, char listSeparator,
                              const AsstFormulaWords& words) {
    AsstCondText result;
    const AsstConditionOperator* op = OperatorOf(c);
    if (!op) return result;
    // The scanner reads a doubled double quote in a name as an apostrophe:
    // such a name cannot be written.
    if (fieldName.find('"') != std::string::npos) {
        result.ready = false;
        result.badValue = fieldName;
        return result;
    }
    const std::string name = AsstFormulaName(fieldName);
    if (c.grid == AsstGridKind::kNone) {
        result.text = AsstFormatText(c.text ? c.text(op->formulaTemplateId) : std::string(), {});
        return result;
    }
    for (const AsstValuePair& row : UsedRows(c)) {
        std::string e;
        if (!FindRow(c, *op, name, row, words, &e)) {
            // Text from earlier rows is thrown away, so a refused value never leaves a partial
            // condition behind.
            result.ready = false;
            result.badValue = row.first;
            result.text.clear();
            return result;
        }
        // The separator goes in front of every piece but the first, so none is left at the end.
        if (!result.text.empty()) result.text += listSeparator;
        result.text += e;
    }
    return result;
}
