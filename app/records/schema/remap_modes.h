// The three ways the stored ids of a document are renumbered: mapping
// every id through a source schema's links (mode 1), cleaning up after the
// fields changed (mode 2: what depends on a field's type is re-typed, what
// no longer resolves is dropped, the views refresh their field objects),
// and renumbering the calculated fields densely (mode 3, after a load).
#pragma once

#include <cstdint>

#include "document_records.h"

struct ExpressionList;

namespace schemaops {

inline constexpr int kRemapMap = 1;
inline constexpr int kRemapClean = 2;
inline constexpr int kRemapCalcFields = 3;

// Option bit of a field that something of the document uses and that the
// field definition dialog therefore keeps (a join side).
inline constexpr uint16_t kOptionInUse = 0x0020;

// Runs one mode over doc; mode 1 reads the links of `source`. Returns
// whether a view window had to be replaced (mode 2), else 0.
int DocRemapFieldIds(DocumentRecord* doc, const DocumentRecord* source, int mode);

// Mode 3: every named calculated field gets the next number in order, the
// nameless (deleted) ones go, and every id that names a calculated field
// follows. True when a field moved.
bool DocRenumberCalcFields(DocumentRecord* doc);

// Mode 2 on its own: use marks cleared and set again (join sides),
// variable values, formulas and find conditions re-typed against their
// fields, order lists completed, the rows' record layout renewed, and the
// views refresh their objects (installed pass).
int DocCleanAfterRemap(DocumentRecord* doc);

// Re-types the field references of compiled byte code against doc's
// fields (type and value size); a reference to a field that is gone or a
// picture becomes none. False when a reference was dropped.
bool CodeRetype(uint8_t* code, DocumentRecord* doc);

// The same for a sort or key list: parts on a field that is gone or a
// picture are removed, and a list left without parts is freed (null).
void SortListRetype(ExpressionList** list, DocumentRecord* doc);

// The same for a list of expressions (an older Find step's inline find):
// its references re-typed, those to a field that is gone or a picture
// becoming none. False when the list had references and none is left.
bool ExprListRetype(ExpressionList* list, DocumentRecord* doc);

// The views' part of the clean-up: every field object bound to its field
// again (what it caches of the field's type refreshed), and objects on
// fields that are gone left on none.
using ViewsFixPass = void (*)(DocumentRecord* doc);
ViewsFixPass SetViewsFixPass(ViewsFixPass pass);

}  // namespace schemaops
