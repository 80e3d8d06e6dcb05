// Which columns of a table the data source lets a change write.
#pragma once

#include "odbc_driver.h"

namespace lqodbc {

// With attribute SQL_COLUMN_UPDATABLE (10), asks the data source of each
// field's column whether it can be written: a read-only column gives its
// field the write mask 1 (left out of inserts and updates), any other clears
// a mask without bit 0; the time half of a timestamp pair follows its date
// half. Other attributes change nothing. Returns 0, -7036 when the SELECT
// cannot be prepared, the data source's status or -7052, -7009.
int ReadColumnUpdatability(OdbcTableRecord& t, int attribute);

}  // namespace lqodbc
