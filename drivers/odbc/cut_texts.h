// Texts the data source holds longer than their fields show: a change of a
// row writes such a text only when the user changed what was shown, so that
// an edit of another field never cuts the stored text.
#pragma once

#include <cstdint>
#include <vector>

#include "odbc_driver.h"

struct RecordBuffer;

namespace lqodbc {

// The change map a change of `buffer` is written with: `changeMap` (every
// field when none) less each text field that the stored row holds longer
// than the field and whose value in the record is still the text shown.
// `out` stays empty when nothing is left out (the given map holds); the
// stored row is read (on the slot's statement) only when a field the change
// writes was ever seen cut. A row no longer there leaves `out` empty: the
// change itself then reports it.
int KeepCutTextsStored(OdbcTableRecord& t, OdbcStatementSlot* slot, RecordBuffer* buffer, const uint8_t* changeMap,
                       std::vector<uint8_t>& out);

}  // namespace lqodbc
