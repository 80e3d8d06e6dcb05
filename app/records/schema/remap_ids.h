// Renumbering the field ids a document stores after its fields moved: the
// old-to-new correspondence is read from the links of a source schema (the
// schema the stored ids were written against): each field of the source
// holds its new id in its remap id (0: the field has no new id), each
// placed calculated-field entry likewise.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace schemaops {

// What a remap walks over.
inline constexpr uint32_t kPassPlacedCalcs = 0x01;   // placed calculated-field entries
inline constexpr uint32_t kPassDefinitions = 0x02;   // formulas, auto-enter, validation, order lists
inline constexpr uint32_t kPassFinds = 0x04;         // conditions, field lists, sorts and keys of finds
inline constexpr uint32_t kPassJoins = 0x08;         // both sides of every join
inline constexpr uint32_t kPassViews = 0x10;         // the field objects of the views (installed)
inline constexpr uint32_t kPassMacros = 0x20;        // the steps of the document's macros (installed)
inline constexpr uint32_t kPassLookups = 0x40;       // the source table and fields of lookup tables
inline constexpr uint32_t kPassAll = 0xFF;
// Table ids follow the source's table links too (joins, finds, alias
// groups, the views' panels). Only callers that gave every table of the
// source a link ask for it; the others renumber fields within their tables.
inline constexpr uint32_t kPassTableIds = 0x100;

// Message naming a table whose joins were dropped because it went.
inline constexpr int kMsgJoinTableGone = 33137;

// The new id of a field of `source`; 0xAAAAAAAA when it has none.
// 0xAAAAAAAA stays. A deleted field (no name) whose link names another
// field of the source follows that field's link.
uint32_t FldRemapId(const DocumentRecord* source, uint32_t fieldId);

// The new id of table `tableId` of `source` (its link); 0xAAAA when the
// table has no link. 0xAAAA and 0x7FFD stay, as does every id while the
// calculated fields are renumbered.
uint16_t TblRemapId(const DocumentRecord* source, uint16_t tableId);

// While set, FldRemapId keeps every id outside the calculated and placed
// tables as it is (the calculated fields alone are being renumbered).
void SetRenumberingCalcFields(bool on);

// Maps every stored id of doc that `passes` names through source's links.
// An id without a new one becomes none: a find condition on it is dropped,
// a sort part on it removed, a join pair on it reported.
void DocRemapWithLinks(DocumentRecord* doc, const DocumentRecord* source, uint32_t passes);

// The views' pass: every field object of every layout of the document is
// given the mapping routine. The views install it; without views there is
// nothing to map.
using FieldIdMapper = uint32_t (*)(uint32_t fieldId, void* context);
using ViewsRemapPass = void (*)(DocumentRecord* doc, FieldIdMapper map, void* context);
ViewsRemapPass SetViewsRemapPass(ViewsRemapPass pass);

// The views' pass over table ids: the tables the layouts' panels list.
using TableIdMapper = uint16_t (*)(uint16_t tableId, void* context);
using ViewsTableRemapPass = void (*)(DocumentRecord* doc, TableIdMapper map, void* context);
ViewsTableRemapPass SetViewsTableRemapPass(ViewsTableRemapPass pass);

// Maps the field ids of compiled byte code (a formula's code) in place;
// false when a reference was dropped.
bool CodeRemap(uint8_t* code, const DocumentRecord* source);
// Maps the references of a formula block (head and code) in place; false
// when a reference was dropped.
bool FormulaRemap(uint8_t* block, const DocumentRecord* source);
// Maps every reference of an expression list in place, a reference without
// new id becoming none; false when one was dropped.
bool ExprListRemap(ExpressionList* list, const DocumentRecord* source);
// Maps a sort or key list in place; parts on a field without new id are
// removed, and a list left without parts is freed (null).
void SortListRemap(ExpressionList** list, const DocumentRecord* source);
// The parts of a sort or key list that are one reference to none removed;
// a list left without parts is freed (null).
void SortListDropNoneParts(ExpressionList** list);

}  // namespace schemaops
