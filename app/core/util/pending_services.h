// Functions of the application core that later work fills in. Until then
// each gives the answer of the empty state, as listed beside it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

// Selects the view's current part in the layout. Empty state: nothing.
void LayoutSelectPart(void* layout, void* view);
// The application's printer DC, created on demand with `create`. Empty
// state: the DC the application object holds (none until print set-up).
HDC PrintRefreshDefaultPrinter(int create);

}  // namespace app

struct DocumentRecord;
struct TableRecord;
struct FieldRecord;

namespace app {

// The table record of a 1-based table id (0x7FFF calculated fields, 0x7FFE
// variables); null when the document has no such table.
const TableRecord* DocGetTable(const DocumentRecord* document, uint16_t tableId);
// The field record of a FieldId; null when there is none.
const FieldRecord* FldGetById(const DocumentRecord* document, uint32_t fieldId);

}  // namespace app
