// The key question of a new table: the table's fields in a list to choose
// the primary key from, or an automatic key field that numbers the records.
#pragma once

#include <cstdint>

// Runs template IDD_TABLE_KEY over the names of the table's `count`
// fields. 1 with chosen[i] set for each chosen key field (the others
// cleared), 2 when an automatic key field is wanted, 0 when cancelled (the
// marks untouched). OK needs a field chosen unless the automatic key is.
int DlgTableKeyRun(const char* tableName, const char* const* fieldNames, int count, uint8_t* chosen);
