// A condition panel's input as the other assistants take it: readable text
// for the summary, items for the stored query, and the condition entered
// into a programmatic find.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query_items.h"
#include "sql_text.h"

// Which builder the panel's grid takes.
enum class AsstGridKind { kList, kValue, kRange, kNone };

struct AsstPanelCondition {
    AsstGridKind grid = AsstGridKind::kList;
    AsstChoiceSet choices = AsstChoiceSet::kNone;  // on the choice grid
    uint32_t fieldId = 0;
    std::string table, field;                      // as the panel shows them
    uint16_t op = 0;                               // index into the operators
    std::vector<AsstValuePair> rows;               // typed values (range: lower, upper)
    // The language bundle's strings (choice words, templates, 40141).
    std::function<std::string(int)> text;
};

// Mode 1: the values as typed, each in double quotes (list: joined as the
// locale joins a list; range: "A" and "B"); a blank for an operator without
// value; empty with no value.
std::string AsstCondReadable(const AsstPanelCondition& c);

// Modes 2 and 4: the condition as an item, values as typed. The single
// value builder answers null without a value.
std::unique_ptr<AsstFieldConditionItem> AsstCondFieldItem(const AsstPanelCondition& c);
std::unique_ptr<AsstNamedConditionItem> AsstCondNamedItem(const AsstPanelCondition& c);

// The expression library's names the find conditions use.
struct AsstFormulaWords {
    std::string today = "Today", lastMonth = "LastMonth", inMonth = "InMonth";
};
// Read from the expression library's language bundle (names it lacks keep
// their English form).
AsstFormulaWords AsstReadFormulaWords(HMODULE expressionLanguage);

// A typed value as one literal of a find condition: quoted, apostrophes
// doubled, so that separators, ranges and wildcards in it stay text.
std::string AsstFindLiteral(const std::string& typed);
// A field name as the formula scanner reads a name.
std::string AsstFormulaName(const std::string& name);

// Mode 3: the find condition text on the field (`fieldName` its display
// name): the rows joined by the list separator. Not ready, with the value,
// when a month, day or year is not one, or the field's name cannot be
// written.
AsstCondText AsstCondFindText(const AsstPanelCondition& c, const std::string& fieldName, char listSeparator,
                              const AsstFormulaWords& words);
