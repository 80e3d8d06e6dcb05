// The steps of opening a stored table that follow the engine's choice of
// path: the stored password handed to the engine, SQL tables, and taking
// over an engine table once it is open.
#pragma once

#include <cstdint>

#include "document_records.h"
#include "qengine.h"
#include "table_open.h"

namespace docopen {

// The access flags the engine's open gets for table t: its open mode (16
// when the load builds no indexes, else 8), read-only (0x01) when the
// caller asks for it or the users list restricts the table (restricted
// set), and 0x20 for the load's driver tables.
uint32_t TableAccessFlags(const DocumentRecord* doc, const TableRecord* t, const OpenContext& context, int readOnly,
                          bool* restricted);

// The stored password the engine gets for table t: none while the users
// list allows everything; the second (read-only) one for read-only access
// when it is stored, else the first when stored.
const uint8_t* TableOpenPassword(const DocumentRecord* doc, const TableRecord* t, uint32_t accessFlags);

// Takes over an engine table just opened for table n: the field list and
// record buffer (kOpenNoFieldList, the handle closed, when they cannot be
// built), the write right, the access marks of the engine's answer
// (block word 0; -9820 reported when it says write access was refused),
// the data-source type code it returned (block word 1) and the record
// count. 0 or kOpenNoFieldList.
int FinishTableOpen(DocumentRecord* doc, uint16_t n, TableHandle* handle, const OpenParameterBlock& block,
                    bool restricted, uint32_t* access);

// Opens table n from its stored SQL text: refused (kOpenNotFound) while
// the load does not want SQL tables, else the statement runs through the
// engine with the table's connection. 0, kOpenNotFound, kOpenNoFieldList
// or the engine's status.
int OpenSqlTable(DocumentRecord* doc, uint16_t n, const OpenContext& context, int readOnly, uint32_t* access);

// Whether the table counts as remote SQL (the preferences' per-table
// setting): table property 9 reads 1, or the driver does not answer it
// (-3001).
bool TblIsRemoteSql(TableHandle* table);

}  // namespace docopen
