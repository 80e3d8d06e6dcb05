// Refreshing a document's schema from its tables: another program may have
// added, deleted, retyped, reordered or renamed fields of a table file.
// The engine's field lists are matched with the document's fields by name
// (and data type; a long name also in its short dBASE form for those files); a matched field keeps its definitions (formats,
// auto-enter, validation, value lists) at its new position, and every id
// the document stores follows it. The user is asked before fields the
// document knows disappear: Yes opens the field-mapping dialog on the pairs
// found by name (old fields the source, the new lists the target), as does
// a used field left without partner; the pairs confirmed there replace
// those by name.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "field_id_map.h"

namespace schemaops {

// Question when fields of the tables no longer match the document
// (Yes, No, Cancel).
inline constexpr int kMsgFieldsNoLongerMatch = -9906;
// A field the document uses (a join side) has no partner in its table's
// new field list: its name (twice) and its table's.
inline constexpr int kMsgUsedFieldLost = 33136;

// 1 on success (also when nothing changed), 0 when the user cancelled or a
// field list cannot be read (the document is then unchanged).
int DocRefreshSchema(DocumentRecord* doc);
// The same, with the fields of one table paired through a map (source: the
// document's field, target: the field at its new place) instead of by name.
int DocRefreshSchemaMapped(DocumentRecord* doc, const FieldIdMap* map, uint16_t mappedTable);

}  // namespace schemaops
