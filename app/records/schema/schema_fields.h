// Field changes on a document's schema (a working copy of the field
// definition dialog, or a document itself): adding a field to its table
// and to every table of its alias group, deleting one (its slot stays,
// nameless, so that the other ids keep their meaning), changing one in
// place or moving it between the ordinary, calculated and variable kinds.
//
// Links in a working copy: a field's copy mark names the field it stands
// for in the document the copy was made from (its own id for a field added
// to the copy); its remap id is the id it had when the copy was made.
#pragma once

#include <cstdint>
#include <vector>

#include "document_records.h"

namespace schemaops {

// Change flags of an edited definition: which parts replace the field's.
inline constexpr uint32_t kChangeFormula = 0x01;
inline constexpr uint32_t kChangeAutoEnter = 0x04;
inline constexpr uint32_t kChangeValidation = 0x08;
inline constexpr uint32_t kChangeValueListA = 0x10;
inline constexpr uint32_t kChangeValueListB = 0x20;
inline constexpr uint32_t kChangeSummary = 0x80;
// Option bits a field keeps from its old definition.
inline constexpr uint16_t kOptionsKept = 0x3020;
inline constexpr uint16_t kOptionIndexed = 0x0010;
// Field changed mark (bit 0 of the changed flags).
inline constexpr uint8_t kFieldChanged = 0x01;

// The alias group a table belongs to (high byte of its flags; 0: none).
inline uint8_t GroupOf(const TableRecord* t) { return static_cast<uint8_t>(t->tableFlags >> 8); }
// Engine field number of a field the table does not hold yet.
inline constexpr uint32_t kNoEngineField = 0xFFFFFFFFu;

// 0x7FFF for a record with a formula, 0x7FFE for a variable, else tableId.
uint16_t FieldHomeTable(const FieldRecord& field, uint16_t tableId);
// The tables of tableId's alias group, tableId first; just tableId outside
// a group (and for the calculated and variable tables).
std::vector<uint16_t> AliasGroupOf(DocumentRecord* doc, uint16_t tableId);
// The first table of tableId's alias group (tableId outside a group).
uint16_t AliasGroupBase(DocumentRecord* doc, uint16_t tableId);

// Appends the record to the table, taking over its sub-records; the new
// id, or 0 when memory runs out (the record then still owns them).
uint32_t TblAppendField(FieldRecord* field, DocumentRecord* doc, uint16_t tableId);
// Adds the record to its home table (and to the other tables of an
// ordinary table's alias group, each with a copy); the id in the home
// table, or 0.
uint32_t FldAddToDoc(FieldRecord* field, DocumentRecord* doc, uint16_t tableId);
// Frees the field's definition and clears its name, in its table and in
// every alias of it.
void FldDeleteFromDoc(DocumentRecord* doc, uint32_t fieldId);
// Replaces the field's definition in place (and in its aliases) with the
// edited record's parts that changeFlags names; the field id.
uint32_t FldUpdateDefinition(FieldRecord* edited, DocumentRecord* doc, uint16_t tableId, uint32_t fieldId,
                             uint32_t changeFlags);
// As FldUpdateDefinition, or, when the edited record moves the field to
// another kind, deletes it and adds a new field that stands for it. The
// field's id afterwards; 0 when memory runs out.
uint32_t FldChangeKind(FieldRecord* edited, DocumentRecord* doc, uint16_t tableId, uint32_t fieldId,
                       uint32_t changeFlags);
}  // namespace schemaops
