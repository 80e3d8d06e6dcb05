// Statements run by a data source that runs SQL itself: the source's select
// feeds a scratch table row by row, and changes go back through it; and
// tables that their driver serves through a select.
#pragma once

#include "qengine.h"

namespace qengine::sql {

// A table that its driver serves through a select (table property 22): the
// select run on the opened table feeds a scratch table, which the caller's
// handle variable receives; changes go back through the select unless the
// open or the select is read-only.
int ServeTableThroughSelect(int typeIndex, SlotWord connection, const char* name, TableHandle* opened,
                            TableHandle** handleVar, OpenParameterBlock* block);
int DriverSelect(SlotWord connection, int typeIndex, const char* text, TableHandle** result, OpenParameterBlock* block);

}  // namespace qengine::sql
