// The value tables of a view's summary maps (crosstab cells and headers)
// filled from the view's records: one pass over the found set, else over
// every record of the main table, each record read as the view shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "value_table.h"
#include "view_data_state.h"

namespace foundsets {

// A field's value in the record a row shows, as a break value: numbers,
// dates, times and booleans as numbers, texts (trailing blanks dropped) as
// texts; blank when the record has none.
summaries::KeyValue ViewKeyValue(DocumentRecord* doc, uint32_t fieldId, Row* row);

// The text of a crosstab header: the value at `position` of a dimension
// (key field index) formatted as the field shows it in `format` (0: the
// plain display form); for a calculated field whose formula is not
// evaluated per record, the summary label (string 10300); empty past the
// end or for a blank value.
std::string SumHeaderText(DocumentRecord* doc, const summaries::ValueTable& table, size_t dimension, size_t position,
                          uint16_t format = 0);

// Fills every value table of the state's maps in one pass (those that roll
// up from the finest table holding their fields). 0; -999 when the user
// pressed Stop; the status of a read that failed (the rows reported it).
// Either failure leaves every table empty: no table shows part of the
// records.
int SumBuildViewValueTables(ViewDataState* state);

}  // namespace foundsets
