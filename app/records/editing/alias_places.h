// The places of one record in an alias group (tables over one file that a
// view shows side by side): what one place writes or reads again, the
// others show too, so that an edit through another place compares with the
// record as it is now and not with one this user has since written over.
#pragma once

#include <cstdint>

#include "edit_snapshot.h"

namespace editing {

// Copies the table's entry image into the images of the other tables of its
// alias group that show the same stored record, in the snapshot row and in
// `row` (when given); an unchanged entry of the edit holding that record is
// emptied.
void ShowInAliasPlaces(EditSnapshot* s, Row* row, uint16_t table, const TableEdit& e);

}  // namespace editing
