// Parts and bands of the layout in the Propbox (target kind 8): the panel
// query, a part's repetitions and flags, a band's break, position, heading
// and new page; the rest through the common family.
#pragma once

#include "pbx_target.h"

namespace pbx {

int PbxGetPartProperty(Request& request);
int PbxSetPartProperty(Request& request);
// The target switch names the active part (value 8) and the view (16);
// the style and macro lists are the common ones.
int PbxPartChoices(Request& request);

// The tables of parts and reports, as table-list values (the table id in
// the high word). 1: a band's break field's table, a lower part's own
// table or the layout's main table; the set stores a table of the
// document, else nothing.
int PbxSetPartTable(Request& request);
// 287 (the report's second table) and 313 (the table of 1), each with no
// value while the layout has no second table.
int PbxGetReportTables(Request& request);
// Their lists: the tables without the main table, the second chosen (287);
// the lists of 1, or none without a second table (313).
int PbxReportTableChoices(Request& request);

}  // namespace pbx
