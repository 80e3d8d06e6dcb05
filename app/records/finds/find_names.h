// Named finds: looking a find up by name, storing and deleting names,
// unique names, running a named find, and copying finds with their names
// and macro references into another document.
#pragma once

#include <cstdint>

#include "document_records.h"

namespace finds {

// String ids: the reserved name (all records, the first entry of the find
// combo) and the name that stands for the current view's find; message of
// a reserved or taken name.
inline constexpr int kStringAllRecords = 9686;
inline constexpr int kStringCurrentFind = 9687;
inline constexpr int kMsgNameTaken = 55689;
// Longest text of the two names read from the language library.
inline constexpr int kReservedNameLength = 40;

// The index of the find with that name, 0 when none: the text of string
// 9687 means the current view's found-set find, an empty name that find
// when it is in use and unnamed, any other name the first find in use that
// has it exactly.
uint16_t FindLookupByName(DocumentRecord* doc, const char* name);
// Gives find `index` of the current document a name (from the view's
// found set with fromView); its index, 0 when refused.
uint16_t FindStoreNamed(uint16_t index, const char* name, bool fromView);
// Commits the current record and runs the named find for the current view;
// -1 when the commit is refused or the name unknown, else the run's result.
int FindRunNamed(const char* name);
// 1 when the find has a name and is not the current view's found-set find.
int FindCanReplace(uint16_t index, bool beep);
// Drops a find's name and the name's reference; the document is changed.
void FindDeleteNamed(uint16_t index);
// Finds last made in the layout `oldName` (case-insensitive) now name `newName`.
void FindRenameLayoutRefs(DocumentRecord* doc, const char* newName, const char* oldName);
// Makes the name in `name` (64 bytes) unique among the document's finds:
// trailing digits count on from their number, else " 2", " 3", ...
void FindMakeUniqueName(const DocumentRecord* doc, char* name);
// Copies a find (with its name made unique) into `destination`, once: a
// find copied before only gains a reference there. 0 and 0xFFFF stay.
uint16_t FindCopyToDoc(DocumentRecord* destination, DocumentRecord* source, uint16_t index);
// Copies every named find of `source` and maps the finds its macros keep.
void FindCopyAllToDoc(DocumentRecord* destination, DocumentRecord* source);

}  // namespace finds
