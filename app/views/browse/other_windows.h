// What one window writes, the other windows over the same table file show:
// a record changed, added or deleted through one view is shown by every
// other view of a table over that file (another window of the document, or
// another document), without waiting for something to repaint it.
#pragma once

#include <cstdint>

#include "editing.h"

struct DocumentRecord;

namespace browse {

// The records code's announcement of a written record (installed by
// InstallBrowse): every other view in browse mode that shows a table over
// the written table's file reads its rows again; a record it shows that was
// deleted gives way to the next one (else the previous one) and leaves its
// found set; an added or deleted record makes the other documents count the
// table again. A view with an edit of its own keeps it (its commit compares
// with the file and asks).
void ShowWrittenRecordElsewhere(DocumentRecord* doc, uint16_t table, const uint8_t* image, editing::RecordWrite what);

}  // namespace browse
