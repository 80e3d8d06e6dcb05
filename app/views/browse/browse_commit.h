// Committing the current record before a browse command, the text a
// formula gives for a record, and the way back to browsing after a find.
#pragma once

#include <cstdint>
#include <string>

#include "browse_state.h"
#include "document_records.h"

namespace browse {

// The core's commit of the current record (flag, mode) followed by the
// write of a pending edit outside find mode: 0 when refused (the record
// stays current with its edit), 2 when a new record was stored, else 1.
int CommitCurrent(int flag, int mode);
// The value of a compiled formula for a row as the text a user would type
// into `field`.
std::string FormulaText(const uint8_t* code, Row* row, const FieldRecord* field);
// After a find ran from find mode: browsing the found set again (record
// state ended, preview restored, the found set bound, the pane repainted).
void LeaveFindModeAfterRun();

}  // namespace browse
