// Fields a change of a row leaves as they are stored: a change writes only
// the fields whose values the user changed, so that what a field cannot
// show (a text longer than the field, trailing blanks, seconds and
// fractions, digits beyond a double's) survives an edit of another field.
#pragma once

#include <cstdint>
#include <vector>

#include "odbc_driver.h"

struct RecordBuffer;

namespace lqodbc {

// The change map a change of `buffer` is written with: `changeMap` (every
// field when none) less each field whose value in the record is the one the
// stored row gives when read now. The row is read on the slot's statement.
// `out` stays empty when nothing is left out (the given map holds). A row no
// longer there leaves `out` empty: the change itself then reports it.
int KeepUntouchedFieldsStored(OdbcTableRecord& t, OdbcStatementSlot* slot, RecordBuffer* buffer,
                              const uint8_t* changeMap, std::vector<uint8_t>& out);

}  // namespace lqodbc
