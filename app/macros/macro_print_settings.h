// A Print step's kept settings and the print dialog's record: the record
// a print dialog or a print job works on is made from the settings, and
// the settings are taken back from the record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "macro_model.h"
#include "platform/win_commdlg.h"
#include "platform/win_memory.h"

namespace macros {

// The settings a print record holds (flags, pages, copies and both device
// blocks); the defaults without a record.
std::unique_ptr<MacPrintSettings> MacPrintSettingsOf(const PRINTDLGA* record);

// Fills a print record from the settings: the flags, pages and copies,
// and new global copies of the device blocks (none for an empty one).
// False when a block could not be made; the record then holds none.
bool MacPrintRecordFill(const MacPrintSettings& settings, PRINTDLGA* record);
// Frees the device blocks of a print record and clears them.
void MacPrintRecordFreeDevices(PRINTDLGA* record);

}  // namespace macros
