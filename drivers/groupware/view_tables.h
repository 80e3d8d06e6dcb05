// Tables of this driver: views open with the document key field and one field
// per view column (item types sampled from the view's first document), and
// are read in the view's order.
#pragma once

#include <cstdint>

#include "vorlo_records.h"

namespace lqvorlo {

// The item name behind field i of a table.
const char* FieldItemName(const VorloTable& table, uint32_t field);
bool IsKeyField(const VorloTable& table, uint32_t field);

// The bytes one record image of these fields takes: the id, the record's
// head and each field's offset, flag byte and value.
uint32_t RecordSizeOf(const FieldDescriptor* fields, uint32_t count);

// Ends the computes of the table's field formulas (record changes start them).
void EndFieldComputes(VorloTable& table);

// Builds one record image from a view entry's summary into `out` (room
// bytes); -2000 when it does not fit.
int BuildRecordFromSummary(const VorloTable& table, uint32_t id, const uint8_t* unid, const uint8_t* summary,
                           uint8_t* out, uint32_t room);

// Builds one record image from an open document. With the truncation check
// a text longer than its field stops the record with -4 (the field's number
// in `field`); fields up to `unchecked` are read without the check (-1: none).
int BuildRecordFromDocument(const VorloTable& table, uint32_t id, uint32_t document, bool truncationCheck,
                            int32_t unchecked, uint8_t* out, uint32_t room, int32_t& field);

}  // namespace lqvorlo
