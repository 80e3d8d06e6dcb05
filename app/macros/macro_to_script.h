// A macro turned into script text: one or more lines per step that call the
// program's script objects, comment lines for steps without a script form.
// What the text needs of the document (field names, formula texts, named
// finds, sorts, page counts) comes through `ScriptTextSource`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macro_model.h"

struct ExpressionList;

namespace macros {

// One key of a stored sort.
struct ScriptSortKey {
    std::string table;
    std::string field;
    bool inFirstTable = true;
    bool descending = false;
};

// A named find as script objects see it: conditions (each joining the one
// before with And or Or), then at most one duplicate, distinct or top/lowest
// part, and the sort it carries.
struct ScriptFindCondition {
    std::string field;
    std::string condition;
    bool orWithPrevious = false;
};

enum class ScriptFindExtra { kNone, kDuplicates, kDistinct, kTopLowest };

struct ScriptFindText {
    std::vector<ScriptFindCondition> conditions;
    ScriptFindExtra extra = ScriptFindExtra::kNone;
    std::vector<std::string> fields;  // duplicate and distinct fields; the top/lowest field first
    int duplicateMode = 0;            // 2: exclude the first of each group
    int count = 0;                    // top/lowest: how many
    int topKind = 1;                  // 1 top, 2 top percent, 3 lowest, 4 lowest percent
    std::optional<std::vector<ScriptSortKey>> sort;
};

class ScriptTextSource {
public:
    virtual ~ScriptTextSource() = default;
    // The display name of a field (flags as the schema's display names).
    virtual std::string FieldName(uint32_t field, int flags) = 0;
    // 1 text, 2 date, 3 time, other kinds otherwise.
    virtual int FieldType(uint32_t field) = 0;
    // A formula's text; nothing when it cannot be produced.
    virtual std::optional<std::string> FormulaText(const uint8_t* formula) = 0;
    virtual std::optional<ScriptFindText> FindText(int find) = 0;
    virtual std::vector<ScriptSortKey> SortKeys(const ExpressionList* sort) = 0;
    virtual int PageCount() = 0;
    // The name of macro n or of procedure n - 8001; empty when there is none.
    virtual std::string MacroName(int n) = 0;
    // The document's field names, tables in order and fields in order.
    virtual std::vector<std::string> FieldNames() = 0;
};

// The numbers of the script variables declared so far in one conversion
// or recording; each starts at 1.
struct ScriptVariableCounters {
    int finds = 1;
    int duplicates = 1;
    int topLowest = 1;
    int distinct = 1;
    int sorts = 1;
};

std::string MacroToScript(const Macro30& macro, ScriptTextSource& source, ScriptVariableCounters& counters);
std::string MacScriptFind(const ScriptFindText& find, ScriptTextSource& source, ScriptVariableCounters& counters);
std::string MacScriptSort(const std::vector<ScriptSortKey>& keys, ScriptVariableCounters& counters);

// A text as a script string literal: in double quotes, a double quote
// inside written twice.
std::string MacScriptQuoted(const std::string& text);

}  // namespace macros
