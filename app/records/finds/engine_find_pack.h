// The packed form of an engine find inside a FIND record: its request-row
// and table-row counts, then one group of condition parts per table and
// request row, each part with its operands by value type, and a 0 end.
#pragma once

#include <cstdint>

#include "document_records.h"

struct EngineFind;

namespace finds {

// Status of a packed find that cannot be written or read (an operand type
// outside the table, a marker, table or part out of range).
inline constexpr int kPackRefused = 2;

// Bytes of the packed form, the u32 marker 1 included; 0 when an operand
// type cannot be packed.
uint32_t EngineFindPackedSize(const EngineFind* find);
// Writes the packed form after its marker to the record being stored.
int EngineFindWrite(const EngineFind* find);
// Reads a packed find (after its marker) into a new engine find whose
// tables and fields are checked against the document; 0, the reader's
// status, 2, or -1000. Nothing is left allocated on failure.
int EngineFindRead(DocumentRecord* doc, EngineFind** find);

}  // namespace finds
