// Statements run by a data source that runs SQL itself: the source's select
// feeds a scratch table row by row, and changes go back through it.
#pragma once

#include "qengine.h"

namespace qengine::sql {

int DriverSelect(SlotWord connection, int typeIndex, const char* text, TableHandle** result, OpenParameterBlock* block);

}  // namespace qengine::sql
