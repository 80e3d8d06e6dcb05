// What the field rules need to know about a grid row's field, its table and
// the table's data source before a type change, a delete or an add: asked
// of the working copy, of the document as it was before the dialog, and of
// the engine (or the hooks tests install in FieldDefSource).
#pragma once

#include <cstdint>

#include "document_records.h"
#include "type_change_rules.h"

namespace fielddef {

struct RowFacts {
    fields::FieldChangeFacts facts;
    TableRecord* table = nullptr;          // the table in the working copy
    const FieldRecord* stored = nullptr;   // the field in the document before the dialog, or null
    int typeIndex = 0;                     // the table's row of the engine's type table
};

// Facts of field `fieldId` (0: a new row) of kind `kind` in table `tableId`
// of the working copy; live is the document before the dialog (null for a
// table being made).
RowFacts GatherRowFacts(DocumentRecord* working, DocumentRecord* live, uint16_t tableId, uint32_t fieldId, int kind);

// Whether the table's data source takes a field of kind `kind` (144..152):
// mode 1 for a field it is to create, mode 2 for a change. context: the
// RowFacts asked about.
bool DataSourceAcceptsKind(int mode, int kind, void* context);

// Whether the data source of the type can restructure its tables.
bool DataSourceRestructures(int typeIndex);

}  // namespace fielddef
