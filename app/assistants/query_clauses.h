// The FROM list and the inner-join conditions of the SQL assistant's
// statement, made from the chosen tables and the joins of its scratch
// document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sql_text.h"

struct DocumentRecord;
struct TableRecord;
class AsstChosenTableList;

// Whether a table's source speaks its own SQL.
using AsstSpeaksSql = std::function<bool(const TableRecord*)>;

// What the names of a table of the scratch document are written from.
SqlTableFacts AsstTableFacts(const TableRecord* table, bool speaksSql);
// The field's plain name qualified by its table; empty for a field that
// is not there.
std::string AsstColumnText(DocumentRecord* scratch, uint32_t fieldId, const AsstSpeaksSql& speaksSql);

// 1 when a join of kind 2 or 3 has the table on either side.
bool AsstTableInOuterJoin(const DocumentRecord* scratch, uint16_t tableId);
// The FROM list over the chosen tables in their order; null without tables.
std::optional<std::string> AsstChosenFromList(const AsstChosenTableList& chosen, const AsstSpeaksSql& speaksSql);
// "a = b" for every valid field pair of every inner join, joined by " AND ";
// null when there is none.
std::optional<std::string> AsstInnerJoinText(DocumentRecord* scratch, const AsstSpeaksSql& speaksSql);
